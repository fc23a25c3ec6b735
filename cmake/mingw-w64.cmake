# Cross build for 64-bit Windows with Debian's mingw-w64 (POSIX threads, so
# std::thread and std::mutex work). The libraries that Debian has no mingw
# package of are built by scripts/setup_windows.sh into PEMBIT_WIN_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(PEMBIT_WIN_DEPS "" CACHE PATH "Prefix of the Windows builds of RE2, utf8proc and GoogleTest")
set(PEMBIT_WINEPREFIX "" CACHE PATH "Wine prefix the tests run in")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PEMBIT_WIN_DEPS PEMBIT_WINEPREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${PEMBIT_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(PEMBIT_WIN_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${PEMBIT_WIN_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# One self-contained program: no DLLs of the compiler's runtime to carry
# along. libstdc++.a defines type_info::operator== twice for C++23 at -O0.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")

# Test programs (and gtest's discovery) run under wine, in the build's own prefix.
if(PEMBIT_WINEPREFIX)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env WINEPREFIX=${PEMBIT_WINEPREFIX} WINEDEBUG=-all /usr/lib/wine/wine64)
endif()
