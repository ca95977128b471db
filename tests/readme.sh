#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the examples in the README's console blocks and compares what they
# write with what the README shows. A line "$ command" is run by bash, with
# the built utter first on the PATH; the lines after it, up to the next
# command or the end of the block, are its output exactly. The statements
# that no example shows are claims, checked as claims.sh says, from the
# table at the end.
#   tests/readme.sh README.md DIRECTORY_OF_UTTER
set -euo pipefail
source "$(dirname "$0")/examples.sh"
source "$(dirname "$0")/claims.sh"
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

check_claims readme "$(cat "$readme")" "$bin" <<'CLAIMS'
`utter` writes its words, its command-line arguments, to standard output,
separated by single spaces and followed by a newline.
$ utter a b; utter 'c  d'
writes a b\nc  d\n
status 0

It writes the bytes of each word as they are and never reads them as
characters, so no locale changes them.
$ LC_ALL=C.UTF-8 utter $'caf\xc3' $'\xa9'; LC_ALL=C utter $'caf\xc3' $'\xa9'
writes caf\xc3 \xa9\ncaf\xc3 \xa9\n
status 0

`-n` leaves out the final newline.
$ utter -n a b; utter c
writes a bc\n
status 0

`-e` interprets escapes: `\n` writes a newline, `\t` a tab and a space.
$ utter -e 'a\nb\tc'
writes a\nb\t c\n
status 0

`-E` writes the words unchanged, as without either;
$ utter -E 'x\ny'; utter 'x\ny'
writes x\\ny\nx\\ny\n
status 0

the later of `-e` and `-E` wins:
$ utter -e -E 'x\ty'
writes x\\ty\n
status 0

The status is 0 when standard output took every byte; when a write fails,
`utter` writes a line to standard error and the status is 1.
$ utter ok >/dev/null && utter x >/dev/full
writes utter: write error: No space left on device\n
status 1
CLAIMS
printf 'readme: %d examples, %d claims, %d failed\n' "$examples" "$claims" "$failures"
((failures == 0))
