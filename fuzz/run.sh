#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the fuzz target for SECONDS, and fails unless libFuzzer says it ran
# that long and at least a hundred inputs a second: a target stopped early,
# or given nothing to run, fails here as well as one that found a fault.
#   fuzz/run.sh SECONDS TARGET ARGUMENT...
set -euo pipefail
seconds=$1
shift
done=$("$@" -max_total_time="$seconds" 2>&1 | tee /dev/stderr |
  awk '/^Done [0-9]+ runs in [0-9]+ second/ { done = $0 } END { print done }')
read -r _ runs _ _ took _ <<<"$done"
if [[ -z $done ]] || ((took < seconds || runs < 100 * seconds)); then
  printf 'fuzz: asked for %s s, libFuzzer says: %s\n' "$seconds" "${done:-nothing of its runs}" >&2
  exit 1
fi
printf 'fuzz: %s runs in %s s\n' "$runs" "$took"
