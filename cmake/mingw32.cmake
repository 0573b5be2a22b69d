# SPDX-License-Identifier: MIT
# Cross-compiling the plug-in as the 32-bit Windows DLL the host loads, and its test host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The POSIX-threads flavour of the cross compiler: the block layer's lock is a std::mutex, which
# the win32-threads flavour of this GCC does not offer. Static linking keeps its thread library
# inside the DLL.
find_program(SEGORA_MINGW_CC NAMES i686-w64-mingw32-gcc-posix i686-w64-mingw32-gcc REQUIRED)
find_program(SEGORA_MINGW_CXX NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++ REQUIRED)
set(CMAKE_C_COMPILER ${SEGORA_MINGW_CC})
set(CMAKE_CXX_COMPILER ${SEGORA_MINGW_CXX})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
