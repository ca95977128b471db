#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds, tests and installs utter as a distribution does, by the commands
# of PACKAGING.md, in a copy of the tree: against the system's C library, with Debian's flags
# for every hardening it has (dpkg-buildflags, CPPFLAGS folded into
# CXXFLAGS as debhelper does), the tests run by ctest and the install staged
# under DESTDIR. The binary must keep each protection those flags ask for.
#   tests/distribution.sh
# Needs dpkg-dev and what the test workflow needs.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/tree.sh
copy_tree "$work/utter"

eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
commands=$(bash tests/commands.sh PACKAGING.md distribution)
(cd "$work/utter" && bash -euo pipefail -c "$commands") >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  exit 1
}
staged=$work/utter/staged
bash tests/install.sh --installed "$staged/usr" >/dev/null
bash tests/hardening.sh "$staged/usr/bin/utter" pie relro now stack-protector
printf 'distribution: built with its flags, %s, installed under DESTDIR\n' \
  "$(grep -o '[0-9]*% tests passed.*' "$work/log")"
