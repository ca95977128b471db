#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs a build into a fresh prefix and runs what was installed.
#   tests/install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sort)
expected=$(printf '%s\n' ./bin/utter ./share/doc/utter/changelog.gz ./share/doc/utter/copyright \
  ./share/man/man1/utter.1.gz)
if [[ $installed != "$expected" ]]; then
  printf 'installed files:\n%s\nexpected:\n%s\n' "$installed" "$expected" >&2
  exit 1
fi
"$prefix/bin/utter" -e 'installed\tand' running >"$prefix/out"
printf 'installed\t and running\n' | cmp - "$prefix/out"
printf 'install: the binary, its manual page, copyright and changelog, and it runs\n'
