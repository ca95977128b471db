#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks that a binary is static, with no loader or library, at a fixed
# address or, given pie, a static PIE, and fits one row of
# cmake/targets.cmake that ARCH names, by its name or a Debian or RPM
# architecture: the row's ELF machine, an ARM architecture no later than
# the row's, load segments aligned to its largest page. With no such row,
# only the linking and the stack, never executable, are checked.
#   tests/elf.sh BINARY ARCH [pie]
set -euo pipefail
binary=$1
arch=$2
kind=${3:-fixed}
at="$binary ($arch)"
tests=$(cd "$(dirname "$0")" && pwd)
source "$tests/lib.sh"

header=$(LC_ALL=C readelf -h "$binary") || fail "$at: not an ELF file"
field() { sed -n "s/^ *$1: *//p" <<<"$header"; }
data=$(field Data)
found="$(field Class) ${data##*, } $(field Machine)"
[[ $(field Flags) == *hard-float* ]] && found+=" hard-float"
cpu=$(LC_ALL=C readelf -A "$binary" | sed -n 's/^ *Tag_CPU_arch: *//p')
segments=$(LC_ALL=C readelf -lW "$binary")
# The rank of readelf's name for an ARM architecture, oldest 1; none if unknown.
arm_rank() { # name
  printf '%s\n' Pre-v4 v4 v4T v5T v5TE v5TEJ v6 v6KZ v6T2 v6K v7 v6-M v6S-M v7E-M v8 |
    grep -nxF -- "$1" | cut -d : -f 1 || true
}

# Why the binary does not fit one row, or nothing where it does.
misfit() { # page-KiB arm elf
  local rank segment
  if [[ $found != "$3" ]]; then
    printf 'built for %s, not %s' "$found" "$3"
  elif rank=$(arm_rank "$cpu") && [[ $2 != - ]] && ! ((rank > 0 && rank <= $(arm_rank "$2"))); then
    printf 'built for ARM %s, later than ARM%s' "${cpu:-of no stated version}" "$2"
  else
    while read -r segment; do
      if [[ $segment == LOAD* ]] && ((${segment##* } < $1 * 1024)); then
        printf 'a load segment aligned to %s, less than %d KiB' "${segment##* }" "$1"
        break
      fi
    done <<<"$segments"
  fi
}

machine=
reasons=()
while IFS=$'\t' read -r page arm elf; do
  reason=$(misfit "$page" "$arm" "$elf")
  if [[ -z $reason ]]; then
    machine=$elf
    break
  fi
  reasons+=("$reason")
done < <(cmake -P "$tests/../cmake/targets.cmake" "$arch" page_kib arm elf)
if [[ -z $machine && ${#reasons[@]} -gt 0 ]]; then
  fail "$at: $(printf '%s; or ' "${reasons[@]}" | sed 's/; or $//')"
fi

type=$(field Type)
case $kind in
  fixed) [[ $type == EXEC* ]] || fail "$at: of type $type, not a fixed-address executable" ;;
  pie) [[ $type == DYN* ]] || fail "$at: of type $type, not a PIE" ;;
esac
# Read whole, since a grep that stopped early could end readelf by SIGPIPE.
[[ $segments == *INTERP* ]] && fail "$at: asks for a loader"
[[ $(LC_ALL=C readelf -d "$binary") == *NEEDED* ]] && fail "$at: needs a shared library"
stack_fault "$at" "$segments"
printf 'elf: %s is static (%s) for %s\n' "${binary##*/}" "$kind" "${machine:-$found, not checked}"
