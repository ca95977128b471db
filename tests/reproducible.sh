#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Gathers the release of the last commit twice and checks that every
# artifact and SHA256SUMS come out the same to the byte: once from a clone
# whose files are older than the commit, as files that a pull left alone
# are, or from a copy of a tree without git, then from the source tarball
# that the first made, unpacked where there is no git, under a path with
# spaces, later and under another umask.
#   tests/reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH

source tests/tree.sh
copy_tree "$work/one"
if [[ -e .git ]]; then
  find "$work/one" -path "$work/one/.git" -prune -o -exec touch -h -d @946684800 {} +
fi
(cd "$work/one" && bash packaging/gather.sh >/dev/null)
one=$work/one/build/dist
sleep 2
unpacked="$work/a longer path/with spaces"
mkdir -p "$unpacked"
source=$(ls "$one" | grep -E '^utter-[0-9.]+\.tar\.gz$')
tar -xzf "$one/$source" -C "$unpacked"
(cd "$unpacked/${source%.tar.gz}" && umask 077 && bash packaging/gather.sh >/dev/null)
two=$unpacked/${source%.tar.gz}/build/dist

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
printf 'reproducible: the same %d files from a clone and from its source tarball\n' "$(ls "$one" | wc -l)"
