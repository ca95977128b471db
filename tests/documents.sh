#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks that each shell block of the documents is named, as "```sh NAME",
# once in its document, and given the build/blocks-run of tests/commands.sh
# in each tree that CI ran blocks in, that every block passed in one.
#   tests/documents.sh [RECORD...]
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh

blocks=()
for document in README.md CONTRIBUTING.md PACKAGING.md SECURITY.md bench/README.md; do
  [[ -f $document ]] || fail "no $document"
  while IFS= read -r name; do
    [[ $name != *' '* ]] || fail "$document has a block named with a space: $name"
    (($(grep -cx " *\`\`\`sh $name" "$document") == 1)) || fail "$document names two blocks $name"
    blocks+=("$document $name")
  done < <(sed -n 's/^ *```sh \(.\)/\1/p' "$document")
  ! grep -qx ' *```sh' "$document" || fail "$document has a shell block with no name"
  # Any other block would be run by nothing: only the README's console
  # examples are, by tests/examples.sh.
  run='sh .+'
  [[ $document == README.md ]] && run='sh .+|console'
  other=$(grep -E '^ *```' "$document" | grep -vE "^ *\`\`\`($run)?\$" || true)
  [[ -z $other ]] || fail "$document has a block that is neither run nor an example: $other"
done
if (($# == 0)); then
  printf 'documents: %d shell blocks, each named once\n' "${#blocks[@]}"
  exit 0
fi
unrun=$(printf '%s\n' "${blocks[@]}" | LC_ALL=C sort | LC_ALL=C comm -23 - <(LC_ALL=C sort -u "$@"))
[[ -z $unrun ]] || fail "CI ran no block $(paste -sd ';' <<<"$unrun" | sed 's/;/, nor /g')"
printf 'documents: CI ran each of the %d shell blocks\n' "${#blocks[@]}"
