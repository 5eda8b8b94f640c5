# Writes a C99 translation unit that includes kbrcv.h and takes the address
# of every name of the export manifest: a name the headers do not declare, or
# declare in a way C99 rejects, fails the build.
#   cmake -DMANIFEST=<core/exports.txt> -DOUTPUT=<file.c> -P c99_exports.cmake
file(STRINGS ${MANIFEST} names)
set(body "/* Written from the export manifest at build time: do not edit. */\n#include \"kbrcv.h\"\n\n")
string(APPEND body "typedef void (*AnyFunction)(void);\n\nconst AnyFunction kbrcvEveryExport[] = {\n")
foreach(name ${names})
  string(APPEND body "    (AnyFunction)&${name},\n")
endforeach()
string(APPEND body "};\n")
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
