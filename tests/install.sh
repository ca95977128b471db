#!/usr/bin/env bash
# Installs a build into a fresh prefix and runs what was installed.
#   tests/install.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
installed=$(cd "$prefix" && find . -type f | sort)
expected=$(printf '%s\n' ./bin/utter ./share/man/man1/utter.1)
if [[ $installed != "$expected" ]]; then
  printf 'installed files:\n%s\nexpected:\n%s\n' "$installed" "$expected" >&2
  exit 1
fi
"$prefix/bin/utter" -e 'installed\tand' running >"$prefix/out"
printf 'installed\t and running\n' | cmp - "$prefix/out"
printf 'install: bin/utter and share/man/man1/utter.1, and it runs\n'
