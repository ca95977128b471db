#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds, tests and installs utter by PACKAGING.md's distribution block in a
# copy of the tree, with Debian's flags for all hardening, CPPFLAGS folded into
# CXXFLAGS as debhelper does: the binary keeps each protection they ask for,
# its packages depend on the C library and are lintian clean, and its tarball
# is named for that library. Needs dpkg-dev and what the test workflow needs.
#   tests/distribution.sh
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tests/lib.sh
copy_tree "$work/utter"

eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
# shellcheck disable=SC2153 # CPPFLAGS is one that dpkg-buildflags exports
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
bash tests/commands.sh --run PACKAGING.md distribution "$work/utter" >"$work/log" 2>&1 ||
  fail "the commands of PACKAGING.md failed: $(cat "$work/log")"
staged=$work/utter/build/staged
bash tests/install.sh --installed "$staged/usr" >/dev/null
bash tests/hardening.sh "$staged/usr/bin/utter" pie relro now stack-protector
build=$work/utter/build/distribution
(cd "$build" && cpack) >>"$work/log" 2>&1 || fail "cpack failed: $(cat "$work/log")"
depends=$(dpkg-deb -f "$build"/utter_*.deb Depends)
[[ $depends == *libc* ]] || fail "the .deb depends on ${depends:-nothing}, not the C library"
bash tests/lintian.sh "$build"/utter_*.deb >/dev/null
if command -v rpm >/dev/null; then
  requires=$(rpm -qp --requires "$build"/utter-*.rpm)
  [[ $requires == *libc.so* ]] || fail "the RPM requires $requires, not the C library"
fi
library=$(c++ -dumpmachine | sed 's/.*-linux-\{0,1\}//')
tarballs=("$build"/utter-*-linux-"${library:-gnu}".tar.gz)
[[ -f ${tarballs[0]} ]] ||
  fail "no tarball named for the C library: $(cd "$build" && ls -- *.tar.gz)"
readme=$(tar -xOzf "${tarballs[0]}" --wildcards '*/README.md')
[[ $readme == "This build of utter is for $(c++ -dumpmachine), linked dynamically "* ]] ||
  fail "the tarball's README does not say first what its binary is: ${readme%%$'\n'*}"
printf 'distribution: built with its flags, %s, installed under DESTDIR, packaged with its C library\n' \
  "$(grep -o '[0-9]*% tests passed.*' "$work/log")"
