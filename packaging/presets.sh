#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Prints the release presets, one a line: the name of each machine that
# cmake/targets.cmake releases, whose workflow preset makes its release.
# Fails, naming it, where such a machine has no workflow preset.
#   packaging/presets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t released < <(cmake -P cmake/targets.cmake all machine released |
  awk -F '\t' '$2 == "yes" { print $1 }')
workflows=$(cmake --list-presets=workflow | sed -n 's/^ *"\([^"]*\)".*/\1/p')
for machine in "${released[@]}"; do
  grep -qx "$machine" <<<"$workflows" || {
    printf 'presets: %s is released, and CMakePresets.json has no workflow preset of its name\n' \
      "$machine" >&2
    exit 1
  }
done
printf '%s\n' "${released[@]}"
