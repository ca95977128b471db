#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the examples in the README's console blocks and compares what they
# write with what the README shows. A line "$ command" is run by bash, with
# the built utter first on the PATH; the lines after it, up to the next
# command or the end of the block, are its output exactly. Each row of the
# table under "| pair | writes |" is a pair that -e interprets. The
# statements that no example shows are claims, checked as claims.sh says,
# from the table at the end.
#   tests/readme.sh README.md DIRECTORY_OF_UTTER
set -euo pipefail
source "$(dirname "$0")/examples.sh"
source "$(dirname "$0")/claims.sh"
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

# A pipe whose reader has gone is one whose reading end the shell gave to a
# process that it then waited for.
check_claims readme "$(cat "$readme")" "$bin" <<'CLAIMS'
It writes the bytes of each word as they are. It never reads them as
characters, so no locale changes them.
$ LC_ALL=C.UTF-8 utter $'\xff\xc3' $'\xc3\xa9'; LC_ALL=C utter $'\xff\xc3' $'\xc3\xa9'
writes \xff\xc3 \xc3\xa9\n\xff\xc3 \xc3\xa9\n
status 0

`-n` leaves out the final newline.
$ utter -n hi; utter -n a b
writes hia b
status 0

`-E` writes the words unchanged, as happens without either.
$ utter -E 'a\nb' '\t'; utter 'a\nb' '\t'
writes a\\nb \\t\na\\nb \\t\n
status 0

`utter` drops any letter other than n, e and E without a message.
$ utter -nqx hi; utter -Ae 'a\tb'
writes hia\t b\n
status 0

`--help` is a group whose e turns on escapes, so it writes an empty line,
$ utter --help
writes \n
status 0

`--version` holds an n, so it writes nothing.
$ utter --version
writes
status 0

The status is 0 when standard output took every byte, or there was nothing
to write.
$ utter hi >/dev/null && utter -n >/dev/full
writes
status 0

If a write fails or takes no byte, or closing standard output reports a
failed write, `utter` writes one line to standard error, and the status is 1.
$ utter hi >/dev/full
writes utter: write error: No space left on device\n
status 1

A closed standard output fails only when there is something to write.
$ utter -n >&- && utter hi >&-
writes utter: write error: Bad file descriptor\n
status 1

When the reader of a pipe has gone, `SIGPIPE` ends `utter`, as it ends the
other commands of a pipeline;
$ exec 3> >(:); wait $!; env --default-signal=PIPE utter hi >&3
writes
status 141

if `SIGPIPE` is ignored, the write fails instead.
$ exec 3> >(:); wait $!; env --ignore-signal=PIPE utter hi >&3
writes utter: write error: Broken pipe\n
status 1
CLAIMS
printf 'readme: %d examples, %d escapes, %d claims, %d failed\n' "$examples" "$escapes" \
  "$claims" "$failures"
((failures == 0))
