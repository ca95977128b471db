#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks build/dist as packaging/gather.sh left it: each released machine's
# artifacts as its build made them and its row of the README's table of
# releases names them, the committed tree's source tarball, nothing else,
# and a SHA256SUMS of them all that matches.
#   tests/gathered.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dist=build/dist

source tests/lib.sh

mapfile -t machines < <(released)
expected=()
for machine in "${machines[@]}"; do
  built=$(artifacts "build/$machine")
  for artifact in $built; do
    cmp -s "build/$machine/$artifact" "$dist/$artifact" || fail "$artifact is not what $machine built"
    expected+=("$artifact")
  done
  # shellcheck disable=SC2016 # the backquotes are the README's
  same "what the README's row of $machine in its table of releases names" \
    "$(grep "^| \`$machine\` |" README.md | grep -o '`utter[^`]*`' | tr -d '`' | LC_ALL=C sort)" "$built"
done
source=utter-$(version_of "$dist").tar.gz
expected+=("$source")
listed=$(awk '{ print $2 }' "$dist/SHA256SUMS")
[[ $listed == "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ]] ||
  fail "SHA256SUMS lists $(tr '\n' ' ' <<<"$listed")"
held=$(find "$dist" -mindepth 1 ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
[[ $listed == "$held" ]] || fail "$dist holds $(tr '\n' ' ' <<<"$held")"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
if [[ -e .git ]]; then
  [[ $(tar -tzf "$dist/$source" | grep -v '/$' | LC_ALL=C sort) == \
    "$(git ls-files | sed "s|^|${source%.tar.gz}/|" | LC_ALL=C sort)" ]] ||
    fail "$source does not hold the committed tree"
fi
printf 'gathered: %d artifacts of %d machines and the source, all in SHA256SUMS\n' "${#expected[@]}" \
  "${#machines[@]}"
