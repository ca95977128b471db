#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks that CI runs every shell block of the documents: each is named, as
# "```sh NAME", once in its document, and .ci/run or a check it runs takes
# it by that name with tests/commands.sh, so that rewording the prose around
# a block cannot leave it unrun.
#   tests/documents.sh
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  printf 'documents: %s\n' "$1" >&2
  exit 1
}

blocks=0
for document in README.md CONTRIBUTING.md PACKAGING.md SECURITY.md bench/README.md; do
  [[ -f $document ]] || fail "no $document"
  names=$(sed -n 's/^ *```sh\( \|$\)//p' "$document")
  while IFS= read -r name; do
    [[ -n $name ]] || continue
    [[ $name != *' '* ]] || fail "$document has a block named with a space: $name"
    (($(grep -cx " *\`\`\`sh $name" "$document") == 1)) || fail "$document names two blocks $name"
    grep -qE "commands\.sh (--run )?$document $name([^a-z0-9-]|\$)" .ci/run tests/*.sh ||
      fail "CI runs no block $name of $document"
    blocks=$((blocks + 1))
  done <<<"$names"
  ! grep -qx ' *```sh' "$document" || fail "$document has a shell block with no name"
done
printf 'documents: CI runs each of %d shell blocks by name\n' "$blocks"
