#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks the release on a system without rpmbuild: the release workflow
# makes the .deb, the tarball and a SHA256SUMS of the two, and says once
# that cpack will make no RPM, while packaging/gather.sh, whose release has
# an RPM for every machine, stops and says why. rpmbuild is hidden in a mount namespace of
# its own, which needs root. In a chroot, where / is no mount point and so
# cannot be made private, that is safe only when no mount is shared with
# the system outside, which would see the mount too; otherwise the check is
# skipped, with status 77, unless UTTER_REQUIRE_ALL is 1: then it fails.
#   tests/without_rpmbuild.sh
set -euo pipefail
cd "$(dirname "$0")/.."
propagation=private
if ! mountpoint -q /; then
  if grep -q ' shared:' /proc/self/mountinfo; then
    why='/ is no mount point here, as in a chroot, and a mount is shared with the system outside, so rpmbuild cannot be hidden from this build alone'
    if [[ ${UTTER_REQUIRE_ALL:-} == 1 ]]; then
      printf 'without rpmbuild: not run, where every check must: %s\n' "$why" >&2
      exit 1
    fi
    printf 'without rpmbuild: skipped: %s\n' "$why"
    exit 77
  fi
  propagation=unchanged
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


source tests/lib.sh
copy_tree "$work/utter"
# shellcheck disable=SC2016 # the command's $1 and $2 are its own arguments
unshare --mount --propagation "$propagation" bash -c '
  mount --bind /dev/null "$(command -v rpmbuild)"
  cd "$1"
  cmake --workflow --preset release --fresh >"$2/release" 2>&1 || exit 1
  ! bash packaging/gather.sh >"$2/gather" 2>&1' - "$work/utter" "$work" ||
  fail "$(cat "$work/release" "$work/gather" 2>/dev/null)"

release=$work/utter/build/release
(($(grep -c 'make no RPM' "$work/release") == 1)) ||
  fail "the release did not say once that it makes no RPM: $(cat "$work/release")"
made=$(cd "$release" && LC_ALL=C ls -- *.deb *.rpm *-linux-musl.tar.gz 2>/dev/null) || true
[[ $made == *.tar.gz$'\n'*.deb && $(wc -l <<<"$made") == 2 ]] || fail "made $made"
[[ $(awk '{ print $2 }' "$release/SHA256SUMS" | LC_ALL=C sort) == "$made" ]] ||
  fail "SHA256SUMS lists $(cat "$release/SHA256SUMS")"
(cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
grep -q '^  for the RPMs, rpmbuild' "$work/gather" || fail "gather.sh said $(cat "$work/gather")"
printf 'without rpmbuild: a .deb and a tarball, said once, and gather.sh stops\n'
