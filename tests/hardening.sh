#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks that a binary has each PROTECTION, and each that REFERENCE, built
# beside it with the same flags, has, so that a build against the system's
# C library keeps what the compiler and system's flags give; with nothing
# to check for, it fails. The stack is never executable.
#   tests/hardening.sh BINARY [--like REFERENCE] [PROTECTION ...]
# PROTECTION: pie, relro, now (immediate binding) or stack-protector.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
binary=$1
shift

# Each read whole: a grep that stopped early could end readelf by SIGPIPE.
protections() { # binary: the protections it has, one a line
  local dynamic
  dynamic=$(LC_ALL=C readelf -dW "$1")
  [[ $(LC_ALL=C readelf -hW "$1") =~ Type:\ *DYN ]] && printf 'pie\n'
  [[ $(LC_ALL=C readelf -lW "$1") == *GNU_RELRO* ]] && printf 'relro\n'
  [[ $dynamic =~ \(FLAGS\)[^$'\n']*BIND_NOW || $dynamic =~ \(FLAGS_1\)[^$'\n']*NOW ]] &&
    printf 'now\n'
  [[ $(LC_ALL=C readelf --dyn-syms -W "$1") == *' __stack_chk_fail'* ]] && printf 'stack-protector\n'
  return 0
}

wanted=()
if [[ ${1:-} == --like ]]; then
  mapfile -t wanted < <(protections "$2")
  shift 2
fi
wanted+=("$@")
have=$(protections "$binary")
stack_fault "$binary" "$(LC_ALL=C readelf -lW "$binary")"
((${#wanted[@]} > 0)) ||
  fail "nothing to check $binary for: no protection named, and none in the reference"
for protection in "${wanted[@]}"; do
  grep -qx "$protection" <<<"$have" ||
    fail "$binary has no $protection; it has $(tr '\n' ' ' <<<"${have:-nothing}")"
done
printf 'hardening: %s has %s\n' "${binary##*/}" "$(tr '\n' ' ' <<<"$have" | sed 's/ $//')"
