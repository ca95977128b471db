# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by CI's scripts, after .ci/background.sh: named stages, each
# announced as it starts, and a table of all of them, with the seconds each
# took and how it ended, printed when the script exits.
#   stage NAME COMMAND...   runs COMMAND as the stage NAME
#   beside NAME COMMAND...  starts it beside the rest, its output in
#                           build/logs/NAME
#   finish NAME             waits for a stage started beside; if it failed,
#                           shows its log and fails
stage_names=()
declare -A stage_took stage_outcome stage_started stage_job

stage_line() { # name
  local outcome=${stage_outcome[$1]}
  [[ $outcome != running ]] || outcome='stopped, unfinished'
  printf 'ci: %-32s %5s s  %s\n' "$1" "${stage_took[$1]:-}" "$outcome"
}

stage() { # name command...
  local name=$1 start status=0
  shift
  stage_names+=("$name")
  stage_outcome[$name]=running
  printf '\nci: %s\n' "$name"
  start=$SECONDS
  # In a subshell of its own, set -e holds inside the command, as it would
  # not inside a function called in a condition.
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  stage_took[$name]=$((SECONDS - start))
  if ((status != 0)); then
    stage_outcome[$name]="failed ($status)"
    return "$status"
  fi
  stage_outcome[$name]=passed
}

beside() { # name command...
  local name=$1
  shift
  stage_names+=("$name")
  stage_outcome[$name]=running
  stage_started[$name]=$SECONDS
  mkdir -p build/logs
  printf '\nci: %s, beside the rest, into build/logs/%s\n' "$name" "$name"
  background stage_run "$name" "$@" >"build/logs/$name" 2>&1
  # shellcheck disable=SC2154 # background, of .ci/background.sh, sets job
  stage_job[$name]=$job
}

stage_run() { # name command...: the job of a stage beside, which keeps its time
  local start=$SECONDS status=0
  set +e
  (
    set -e
    "${@:2}"
  )
  status=$?
  printf '%d\n' $((SECONDS - start)) >"build/logs/$1.took"
  return "$status"
}

finish() { # name
  local name=$1 status=0 line inner
  wait "${stage_job[$name]}" || status=$?
  stage_took[$name]=$(cat "build/logs/$name.took" 2>/dev/null ||
    printf '%d' $((SECONDS - stage_started[$name])))
  stage_outcome[$name]=passed
  ((status == 0)) || stage_outcome[$name]="failed ($status)"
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
