#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs a build into a fresh prefix, or takes PREFIX where it was
# installed already, and checks and runs what was installed.
#   tests/install.sh BUILD_DIR
#   tests/install.sh --installed PREFIX
set -euo pipefail
source "$(dirname "$0")/lib.sh"
if [[ $1 == --installed ]]; then
  prefix=$2
else
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$1" --prefix "$prefix" >/dev/null
fi
same "installed files" "$(cd "$prefix" && find . -type f -printf '%M %P\n' | LC_ALL=C sort -k 2)" \
  "$(installed_files install)"
smoke "$prefix/bin/utter"
# musl's copyright goes with the static binary, which carries its code, and
# only with it. readelf is read whole, as a grep could kill it by SIGPIPE.
copyright=$(cat "$prefix/share/doc/utter/copyright")
[[ $copyright == *$'\nLicense: ISC\n'* ]] || fail "the copyright names no ISC license"
if [[ $(LC_ALL=C readelf -l "$prefix/bin/utter") == *INTERP* ]]; then
  [[ $copyright != *musl* && $copyright != *MIT* ]] ||
    fail "the copyright of a dynamic binary names musl"
elif [[ $copyright != *' (musl, linked into usr/bin/utter)'$'\nLicense: ISC and MIT\n'* ||
  $copyright != *$'\nLicense: MIT\n'* ]]; then
  fail "the copyright of the static binary does not cover musl"
fi
printf 'install: the binary, its manual page, copyright and changelog, and it runs\n'
