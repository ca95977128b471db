#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs a build into a fresh prefix, or takes PREFIX where it was
# installed already, and checks and runs what was installed.
#   tests/install.sh BUILD_DIR
#   tests/install.sh --installed PREFIX
set -euo pipefail
if [[ $1 == --installed ]]; then
  prefix=$2
else
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$1" --prefix "$prefix" >/dev/null
fi
installed=$(cd "$prefix" && find . -type f -printf '%M %p\n' | sort -k 2)
expected=$(printf '%s\n' '-rwxr-xr-x ./bin/utter' '-rw-r--r-- ./share/doc/utter/changelog.gz' \
  '-rw-r--r-- ./share/doc/utter/copyright' '-rw-r--r-- ./share/man/man1/utter.1.gz')
if [[ $installed != "$expected" ]]; then
  printf 'installed files:\n%s\nexpected:\n%s\n' "$installed" "$expected" >&2
  exit 1
fi
"$prefix/bin/utter" -e 'installed\tand' running | cmp - <(printf 'installed\t and running\n')
# musl's copyright goes with the static binary, which carries its code, and
# only with it. Read whole, since a grep that stopped early could end
# readelf by SIGPIPE.
copyright=$(cat "$prefix/share/doc/utter/copyright")
[[ $copyright == *$'\nLicense: ISC\n'* ]] || {
  printf 'the copyright names no ISC license\n' >&2
  exit 1
}
if [[ $(LC_ALL=C readelf -l "$prefix/bin/utter") == *INTERP* ]]; then
  [[ $copyright != *musl* && $copyright != *MIT* ]] || {
    printf 'the copyright of a dynamic binary names musl\n' >&2
    exit 1
  }
elif [[ $copyright != *' (musl, linked into usr/bin/utter)'$'\nLicense: ISC and MIT\n'* ||
  $copyright != *$'\nLicense: MIT\n'* ]]; then
  printf 'the copyright of the static binary does not cover musl\n' >&2
  exit 1
fi
printf 'install: the binary, its manual page, copyright and changelog, and it runs\n'
