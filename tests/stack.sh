# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the checks of a binary's ELF headers.
# stack_fault SEGMENTS: what is wrong with the stack that readelf -lW's
# SEGMENTS give the binary, or nothing. With no GNU_STACK header, a kernel
# may map the stack executable.
stack_fault() {
  local stack
  stack=$(sed -nE 's/^ *GNU_STACK( +0x[0-9a-f]+){5} (.*) 0x[0-9a-f]+$/\2/p' <<<"$1")
  if [[ -z $stack ]]; then
    printf 'no GNU_STACK header to keep its stack from being executable'
  elif [[ $stack == *E* ]]; then
    printf 'an executable stack: GNU_STACK %s' "$stack"
  fi
}
