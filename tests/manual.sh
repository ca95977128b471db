#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Renders the manual page and checks what a reader sees, and that it is true.
# Every example, each .Dl line and each line of a literal display, comes out
# word for word (a word that mdoc takes for a macro vanishes from the page).
# Each "$ command" of a literal display is run, with the lines after it as
# its output, and so is each statement of the text of the form
#   .Ql utter ARGUMENTS
#   writes
#   .Ql OUTPUT
# which means OUTPUT and a newline, or OUTPUT alone when the next line says
# "without a newline"; "writes nothing" and "writes a newline alone" say so
# of the output as a whole. A statement under ENVIRONMENT is about
# POSIXLY_CORRECT being set. Each row of the table under "Escape sequences"
# is a pair that -e interprets. The footer names this version.
#   tests/manual.sh MANUAL VERSION DIRECTORY_OF_UTTER
set -euo pipefail
source "$(dirname "$0")/examples.sh"
page=$1
version=$2
bin=$(cd "$3" && pwd)
rendered=$(mandoc -T ascii "$page" | col -b)
shown=0

unescape() { sed 's/\\&//g; s/\\e/\\/g; s/\\-/-/g'; }

while IFS= read -r example; do
  shown=$((shown + 1))
  if ! grep -qF -- "$example" <<<"$rendered"; then
    printf 'manual: not on the rendered page: %s\n' "$example" >&2
    failures=$((failures + 1))
  fi
done < <(awk '
  /^\.Bd -literal/ { literal = 1; next }
  /^\.Ed/ { literal = 0; next }
  literal { print; next }
  /^\.Dl / { sub(/^\.Dl /, ""); print }' "$page" | unescape)

# Each example or statement as three fields ended by a zero byte: the
# variable it is run with, if any, the command, and what it writes.
while IFS= read -r -d '' variable && IFS= read -r -d '' command &&
  IFS= read -r -d '' expected; do
  if [[ $command == unreadable:* ]]; then
    printf 'manual: a statement that does not say what it writes: %s\n' "${command#*:}" >&2
    failures=$((failures + 1))
    continue
  fi
  check_example "$bin" "$command" "$expected" ${variable:+"$variable"}
done < <(awk '
  function emit(variable, command, expected) {
    printf "%s%c%s%c%s%c", variable, 0, command, 0, expected, 0
  }
  function finish() {
    if (command != "") emit("", command, expected)
    command = expected = ""
  }
  /^\.Sh / { section = $2 }
  /^\.Bd -literal/ { literal = 1; next }
  /^\.Ed/ { finish(); literal = 0; next }
  literal && /^\$ / { finish(); command = substr($0, 3); next }
  literal { if (command != "") expected = expected $0 "\n"; next }
  state == "writes" {
    state = ""
    if ($0 == "writes") { state = "output"; next }
    if ($0 ~ /^writes nothing/) { emit(variable, statement, ""); next }
    if ($0 ~ /^writes a newline alone/) { emit(variable, statement, "\n"); next }
    emit("", "unreadable:" statement, "")
  }
  state == "output" {
    state = ""
    if ($0 !~ /^\.Ql /) { emit("", "unreadable:" statement, ""); next }
    output = substr($0, 5)
    sub(/ [.,;:]$/, "", output)
    state = "newline"
    next
  }
  state == "newline" {
    state = ""
    emit(variable, statement, output ($0 ~ /^without a newline/ ? "" : "\n"))
  }
  /^\.Ql utter( |$)/ {
    statement = substr($0, 5)
    variable = section == "ENVIRONMENT" ? "POSIXLY_CORRECT=1" : ""
    state = "writes"
  }' "$page" | unescape)

# Each row of the table as the pair and what it writes, ended by zero bytes.
while IFS= read -r -d '' pair && IFS= read -r -d '' writes; do
  check_escape manual "$bin" "$pair" "$writes"
done < <(awk '
  /^\.S[hs] / { escapes = $0 == ".Ss Escape sequences" }
  escapes && /^\.Bl -column/ { table = 1; next }
  /^\.El/ { table = 0 }
  !table || !/^\.It / || /^\.It Sy / { next }
  /^\.It Li .* Ta / {
    at = index($0, " Ta ")
    printf "%s%c%s%c", substr($0, 8, at - 8), 0, substr($0, at + 4), 0
    next
  }
  { printf "%s%c%c", $0, 0, 0 }' "$page" | unescape)
check_escape_table manual

footer=$(tail -n 1 <<<"$rendered")
if [[ $footer != "utter $version"[[:space:]]* ]]; then
  printf 'manual: the footer "%s" does not name utter %s\n' "$footer" "$version" >&2
  failures=$((failures + 1))
fi
printf 'manual: %d examples shown, %d run, %d escapes, %d failed\n' "$shown" "$examples" \
  "$escapes" "$failures"
((shown > 0 && examples > 0 && failures == 0))
