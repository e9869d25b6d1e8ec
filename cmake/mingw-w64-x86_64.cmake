# Cross-compiling prgpack and prgunpack for 64-bit Windows with Debian's
# MinGW-w64 (g++-mingw-w64-x86-64-posix). The programs are linked
# statically, so that the .exe files need no DLL beside them. Every program
# of the build that the build or CTest runs (test discovery, the tests) runs
# under Wine, in a Wine prefix of its own inside the build tree, with Wine's
# debugging messages off.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, for Windows Vista's and 7's API (subsystem and OS version 6.0; the
# default 5.2 names Windows XP), and without the link time in the header, so
# that two builds of the same sources give the same .exe byte for byte.
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0 -Wl,--major-os-version,6,--minor-os-version,0 -Wl,--no-insert-timestamp")

if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()
