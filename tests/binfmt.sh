#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Lets the kernel run the programs of every foreign release machine by
# qemu, as the Debian systems and roots of those machines need: mounts
# binfmt_misc where it is not, and registers each of qemu-user-static's
# interpreters for them that is missing. A system that runs systemd or
# binfmt-support has done this already when qemu-user-static was installed.
# Needs root and qemu-user-static.
#   tests/binfmt.sh
set -euo pipefail
binfmt=/proc/sys/fs/binfmt_misc
[[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt"
for machine in aarch64 arm ppc64le s390x; do
  [[ -e $binfmt/qemu-$machine ]] || cat "/usr/lib/binfmt.d/qemu-$machine.conf" >"$binfmt/register"
done
registered=("$binfmt"/qemu-*)
printf 'binfmt: qemu runs %s\n' "${registered[*]##*/}"
