# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 compilers. The
# posix thread model is the one whose libstdc++ has std::thread and
# std::mutex. Libraries built for Windows (libzip, GoogleTest, the
# header-only ones) are looked for under QUILL_WINDOWS_PREFIX, never in the
# build machine's own /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILL_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(QUILL_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${QUILL_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No MinGW runtime DLLs beside the executable: everything is linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
