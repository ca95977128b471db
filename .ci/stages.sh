# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by CI's scripts, after .ci/background.sh: named stages, each
# announced as it starts, and a table of all of them, with the seconds each
# took and how it ended, printed when the script exits. A stage that passed
# but printed a line "WHAT: skipped…" of a check it could not run here
# ends as skipped, and the table counts those lines.
#   stage NAME COMMAND...   runs COMMAND as the stage NAME
#   beside NAME COMMAND...  starts it beside the rest, its output in
#                           build/logs/NAME
#   finish NAME             waits for a stage started beside; if it failed,
#                           shows its log and fails
stage_names=()
declare -A stage_took stage_outcome stage_job

stage_line() { # name
  local outcome=${stage_outcome[$1]}
  [[ $outcome != running ]] || outcome='stopped, unfinished'
  printf 'ci: %-32s %5s s  %s\n' "$1" "${stage_took[$1]:-}" "$outcome"
}

stage() { # name command...
  local status=0
  stage_names+=("$1")
  stage_outcome[$1]=running
  printf '\nci: %s\n' "$1"
  # Not in a condition, where set -e would not hold inside the command.
  set +e
  stage_run "$@"
  status=$?
  set -e
  stage_took[$1]=$(cat "build/logs/$1.took")
  stage_outcome[$1]=$(stage_ended "$1" "$status")
  return "$status"
}

beside() { # name command...
  local name=$1
  shift
  stage_names+=("$name")
  stage_outcome[$name]=running
  mkdir -p build/logs
  printf '\nci: %s, beside the rest, into build/logs/%s\n' "$name" "$name"
  background stage_run "$name" "$@" >"build/logs/$name" 2>&1
  # shellcheck disable=SC2154 # background, of .ci/background.sh, sets job
  stage_job[$name]=$job
}

# Runs a stage's command in a subshell of its own, where set -e holds, its
# output kept in build/logs/NAME.out too, and the seconds it took in
# build/logs/NAME.took.
stage_run() { # name command...
  local start=$SECONDS status=0
  mkdir -p build/logs
  set +e
  (
    set -e
    "${@:2}"
  ) 2>&1 | tee "build/logs/$1.out"
  status=${PIPESTATUS[0]}
  printf '%d\n' $((SECONDS - start)) >"build/logs/$1.took"
  return "$status"
}

# How a stage that ran to its end ended, by its status and its output.
stage_ended() { # name status
  local skips
  if (($2 != 0)); then
    printf 'failed (%d)' "$2"
    return
  fi
  skips=$(grep -cE '^[[:alnum:] _-]+: skipped' "build/logs/$1.out" 2>/dev/null) || true
  if ((skips > 0)); then
    printf 'skipped (%d)' "$skips"
  else
    printf passed
  fi
}

finish() { # name
  local name=$1 status=0 line inner
  wait "${stage_job[$name]}" || status=$?
  stage_took[$name]=$(cat "build/logs/$name.took" 2>/dev/null || true)
  stage_outcome[$name]=$(stage_ended "$name" "$status")
  # The stages of a script that ran beside, from its own table.
  while IFS= read -r line; do
    [[ $line =~ ^ci:\ ([^ ]+)\ +([0-9]+)\ s\ \ (.+)$ ]] || continue
    inner="$name: ${BASH_REMATCH[1]}"
    stage_names+=("$inner")
    stage_took[$inner]=${BASH_REMATCH[2]}
    stage_outcome[$inner]=${BASH_REMATCH[3]}
  done <"build/logs/$name"
  if ((status != 0)); then
    cat "build/logs/$name" >&2
    printf 'ci: %s failed, and its log is above\n' "$name" >&2
    return "$status"
  fi
  printf '\nci: %s\n' "$name"
  tail -n 3 "build/logs/$name"
}

stages_table() {
  local name
  ((${#stage_names[@]} > 0)) || return 0
  printf '\n'
  for name in "${stage_names[@]}"; do
    stage_line "$name"
  done
  printf 'ci: %-32s %5s s\n' total "$SECONDS"
}
on_exit+=(stages_table)
