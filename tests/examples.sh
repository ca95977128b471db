# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the checks of the README and the manual page: runs an example
# the way a reader would, by bash with the built utter first on the PATH,
# and compares all that it writes, standard error included, with what the
# page shows, and checks the bytes of each row of the page's escape table.
#   check_example DIRECTORY_OF_UTTER COMMAND EXPECTED [VARIABLE=VALUE...]
# The variables are set for the example alone; POSIXLY_CORRECT is otherwise
# unset, as the examples show the default scan.
examples=0
escapes=0
failures=0
escape_letters=("\\" a b f n r t v)
declare -A escape_rows=()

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

# A row is run as utter -n -e PAIR, which must write the bytes that it lists
# in parentheses, or names in words; the table must have a row of each pair.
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
}

check_escape_table() {
  local page=$1 letter
  for letter in "${escape_letters[@]}"; do
    if [[ -z ${escape_rows[$letter]:-} ]]; then
      printf '%s: the escape table has no row of \\%s\n' "$page" "$letter" >&2
      failures=$((failures + 1))
    fi
  done
}
