// Marks memory that a test owns but the code under test must not touch:
// under AddressSanitizer a read or write there stops the test; elsewhere the
// marks do nothing (tests pair them with guard bytes to catch writes).
// ASan marks whole 8-byte granules: a region that starts inside a granule is
// marked from the next granule on.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KBR_TEST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KBR_TEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KBR_TEST_POISON(p, n) ((void)(p), (void)(n))
#define KBR_TEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
