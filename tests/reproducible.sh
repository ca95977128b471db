#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Gathers the release of the last commit for every machine twice, from
# clones at two paths, at two times and under two umasks, and checks that
# every .deb, .rpm and tarball and SHA256SUMS come out the same to the byte.
#   tests/reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH

release() { # clone umask
  git clone -q . "$1"
  (cd "$1" && umask "$2" && bash packaging/gather.sh >/dev/null)
}
release "$work/one" 022
sleep 2
release "$work/a/longer/path/to/two" 077

one=$work/one/build/dist
two=$work/a/longer/path/to/two/build/dist
[[ $(ls "$one") == "$(ls "$two")" ]] || {
  printf 'reproducible: the two builds made different files\n' >&2
  exit 1
}
for artifact in $(ls "$one"); do
  if ! cmp "$one/$artifact" "$two/$artifact"; then
    printf 'reproducible: %s differs between the two builds\n' "$artifact" >&2
    exit 1
  fi
done
printf 'reproducible: the same %d files in both builds\n' "$(ls "$one" | wc -l)"
