#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the release for every machine, each by its workflow preset, and
# gathers the packages and tarballs of all of them into build/dist with the
# source tarball, utter-VERSION.tar.gz, and one SHA256SUMS that covers them
# all: the directory to attach to a release. The source tarball holds the
# last commit's tree, or, in a tree unpacked from one, that tree again, with
# the same bytes.
#   packaging/gather.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dist=build/dist

rpmbuild --version >/dev/null 2>&1 || {
  printf 'gather: no rpmbuild, and the release has an RPM for every machine: install it (the package rpm on Debian and Ubuntu, rpm-build on Fedora)\n' >&2
  exit 1
}
mapfile -t presets < <(bash packaging/presets.sh)
rm -rf "$dist"
mkdir -p "$dist"
for preset in "${presets[@]}"; do
  printf 'gather: %s\n' "$preset"
  cmake --workflow --preset "$preset" >"build/$preset.log" 2>&1 || {
    cat "build/$preset.log" >&2
    exit 1
  }
  awk '{ print $2 }' "build/$preset/SHA256SUMS" | while IFS= read -r artifact; do
    cp "build/$preset/$artifact" "$dist/"
  done
done

# Named and dated as the packages are.
setting() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" build/release/CPackConfig.cmake; }
source=utter-$(setting CPACK_PACKAGE_VERSION)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$source"
if [[ -e .git ]]; then
  git archive HEAD | tar -x -C "$stage/$source"
else
  tar --exclude=./build -cf - . | tar -x -C "$stage/$source"
fi
tar --sort=name --mtime="@${SOURCE_DATE_EPOCH:-$(setting CPACK_UTTER_COMMIT_TIME)}" \
  --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --format=gnu -C "$stage" -cf - "$source" |
  gzip -9n >"$dist/$source.tar.gz"

(cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  xargs sha256sum >SHA256SUMS)
printf 'gather: %d artifacts in %s\n' "$(wc -l <"$dist/SHA256SUMS")" "$dist"
