#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Prints the release presets, one a line: each preset that makes packages
# makes the release for one machine, release itself for x86-64.
#   packaging/presets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --list-presets=package | sed -n 's/^ *"\([^"]*\)".*/\1/p'
