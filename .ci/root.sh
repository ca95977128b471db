#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the last commit in a Debian root of any architecture and suite, as
# a user of that system would: a root made by make_root of tests/lib.sh,
# with the PACKAGEs, and the committed tree unpacked at /src without git.
# Runs COMMAND there by in_root. The root stays in build/roots/ARCH-SUITE;
# remove it to make it anew.
#   .ci/root.sh ARCH SUITE PACKAGE,... COMMAND
#   .ci/root.sh arm64 bookworm ca-certificates 'bash .ci/fresh.sh'
# Needs root, mmdebstrap and, for a foreign root, qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
alone .ci/root.sh "$@"
arch=$1
suite=$2
packages=$3
command=$4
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
