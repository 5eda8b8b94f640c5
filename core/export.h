// Marks the library's exported entry points. Everything else has hidden
// visibility; the ELF version script and the Windows .def file list the
// exported names, so only the names of the export manifest ever leave.
#pragma once

#include "kbrcv/types.h"

#if defined(_WIN32)
#define KBR_API extern "C"
#else
#define KBR_API extern "C" __attribute__((visibility("default")))
#endif

// One implementation reached by several exported names: `name` becomes a
// second symbol for the function `target`, defined in the same file. (The
// parameter must not be called `alias`: it would replace the attribute.)
#define KBR_EXPORT_ALIAS(name, target) \
    KBR_API decltype(target) name __attribute__((__alias__(#target)))
