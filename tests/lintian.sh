#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks Debian packages with lintian at every level, pedantic included,
# and that each override shipped is used and narrowed to one file, so that
# none stands for a finding that is gone or silences more than one.
#   tests/lintian.sh DEB...
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/lib.sh"

for deb in "$@"; do
  lintian --info --pedantic --fail-on error,warning,info,pedantic "$deb" >"$work/report" 2>&1 ||
    fail "${deb##*/}: $(cat "$work/report")"
  # Shown, an override fails lintian as the finding would.
  lintian --info --pedantic --show-overrides --fail-on none "$deb" >"$work/report" 2>&1
  overrides=$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/lintian/overrides/utter 2>/dev/null) ||
    continue
  while IFS= read -r override; do
    [[ -n $override && $override != '#'* ]] || continue
    [[ $override =~ ^utter:\ [a-z0-9-]+\ \[[^]*?]+\]$ ]] ||
      fail "${deb##*/}: an override not narrowed to one file: $override"
    grep -qxF "O: $override" "$work/report" ||
      fail "${deb##*/}: an override that lintian did not use: $override"
  done <<<"$overrides"
done
printf 'lintian: %s clean, every override used\n' "$(printf '%s\n' "${@##*/}" | paste -sd ' ')"
