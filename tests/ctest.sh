#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs a test preset, after its build, and checks that it ran what it names:
# a test that each PATTERN matches is listed, and every test listed ran and
# passed, ctest's output naming those skipped. Where any test runs under
# valgrind, every case of the table is listed once more under it.
#   [UTTER_MACHINE=NAME] tests/ctest.sh PRESET [PATTERN...]
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
preset=$1
shift
of="$preset${UTTER_MACHINE:+ of $UTTER_MACHINE}"

listed=$(ctest --preset "$preset" -N | sed -n 's/^ *Test *#[0-9]*: //p')
for pattern in "$@"; do
  grep -qE -- "$pattern" <<<"$listed" || fail "$of lists no test that $pattern matches"
done
if grep -q '^memcheck:' <<<"$listed"; then
  table=$(grep -E '/Cases\.' <<<"$listed" | grep -v '^memcheck:' | LC_ALL=C sort)
  under=$(sed -n 's/^memcheck://p' <<<"$listed" | grep -E '/Cases\.' | LC_ALL=C sort) || true
  [[ -n $table && $table == "$under" ]] ||
    fail "$of runs $(grep -c . <<<"$under") cases of the table under valgrind, of $(grep -c . <<<"$table")"
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --preset "$preset" 2>&1 | tee "$log"
grep -qx "100% tests passed, 0 tests failed out of $(grep -c . <<<"$listed")" "$log" ||
  fail "$of did not run and pass every test it lists"
