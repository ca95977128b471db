#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Starts VERSION after the version under way: in project(), the manual
# page's .Os and the documents' file names and mentions after utter's name;
# closes the changelog's newest entry at the time the last commit's
# packages are dated by, and opens VERSION's above it, an item a CHANGE. A
# VERSION not X.Y.Z or not greater, or no CHANGE, is refused, changing nothing.
#   packaging/next-version.sh VERSION CHANGE...
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh

(($# >= 2)) || fail "usage: packaging/next-version.sh VERSION CHANGE..., each CHANGE an item of its entry"
new=$1
shift
number='(0|[1-9][0-9]*)'
[[ $new =~ ^$number\.$number\.$number$ ]] || fail "$new is not a version X.Y.Z"
old=$(sed -n 's/^project(utter VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[[ $old =~ ^$number\.$number\.$number$ ]] || fail "CMakeLists.txt's project() names no version X.Y.Z"
[[ $new != "$old" && $(printf '%s\n' "$old" "$new" | sort -V | tail -n 1) == "$new" ]] ||
  fail "$new is not greater than $old, the version under way"
for change in "$@"; do
  [[ $change == *[![:space:]]* ]] || fail "an empty CHANGE"
done
time=${SOURCE_DATE_EPOCH:-$(sh packaging/commit-time.sh)}
[[ $time =~ ^[0-9]+$ ]] || fail "no time in seconds to close $old with: $time"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
changed=()
# Each file is written whole only once every one of them is made.
made() { # file command...: the file anew, as the command makes it of the old
  "${@:2}" <"$1" >"$work/${1//\//%}" || return
  cmp -s "$1" "$work/${1//\//%}" || changed+=("$1")
}

made CMakeLists.txt sed "s/^project(utter VERSION $old /project(utter VERSION $new /"
made man/utter.1 sed "s/^\.Os utter $old\$/.Os utter $new/"

# Each CHANGE an item, its lines wrapped to fit Debian's 80 columns.
items=$(for change in "$@"; do printf '%s\n' "$change" | tr '\n' ' '; printf '\n'; done | awk '{
  line = "  *"
  for (i = 1; i <= NF; i++) {
    if (length(line) + 1 + length($i) > 76 && line != "  *") { print line; line = "   " }
    line = line " " $i
  }
  print line
}')
# shellcheck disable=SC2016 # the program is awk's
made packaging/changelog.in env old="$old" time="$time" items="$items" awk '
  BEGIN { old = ENVIRON["old"]; time = ENVIRON["time"]; items = ENVIRON["items"] }
  !opened && /^utter \(@UTTER_VERSION@\) / {
    rest = substr($0, length("utter (@UTTER_VERSION@) ") + 1)
    print "utter (@UTTER_VERSION@) " rest "\n\n" items "\n\n -- @UTTER_MAINTAINER@  @UTTER_DATE@\n"
    print "utter (" old ") " rest
    opened = 1
    next
  }
  opened && !closed && $0 == " -- @UTTER_MAINTAINER@  @UTTER_DATE@" {
    print " -- @UTTER_MAINTAINER@  " time
    closed = 1
    next
  }
  { print }
  END { exit !closed }' ||
  fail "packaging/changelog.in has no entry of the version under way to close"

# Only a version in a file name or after utter's name, never another
# number: utter_VERSION_amd64.deb, utter-VERSION.tar.gz, utter VERSION.
pattern=${old//./\\.}
mapfile -t documents < <(find . \( -path ./build -o -path ./.git \) -prune -o -type f -name '*.md' \
  -printf '%P\n' | LC_ALL=C sort)
for document in "${documents[@]}"; do
  made "$document" sed -E "s/(utter[-_ ])$pattern([^.0-9]|\.[^0-9]|\.?\$)/\1$new\2/g"
done

for file in "${changed[@]}"; do
  cat "$work/${file//\//%}" >"$file"
done
printf 'next-version: %s after %s, closed at %s: %s\n' "$new" "$old" \
  "$(LC_ALL=C date -u -R -d "@$time")" "$(printf '%s, ' "${changed[@]}" | sed 's/, $//')"
