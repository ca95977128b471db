#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds, tests and installs utter as a distribution does, and as the
# README tells one to: against the system's C library, with Debian's flags
# for every hardening it has (dpkg-buildflags, CPPFLAGS folded into
# CXXFLAGS as debhelper does), the tests run by ctest and the install staged
# under DESTDIR. The binary must keep each protection those flags ask for.
#   tests/distribution.sh
# Needs dpkg-dev and what the test workflow needs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/distribution
staged=$PWD/build/distribution-staged
rm -rf "$build" "$staged"

eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
cmake -S . -B "$build" -DUTTER_MUSL=OFF -DUTTER_TESTS=ON -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr >"$build.log" 2>&1
cmake --build "$build" >>"$build.log" 2>&1 || {
  cat "$build.log" >&2
  exit 1
}
ctest --test-dir "$build" -j 4 --output-on-failure >"$build.test" 2>&1 || {
  cat "$build.test" >&2
  exit 1
}
DESTDIR=$staged cmake --install "$build" >/dev/null
bash tests/install.sh --installed "$staged/usr" >/dev/null
bash tests/hardening.sh "$staged/usr/bin/utter" pie relro now stack-protector
printf 'distribution: built with its flags, %s, installed under DESTDIR\n' \
  "$(grep -o '[0-9]*% tests passed.*' "$build.test")"
