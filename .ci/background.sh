# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the scripts that run work beside their own or mount, so that
# none leaves a process or a mount behind when it fails or is stopped:
#   background COMMAND...  starts COMMAND, which may be a function, in a
#                          process group of its own, which holds all that it
#                          starts, and sets job to its id
#   unmount_within DIR     takes down every mount at or under DIR, deepest
#                          first
#   stop_jobs              stops every job still running, with all that it
#                          started: asked first, then killed after 10 s
#   on_exit                the commands to run last as the script exits
# Each job is stopped, and each directory given in unmount_on_exit is
# cleared of mounts, when the script exits, as set -e makes it on a failed
# step, or is stopped by a signal.
jobs_started=()
unmount_on_exit=()
on_exit=()

# Job control, on while the job starts, gives it a process group of its own.
background() {
  set -m
  "$@" &
  job=$!
  set +m
  jobs_started+=("$job")
}

# Whether any process but a zombie is left in the group of a job named.
running() { # job...
  local groups
  groups=" $* "
  ps -e -o pgid=,stat= | awk -v groups="$groups" '
    index(groups, " " $1 " ") && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}

stop_jobs() {
  local job tries
  ((${#jobs_started[@]} > 0)) || return 0
  running "${jobs_started[@]}" || return 0
  for job in "${jobs_started[@]}"; do
    kill -TERM -- "-$job" 2>/dev/null || true
  done
  for ((tries = 0; tries < 100; tries++)); do
    running "${jobs_started[@]}" || break
    sleep 0.1
  done
  for job in "${jobs_started[@]}"; do
    kill -KILL -- "-$job" 2>/dev/null || true
  done
  wait "${jobs_started[@]}" 2>/dev/null || true
}

# findmnt writes a space in a path as \x20, which printf %b reads back.
unmount_within() { # directory
  local top target
  top=$(realpath -m "$1")
  findmnt -rn -o TARGET | while IFS= read -r target; do
    target=$(printf '%b' "$target")
    if [[ $target == "$top" || $target == "$top/"* ]]; then
      printf '%s\n' "$target"
    fi
  done | LC_ALL=C sort -r | while IFS= read -r target; do
    umount -l "$target" || printf 'could not unmount %s\n' "$target" >&2
  done
}

clean_up() {
  local status=$? directory hook
  trap - EXIT HUP INT TERM
  stop_jobs
  for directory in "${unmount_on_exit[@]}"; do
    unmount_within "$directory"
  done
  for hook in "${on_exit[@]}"; do
    "$hook"
  done
  exit "$status"
}
trap clean_up EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
