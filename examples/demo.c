/* kbrcv demo: prints the build record of the library it is linked with. */
#include <stdio.h>

#include "kbrcv.h"

int main(void) {
    const BuildInfo* info = kbrcvGetLibVersion();
    printf("library: %s\n", info->libraryName);
    printf("version: %s\n", info->releaseText);
    printf("built:   %s\n", info->compileDate);
    printf("variant: %s (%d.%d.%d, revision 0x%08x)\n", info->cpuVariant, (int)info->versionMajor,
           (int)info->versionMinor, (int)info->updateNumber, (unsigned)info->revisionCode);
    return 0;
}
