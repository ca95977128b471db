#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Run as root in a fresh Debian root with only ca-certificates: the
# README's blocks install-debian and test must build and install utter and
# pass every test of the test preset, with no foreign architecture and
# under 800 MB of packages, as dpkg counts them, between them.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
export DEBIAN_FRONTEND=noninteractive

installed_kib() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' |
    awk '$1 == "ii" { kib += $2 } END { print kib + 0 }'
}

before=$(installed_kib)
bash tests/commands.sh --run README.md install-debian
artifacts build/release >/dev/null
[[ $(command -v utter) == /usr/bin/utter ]] || fail "utter on PATH is $(command -v utter)"
smoke utter
[[ $(readelf -l /usr/bin/utter) != *INTERP* ]] || fail "the installed utter needs a loader"
[[ $(man -w utter) == /usr/share/man/man1/utter.1.gz ]] || fail "man utter finds $(man -w utter)"
bash tests/commands.sh --run README.md test 2>&1 | tee build/test-block.log
listed=$(ctest --preset test -N | grep -c '^ *Test *#') || fail "the test preset lists no test"
grep -qx "100% tests passed, 0 tests failed out of $listed" build/test-block.log ||
  fail "the test block did not run and pass all $listed tests it lists"
added=$((($(installed_kib) - before) / 1024))
foreign=$(dpkg --print-foreign-architectures)
[[ -z $foreign ]] || fail "the README's blocks added the architectures $foreign"
((added < 800)) || fail "the README's blocks installed $added MiB of packages"
printf 'fresh: the README built, installed and ran all %d tests of utter, with %d MiB of packages\n' \
  "$listed" "$added"
