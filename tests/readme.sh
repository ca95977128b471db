#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the examples in the README's console blocks and compares what they
# write with what the README shows. A line "$ command" is run by bash, with
# the built utter first on the PATH; the lines after it, up to the next
# command or the end of the block, are its output exactly.
#   tests/readme.sh README.md DIRECTORY_OF_UTTER
set -euo pipefail
source "$(dirname "$0")/examples.sh"
readme=$1
bin=$(cd "$2" && pwd)
command=
expected=
in_console=false

finish() {
  if [[ -n $command ]]; then
    check_example "$bin" "$command" "$expected"
  fi
  command=
  expected=
}

while IFS= read -r line; do
  if ! $in_console; then
    [[ $line == '```console' ]] && in_console=true
    continue
  fi
  if [[ $line == '```' ]]; then
    finish
    in_console=false
  elif [[ $line == '$ '* ]]; then
    finish
    command=${line#'$ '}
  elif [[ -n $command ]]; then
    expected+=$line$'\n'
  fi
done <"$readme"

if ((examples == 0)); then
  printf 'no examples found in %s\n' "$readme" >&2
  exit 1
fi
printf 'readme: %d examples, %d failed\n' "$examples" "$failures"
((failures == 0))
