#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks that a binary is what it is shipped as: static, with no loader and
# no library to load, for the machine that ARCH names (by uname -m, Debian
# or RPM) where it is one of those below, and either at a fixed address or,
# given pie, a static PIE. The 32-bit ARM release must run from ARMv5TE on,
# and AArch64 and POWER binaries must load where pages are 64 KiB.
#   tests/elf.sh BINARY ARCH [pie]
set -euo pipefail
binary=$1
arch=$2
kind=${3:-fixed}

fail() {
  printf 'elf: %s (%s): %s\n' "$binary" "$arch" "$1" >&2
  exit 1
}

case $arch in
  x86_64 | amd64) machine='ELF64 little endian Advanced Micro Devices X86-64' ;;
  aarch64 | arm64) machine='ELF64 little endian AArch64' ;;
  arm | armel | armv6hl) machine='ELF32 little endian ARM' ;;
  armhf) machine='ELF32 little endian ARM*' ;; # the release's, or Debian armhf's own
  armv7l | armv7hl) machine='ELF32 little endian ARM hard-float' ;;
  i686 | i386) machine='ELF32 little endian Intel 80386' ;;
  ppc64le | ppc64el) machine='ELF64 little endian PowerPC64' ;;
  s390x) machine='ELF64 big endian IBM S/390' ;;
  riscv64) machine='ELF64 little endian RISC-V' ;;
  *) machine='' ;; # a machine this table does not know: its name is not checked
esac
header=$(LC_ALL=C readelf -h "$binary") || fail "not an ELF file"
field() { sed -n "s/^ *$1: *//p" <<<"$header"; }
data=$(field Data)
found="$(field Class) ${data##*, } $(field Machine)"
[[ $(field Flags) == *hard-float* ]] && found+=" hard-float"
# The machine may be a pattern, as armhf's is.
[[ -z $machine || $found == $machine ]] || fail "built for $found, not $machine"

case $arch in
  arm | armel | armv6hl)
    cpu=$(LC_ALL=C readelf -A "$binary" | sed -n 's/^ *Tag_CPU_arch: *//p')
    [[ $cpu == v4 || $cpu == v4T || $cpu == v5T || $cpu == v5TE ]] ||
      fail "built for ARM ${cpu:-of no stated version}, later than ARMv5TE"
    ;;
  aarch64 | arm64 | ppc64le | ppc64el)
    while read -r segment; do
      if [[ $segment == LOAD* ]] && ((${segment##* } < 0x10000)); then
        fail "a load segment aligned to ${segment##* }, less than 64 KiB"
      fi
    done < <(LC_ALL=C readelf -lW "$binary")
    ;;
esac

type=$(field Type)
case $kind in
  fixed) [[ $type == EXEC* ]] || fail "of type $type, not a fixed-address executable" ;;
  pie) [[ $type == DYN* ]] || fail "of type $type, not a PIE" ;;
esac
# Read whole, since a grep that stopped early could end readelf by SIGPIPE.
[[ $(LC_ALL=C readelf -l "$binary") == *INTERP* ]] && fail "asks for a loader"
[[ $(LC_ALL=C readelf -d "$binary") == *NEEDED* ]] && fail "needs a shared library"
printf 'elf: %s is static (%s) for %s\n' "${binary##*/}" "$kind" "${machine:-$found, not checked}"
