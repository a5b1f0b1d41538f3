# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, whose
# libstdc++ has std::thread and std::mutex), the windows preset's toolchain.
#
# FRAMORA_WINDOWS_DEPS is the prefix scripts/build-windows-deps makes: the static libraries,
# their pkg-config files and the header-only libraries. Only it and MinGW-w64's own folder are
# searched; the build machine's /usr/include and /usr/lib never are.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(framora_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${framora_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${framora_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${framora_mingw}-windres)

# The toolchain file is read again for every try_compile, which must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FRAMORA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${framora_mingw} ${FRAMORA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's files only, and with --static, so that a static library brings
# the libraries it needs (libpng: zlib; libswscale: libavutil and its system libraries).
if(FRAMORA_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${FRAMORA_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(PKG_CONFIG_ARGN --static)

# One program with nothing beside it: the C and C++ runtimes and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs, and GoogleTest's listing of their tests, run under Wine (scripts/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
