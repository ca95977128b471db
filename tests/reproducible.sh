#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Makes the release of the last commit twice, from clones at two paths, at
# two times and under two umasks, and checks that the .deb, the tarball and
# SHA256SUMS come out the same to the byte.
#   tests/reproducible.sh [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH

release() { # clone umask
  git clone -q . "$1"
  (cd "$1" && umask "$2" && cmake --workflow --preset "$preset" >/dev/null)
}
release "$work/one" 022
sleep 2
release "$work/a/longer/path/to/two" 077

artifacts=$(awk '{ print $2 }' "$work/one/build/$preset/SHA256SUMS")
for artifact in SHA256SUMS $artifacts; do
  if ! cmp "$work/one/build/$preset/$artifact" "$work/a/longer/path/to/two/build/$preset/$artifact"; then
    printf 'reproducible: %s differs between the two builds\n' "$artifact" >&2
    exit 1
  fi
done
printf 'reproducible: the same %s in both builds\n' "${artifacts//$'\n'/, }"
