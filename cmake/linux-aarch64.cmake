# Linux ARM64: the library for 1C clients and servers on ARM64, and its host programs
# (mkhost-linux-arm64, mk-run), which the tests of the linux-x64 build run under qemu-aarch64.
# clang targets aarch64 with Debian's cross runtime (libstdc++-12-dev-arm64-cross, binutils-aarch64-linux-gnu):
# g++-aarch64-linux-gnu itself cannot be installed beside g++-multilib, which the i386 build needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_OBJCOPY aarch64-linux-gnu-objcopy CACHE FILEPATH "")
set(CMAKE_STRIP aarch64-linux-gnu-strip CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
