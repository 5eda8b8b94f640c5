#include "core/frame.h"

#include "core/export.h"
#include "kbrcv/core.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kbr {
namespace {

// Release identification. The version text repeats the three numbers in
// decimal and the revision code as eight lower-case hex digits; a test checks
// that the two agree.
constexpr int32_t kVersionMajor = 2026;
constexpr int32_t kVersionMinor = 1;
constexpr int32_t kUpdateNumber = 0;
constexpr int32_t kRevisionCode = 0x0000a5e3;

constexpr char kLibraryName[] = "kbrCV SSE3 (q5)";
constexpr char kReleaseText[] = "2026.1.0 (r0x0000a5e3)";
// The compiler's own date form: "Mmm dd yyyy", a blank before a one-digit day.
constexpr char kCompileDate[] = __DATE__;

static_assert(sizeof(kLibraryName) - 1 == 15, "name text is 15 characters");
static_assert(sizeof(kReleaseText) - 1 == 22, "version text is 22 characters");
static_assert(sizeof(kCompileDate) - 1 == 11, "build date is 11 characters");

constexpr BuildInfo kBuildInfo = {
    kVersionMajor, kVersionMinor, kUpdateNumber, kRevisionCode, {'q', '5', '\0', '\0'},
    kLibraryName,  kReleaseText,  kCompileDate,
};

}  // namespace

int32_t threadCount() { return 1; }

}  // namespace kbr

KBR_API const BuildInfo* KBR_CALL kbrcvGetLibVersion(void) { return &kbr::kBuildInfo; }

#if defined(_WIN32) && defined(KBRCV_SHARED_BUILD)
// The C runtime's start-up and shut-down run around this; the library itself
// has nothing to set up or release, for any reason.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
