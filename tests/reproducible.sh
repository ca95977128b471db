#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Gathers the release of the last commit twice, and every artifact and
# SHA256SUMS must come out the same: from a clone whose files are older
# than the commit (or a copy of a tree without git), then from the source
# tarball that made, unpacked with no git under a path with spaces, later,
# in another time zone and umask, leaving no temporary file. With MACHINEs,
# only theirs, after gather refused a name that is no released machine.
#   tests/reproducible.sh [MACHINE...]
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH
export TMPDIR=$work/tmp
mkdir "$TMPDIR"

source tests/lib.sh
if bash packaging/gather.sh nosuch >"$work/refused" 2>&1 ||
  [[ $(cat "$work/refused") != 'gather: not every one of nosuch is a released machine' ]]; then
  fail "gather took nosuch for a released machine: $(cat "$work/refused")"
fi
copy_tree "$work/one"
if [[ -e .git ]]; then
  find "$work/one" -path "$work/one/.git" -prune -o -exec touch -h -d @946684800 {} +
fi
(cd "$work/one" && bash packaging/gather.sh "$@" >/dev/null)
one=$work/one/build/dist
sleep 2
unpacked="$work/a longer path/with spaces"
mkdir -p "$unpacked"
source=utter-$(version_of "$one").tar.gz
tar -xzf "$one/$source" -C "$unpacked"
(cd "$unpacked/${source%.tar.gz}" && umask 077 &&
  TZ=UTC-14 bash packaging/gather.sh "$@" >/dev/null)
two=$unpacked/${source%.tar.gz}/build/dist

diff -r "$one" "$two" >&2 || fail "the two builds differ: the lines above"
left=$(find "$TMPDIR" -mindepth 1 -printf '%P\n')
[[ -z $left ]] || fail "left in the temporary directory: $left"
printf 'reproducible: the same %d files from a clone and from its source tarball\n' \
  "$(find "$one" -type f | wc -l)"
