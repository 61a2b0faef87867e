# What the mingw-w64 toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR and
# TW_MINGW_TRIPLE first. The posix thread model is needed: the win32 one has no
# std::mutex or std::thread.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${TW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TW_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static, so the program imports only system DLLs (no libwinpthread-1.dll and friends).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# A build configured without a type is the one users get: optimised, without debug
# sections.
set(CMAKE_BUILD_TYPE_INIT Release)

set(TW_PLATFORM win32 CACHE STRING "Platform layer" FORCE)
