#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the examples in the README's console blocks and compares what they
# write with what the README shows. A line "$ command" is run by bash, with
# the built utter first on the PATH; the lines after it, up to the next
# command or the end of the block, are its output exactly. Each row of the
# table under "| pair | writes |" is a pair that -e interprets.
#   tests/readme.sh README.md DIRECTORY_OF_UTTER
set -euo pipefail
source "$(dirname "$0")/examples.sh"
readme=$1
bin=$(cd "$2" && pwd)
command=
expected=
in_console=false
in_escapes=false
# shellcheck disable=SC2016 # the backquotes are the Markdown's own
escape_row='^\| `([^`]*)` \| (.*) \|$'

finish() {
  if [[ -n $command ]]; then
    check_example "$bin" "$command" "$expected"
  fi
  command=
  expected=
}

while IFS= read -r line; do
  if $in_escapes; then
    if [[ $line != '|'* ]]; then
      in_escapes=false
    elif [[ $line =~ $escape_row ]]; then
      check_escape readme "$bin" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
    elif [[ $line != '|---|---|' ]]; then
      check_escape readme "$bin" "$line" ""
    fi
    continue
  fi
  if [[ $line == '| pair | writes |' ]]; then
    in_escapes=true
    continue
  fi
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
check_escape_table readme
printf 'readme: %d examples, %d escapes, %d failed\n' "$examples" "$escapes" "$failures"
((failures == 0))
