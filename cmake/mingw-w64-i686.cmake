# Cross build for 32-bit Windows (what Winamp is) with Debian's MinGW-w64 toolchain
# (g++-mingw-w64-i686). Usage:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
#         -DKELMAR_TESTS=OFF -DKELMAR_BENCH=OFF -DKELMAR_LINUX_HOST=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(KELMAR_MINGW_PREFIX i686-w64-mingw32)

# The POSIX thread model gives the complete C++ thread library; its runtime is linked
# statically, so the DLL still needs nothing beyond what Windows ships.
find_program(KELMAR_MINGW_CC NAMES ${KELMAR_MINGW_PREFIX}-gcc-posix ${KELMAR_MINGW_PREFIX}-gcc REQUIRED)
find_program(KELMAR_MINGW_CXX NAMES ${KELMAR_MINGW_PREFIX}-g++-posix ${KELMAR_MINGW_PREFIX}-g++ REQUIRED)
find_program(KELMAR_MINGW_RC NAMES ${KELMAR_MINGW_PREFIX}-windres REQUIRED)
set(CMAKE_C_COMPILER ${KELMAR_MINGW_CC})
set(CMAKE_CXX_COMPILER ${KELMAR_MINGW_CXX})
set(CMAKE_RC_COMPILER ${KELMAR_MINGW_RC})

set(CMAKE_FIND_ROOT_PATH /usr/${KELMAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes (libgcc, libstdc++, winpthread) go into each binary.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Doubles are computed with SSE2 in IEEE double precision, as on x86-64, not in the x87 unit's
# 80-bit registers: the emulator's level ramps must round alike on every system. The media
# player's threads may enter with a stack aligned to only 4 bytes, so functions that need
# more realign it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mincoming-stack-boundary=2")
