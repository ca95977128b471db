#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the last commit in a Debian root of any architecture and suite, as
# a user of that system would: a root made by make_root of tests/lib.sh,
# with the packages of .ci/packages-test or the PACKAGEs given, and the
# committed tree unpacked at /src without git. Runs COMMAND there by
# in_root, by default the release and the test workflows. The root stays in
# build/roots/ARCH-SUITE; remove it to make it anew.
#   .ci/root.sh [-p PACKAGE,...] ARCH SUITE [COMMAND]
#   .ci/root.sh arm64 bookworm
# Needs root, mmdebstrap and, for a foreign root, qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
alone .ci/root.sh "$@"
packages=$(paste -sd, .ci/packages-test)
if [[ ${1:-} == -p ]]; then
  packages=$2
  shift 2
fi
arch=$1
suite=$2
command=${3:-'cmake --workflow --preset release --fresh && cmake --workflow --preset test --fresh'}
root=$PWD/build/roots/$arch-$suite

if [[ ! -d $root ]]; then
  rm -rf --one-file-system "$root.new"
  mkdir -p build/roots
  make_root "$root.new" "$arch" "$suite" --include="$packages"
  mv "$root.new" "$root"
fi
rm -rf "$root/src"
mkdir "$root/src"
# A command may install more, as a user of that system would.
if [[ -e /etc/resolv.conf ]]; then
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
fi
git archive HEAD | tar -x -C "$root/src"
in_root "$root" bash -c "cd /src && $command"
