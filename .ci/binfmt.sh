#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Lets the kernel run the programs of every machine in cmake/targets.cmake
# by qemu, as the Debian systems and roots of those machines need: mounts
# binfmt_misc where it is not, and registers each of qemu-user-static's
# interpreters for them that is missing. qemu has none for the machines that
# the kernel runs itself, this system's own among them. A system that runs
# systemd or binfmt-support has done this already when qemu-user-static was
# installed. Needs root, CMake and qemu-user-static.
#   .ci/binfmt.sh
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
