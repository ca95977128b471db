# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the checks of the README and the manual page: runs an example
# the way a reader would, by bash with the built utter first on the PATH,
# and compares all that it writes, standard error included, with what the
# page shows, and checks each row of the page's escape table against
# tests/escapes.tsv, the pairs that -e interprets and their bytes, and
# against what utter writes.
#   check_example DIRECTORY_OF_UTTER COMMAND EXPECTED [VARIABLE=VALUE...]
# The variables are set for the example alone; POSIXLY_CORRECT is otherwise
# unset, as the examples show the default scan.
examples=0
escapes=0
failures=0
declare -A escape_bytes=() escape_rows=()
escape_file=$(dirname "${BASH_SOURCE[0]}")/escapes.tsv
while IFS= read -r escape_line; do
  if [[ -z $escape_line || $escape_line == '# '* ]]; then
    continue
  fi
  if [[ ! $escape_line =~ ^(.)$'\t'([[:xdigit:]]{2}( [[:xdigit:]]{2})*)$ ]]; then
    printf '%s: not a letter, a tab and its bytes in hex: %s\n' "$escape_file" "$escape_line" >&2
    exit 1
  fi
  escape_bytes[${BASH_REMATCH[1]}]=${BASH_REMATCH[2],,}
done <"$escape_file"

check_example() {
  local bin=$1 command=$2 expected=$3 actual
  shift 3
  actual=$(env -u POSIXLY_CORRECT "$@" PATH="$bin:$PATH" bash -c "$command" 2>&1; printf x)
  actual=${actual%x}
  examples=$((examples + 1))
  if [[ $actual != "$expected" ]]; then
    failures=$((failures + 1))
    printf 'example failed: %s$ %s\n--- shown\n%s--- written\n%s---\n' \
      "${*:+$* }" "$command" "$expected" "$actual" >&2
  fi
}

# A row must list in parentheses, or name in words, the bytes that
# escapes.tsv gives its pair, and utter -n -e PAIR must write them; the
# table must have a row of each pair of escapes.tsv.
#   check_escape PAGE DIRECTORY_OF_UTTER PAIR WRITES
#   check_escape_table PAGE
check_escape() {
  local page=$1 bin=$2 pair=$3 writes=$4 expected actual
  escapes=$((escapes + 1))
  if [[ $pair != \\? ]]; then
    printf '%s: a row of the escape table that is not a pair: %s\n' "$page" "$pair" >&2
    failures=$((failures + 1))
    return
  fi
  escape_rows[${pair#\\}]=1
  if [[ $writes =~ \((0x[[:xdigit:]]{2}( 0x[[:xdigit:]]{2})*)\) ]]; then
    expected=${BASH_REMATCH[1],,}
    expected=${expected//0x/}
  elif [[ $writes == 'a backslash' ]]; then
    expected=5c
  else
    printf '%s: the row of %s names no bytes: %s\n' "$page" "$pair" "$writes" >&2
    failures=$((failures + 1))
    return
  fi
  if ! actual=$("$bin/utter" -n -e "$pair" | od -An -tx1 -v | tr -s ' \n' '  '); then
    actual="a failure"
  fi
  actual=${actual# }
  actual=${actual% }
  if [[ $actual != "$expected" ]]; then
    printf '%s: the row of %s, "%s": utter -n -e '\''%s'\'' writes %s\n' \
      "$page" "$pair" "$writes" "$pair" "${actual:-nothing}" >&2
    failures=$((failures + 1))
  fi
  if [[ -z ${escape_bytes[${pair#\\}]:-} ]]; then
    printf '%s: the row of %s, which tests/escapes.tsv has not\n' "$page" "$pair" >&2
    failures=$((failures + 1))
  elif [[ ${escape_bytes[${pair#\\}]} != "$expected" ]]; then
    printf '%s: the row of %s, "%s": tests/escapes.tsv has %s\n' \
      "$page" "$pair" "$writes" "${escape_bytes[${pair#\\}]}" >&2
    failures=$((failures + 1))
  fi
}

check_escape_table() {
  local page=$1 letter
  for letter in "${!escape_bytes[@]}"; do
    if [[ -z ${escape_rows[$letter]:-} ]]; then
      printf '%s: the escape table has no row of \\%s\n' "$page" "$letter" >&2
      failures=$((failures + 1))
    fi
  done
}
