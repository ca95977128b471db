#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Without rpmbuild, the release workflow must make the .deb, the tarball
# and a SHA256SUMS of the two, and say once that cpack will make no RPM,
# while packaging/gather.sh, whose release has an RPM for every machine,
# stops and says why. rpmbuild is hidden by a mount under alone, as root.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
alone tests/without_rpmbuild.sh "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy_tree "$work/utter"
mount --bind /dev/null "$(command -v rpmbuild)"
(cd "$work/utter" && cmake --workflow --preset release --fresh) >"$work/release" 2>&1 ||
  fail "$(cat "$work/release")"
! (cd "$work/utter" && bash packaging/gather.sh) >"$work/gather" 2>&1 ||
  fail "$(cat "$work/release" "$work/gather")"

(($(grep -c 'make no RPM' "$work/release") == 1)) ||
  fail "the release did not say once that it makes no RPM: $(cat "$work/release")"
made=$(artifacts "$work/utter/build/release" 0)
(($(wc -l <<<"$made") == 2)) || fail "made $made"
grep -q '^  for the RPMs, rpmbuild' "$work/gather" || fail "gather.sh said $(cat "$work/gather")"
printf 'without rpmbuild: a .deb and a tarball, said once, and gather.sh stops\n'
