# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the checks of the README and the manual page: runs an example
# the way a reader would, by bash with the built utter first on the PATH,
# and compares all that it writes, standard error included, with what the
# page shows.
#   check_example DIRECTORY_OF_UTTER COMMAND EXPECTED [VARIABLE=VALUE...]
# The variables are set for the example alone; POSIXLY_CORRECT is otherwise
# unset, as the examples show the default scan.
examples=0
failures=0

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
