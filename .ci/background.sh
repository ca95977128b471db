# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced, from the root of the tree, by a script that runs work beside its
# own: the script runs again alone (tests/lib.sh), so that nothing that it
# starts or mounts outlives it, and has
#   background COMMAND...  starts COMMAND, which may be a function, and sets
#                          job to its id
#   unmount_on_exit        directories cleared of mounts as the script
#                          exits, once every other process of it is killed
#   on_exit                the commands to run last, after that
source tests/lib.sh
# The script's cd to the tree left OLDPWD where it was run from.
alone "$(cd "$OLDPWD" && realpath "$0")" "$@"
unmount_on_exit=()
on_exit=()

background() {
  "$@" &
  # shellcheck disable=SC2034 # for the script
  job=$!
}

# The first process of a PID namespace kills all the others by -1. A mount
# that a killed mmdebstrap leaves goes lazily, whatever holds it.
clean_up() {
  local status=$? directory hook
  trap - EXIT
  kill -KILL -1 2>/dev/null || true
  wait 2>/dev/null || true
  for directory in "${unmount_on_exit[@]}"; do
    findmnt -rn -o TARGET | grep -F "$(realpath -m "$directory")/" | LC_ALL=C sort -r |
      xargs -r umount -l || true
  done
  for hook in "${on_exit[@]}"; do
    "$hook"
  done
  exit "$status"
}
trap clean_up EXIT
