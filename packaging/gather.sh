#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the release for every machine, each by its workflow preset, and
# gathers the packages and tarballs of all of them into build/dist with the
# source tarball of packaging/source.sh, and one SHA256SUMS that covers them
# all: the directory to attach to a release. The release is made on Debian
# 13, whose compilers and musl give its bytes, and which has them for every
# machine: on a system that lacks any of them, or rpmbuild, it stops before
# it builds anything, and says what is missing. With --suite, prints the
# code name of that Debian suite.
#   packaging/gather.sh [--suite]
set -euo pipefail
cd "$(dirname "$0")/.."
suite=trixie
if [[ ${1:-} == --suite ]]; then
  printf '%s\n' "$suite"
  exit 0
fi
dist=build/dist

missing=()
rpmbuild --version >/dev/null 2>&1 ||
  missing+=("for the RPMs, rpmbuild (the package rpm on Debian and Ubuntu, rpm-build on Fedora)")
while IFS=$'\t' read -r machine gnu musl packages _; do
  lacks=()
  command -v "$gnu-g++" >/dev/null || lacks+=("$gnu-g++")
  [[ -e /usr/lib/$musl/musl-gcc.specs ]] || lacks+=("/usr/lib/$musl/musl-gcc.specs")
  ((${#lacks[@]} == 0)) ||
    missing+=("for $machine, ${lacks[*]} (the packages ${packages//,/, })")
done < <(cmake -P cmake/targets.cmake all machine gnu_triplet musl_triplet packages released |
  awk -F '\t' '$5 == "yes"')
if ((${#missing[@]} > 0)); then
  printf 'gather: built nothing, as this system lacks what the release needs:\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  printf 'gather: the release is made on Debian 13 (%s), which has all of it: see .ci/packages.sh\n' \
    "$suite" >&2
  exit 1
fi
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
