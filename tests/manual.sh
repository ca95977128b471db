#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Renders the manual page and checks what a reader sees: every example in
# it, each .Dl line and each line of a literal display, comes out word for
# word (a word that mdoc takes for a macro vanishes from the page), and the
# footer names this version.
#   tests/manual.sh MANUAL VERSION
set -euo pipefail
page=$1
version=$2
rendered=$(mandoc -T ascii "$page" | col -b)
failures=0
examples=0

while IFS= read -r example; do
  examples=$((examples + 1))
  if ! grep -qF -- "$example" <<<"$rendered"; then
    printf 'manual: not on the rendered page: %s\n' "$example" >&2
    failures=$((failures + 1))
  fi
done < <(awk '
  /^\.Bd -literal/ { literal = 1; next }
  /^\.Ed/ { literal = 0; next }
  literal { print; next }
  /^\.Dl / { sub(/^\.Dl /, ""); print }' "$page" | sed 's/\\&//g; s/\\e/\\/g')

footer=$(tail -n 1 <<<"$rendered")
if [[ $footer != "utter $version"[[:space:]]* ]]; then
  printf 'manual: the footer "%s" does not name utter %s\n' "$footer" "$version" >&2
  failures=$((failures + 1))
fi
printf 'manual: %d examples, %d failed\n' "$examples" "$failures"
((examples > 0 && failures == 0))
