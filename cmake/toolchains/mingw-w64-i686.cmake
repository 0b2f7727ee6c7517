# Cross-compiles for 32-bit Windows with Debian's MinGW-w64 (package g++-mingw-w64-i686-posix).
# Everything is linked statically, so the executables need no DLL of the toolchain; they run on
# Windows as they are, and here under Wine, which CMake uses to run what it built.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(INIC_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${INIC_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${INIC_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${INIC_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${INIC_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(INIC_WINE wine)
if(INIC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${INIC_WINE})
endif()
