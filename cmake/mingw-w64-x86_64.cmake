# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The POSIX-threads flavour of the compiler is used: its C++ runtime has
# std::thread, which the tests need. The C++ runtime, libgcc and winpthread are
# linked statically, so the DLLs and test programs need only Windows' own DLLs
# (and kbrcvq5.dll our kbrcore.dll). Test programs run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KBR_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KBR_MINGW_TRIPLET}-gcc-posix ${KBR_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KBR_MINGW_TRIPLET}-g++-posix ${KBR_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KBR_MINGW_TRIPLET}-windres)
find_program(CMAKE_NM NAMES ${KBR_MINGW_TRIPLET}-nm REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${KBR_MINGW_TRIPLET}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KBR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Test programs run under wine. Its prefix (created on first start) lives in
# the build tree; the build sets WINEPREFIX for every test.
find_program(KBR_WINE NAMES wine wine64)
if(KBR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KBR_WINE})
endif()
