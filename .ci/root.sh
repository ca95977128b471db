#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs COMMAND by in_root in /src, the last commit unpacked without git, of
# a Debian root of any architecture and suite by make_root, with the
# PACKAGEs. The root stays in build/roots/ARCH-SUITE; remove it to renew it.
#   .ci/root.sh ARCH SUITE PACKAGE,... COMMAND
# Needs root, mmdebstrap and, for a foreign root, qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
alone .ci/root.sh "$@"
root=$PWD/build/roots/$1-$2

if [[ ! -d $root ]]; then
  rm -rf --one-file-system "$root.new"
  mkdir -p build/roots
  make_root "$root.new" "$1" "$2" --include="$3"
  mv "$root.new" "$root"
fi
rm -rf "$root/src"
mkdir "$root/src"
# A command may install more, as a user of that system would.
if [[ -e /etc/resolv.conf ]]; then
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
fi
git archive HEAD | tar -x -C "$root/src"
in_root "$root" bash -c "cd /src && $4"
