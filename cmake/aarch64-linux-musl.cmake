# SPDX-License-Identifier: ISC
# Cross-builds utter for AArch64 with Debian's cross compiler and musl for
# arm64; the tests run what it builds under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
