#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Lets the kernel run the programs of every machine in cmake/targets.cmake
# by qemu, for their Debian systems and roots: registers each interpreter of
# qemu-user-static that is missing (it has none for the machines that the
# kernel runs itself), as systemd or binfmt-support would. Needs root and CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
binfmt=/proc/sys/fs/binfmt_misc
[[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt"
for machine in $(cmake -P cmake/targets.cmake all qemu | sort -u); do
  conf=/usr/lib/binfmt.d/qemu-$machine.conf
  [[ -e $binfmt/qemu-$machine || ! -e $conf ]] || cat "$conf" >"$binfmt/register"
done
registered=("$binfmt"/qemu-*)
printf 'binfmt: qemu runs %s\n' "${registered[*]##*/}"
