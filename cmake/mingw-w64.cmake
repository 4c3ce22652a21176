# Cross-builds quillet.exe for 64-bit Windows with Debian's mingw-w64
# (g++-mingw-w64-x86-64-posix) and runs what it builds under wine:
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
#
# The runtime is linked statically, so quillet.exe needs no DLL beside it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLET_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLET_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLET_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLET_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLET_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, not beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs and test discovery run under wine. Debian's wine64 package
# keeps its binary off PATH; the wine package adds /usr/bin/wine.
find_program(QUILLET_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QUILLET_WINE)
  find_program(QUILLET_WINE NAMES wine64 wine)
endif()
if(QUILLET_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLET_WINE})
endif()
