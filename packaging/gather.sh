#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the release for every machine, each by its workflow preset, and
# gathers the packages and tarballs of all of them into build/dist with the
# source tarball of packaging/source.sh, and one SHA256SUMS that covers them
# all: the directory to attach to a release.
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

bash packaging/source.sh "$dist" >/dev/null

bash packaging/checksums.sh "$dist"
printf 'gather: %d artifacts in %s\n' "$(wc -l <"$dist/SHA256SUMS")" "$dist"
