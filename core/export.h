// Marks the library's exported entry points. Everything else has hidden
// visibility; the ELF version script and the Windows .def file list the
// exported names, so only the names of the export manifest ever leave.
#pragma once

#include "kbrcv.h"

#if defined(_WIN32)
#define KBR_API extern "C"
#else
#define KBR_API extern "C" __attribute__((visibility("default")))
#endif

// One implementation reached by several exported names: `alias` becomes a
// second symbol for the function `target`, defined in the same file.
#define KBR_EXPORT_ALIAS(alias, target) \
    KBR_API decltype(target) alias __attribute__((alias(#target)))
