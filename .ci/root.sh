#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the last commit in a Debian root of any architecture and suite, as
# a user of that system would: made with mmdebstrap, a foreign one run by
# qemu through binfmt_misc, with the packages of .ci/packages-test or of
# PACKAGE_LIST, and the committed tree unpacked at /src without git. Runs
# COMMAND there, by default the release and the test workflows. The root
# stays in build/roots/ARCH-SUITE for the next run; remove it to make it
# anew.
#   .ci/root.sh [-p PACKAGE_LIST] ARCH SUITE [COMMAND]
#   .ci/root.sh arm64 bookworm
# Needs root, mmdebstrap and, for a foreign root, qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/background.sh
packages=.ci/packages-test
if [[ ${1:-} == -p ]]; then
  packages=$2
  shift 2
fi
arch=$1
suite=$2
command=${3:-'cmake --workflow --preset release --fresh && cmake --workflow --preset test --fresh'}
root=$PWD/build/roots/$arch-$suite
# Whatever stops this script stops the commands it runs in the root, and no
# mount stays in it.
unmount_on_exit=("$root" "$root.new")

if [[ ! -d $root ]]; then
  rm -rf --one-file-system "$root.new"
  mkdir -p "$(dirname "$root")"
  background mmdebstrap --quiet --variant=apt --architectures="$arch" \
    --include="$(paste -sd, "$packages")" "$suite" "$root.new"
  wait "$job"
  unmount_within "$root.new"
  mv "$root.new" "$root"
fi
rm -rf "$root/src"
mkdir "$root/src"
# A command may install more, as a user of that system would.
if [[ -e /etc/resolv.conf ]]; then
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
fi
git archive HEAD | tar -x -C "$root/src"
# The mounts are made in a namespace of their own, and go with it. In a
# chroot, where / is no mount point and so cannot be made private, a mount
# may be seen outside as well: they are taken down when this script ends.
propagation=private
mountpoint -q / || propagation=unchanged
# shellcheck disable=SC2016 # the command's $1 and $2 are its own arguments
background unshare --mount --propagation "$propagation" bash -c '
  mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
    chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      bash -c "cd /src && $2"' - "$root" "$command"
wait "$job"
