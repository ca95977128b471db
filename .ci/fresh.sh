#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Run as root in a fresh Debian root that has only ca-certificates: the
# README's two blocks, install-debian and test, must build and install
# utter as the README says, each download checked by its SHA256SUMS, and
# run and pass every test of the test preset, with no foreign architecture
# and under 800 MB of installed packages, as dpkg counts them, between them.
#   .ci/fresh.sh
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
# The release of the README's table: a Debian package, an RPM and a tarball,
# each of which its SHA256SUMS checks, alone in a directory as a download.
made=$(awk '{ print $2 }' build/release/SHA256SUMS)
download=$(mktemp -d)
for kind in '\.deb' '\.rpm' '-linux-musl\.tar\.gz'; do
  file=$(grep -e "$kind\$" <<<"$made") || fail "the README's release made no ${kind//\\/}: $made"
  cp "build/release/$file" build/release/SHA256SUMS "$download/"
  (cd "$download" && sha256sum -c --ignore-missing SHA256SUMS) >"$download/said" ||
    fail "sha256sum -c --ignore-missing: $(cat "$download/said")"
  [[ $(cat "$download/said") == "$file: OK" ]] || fail "sha256sum said $(cat "$download/said")"
  rm "$download/$file"
done
# Installed: utter on PATH, needing no library, and its manual page.
[[ $(command -v utter) == /usr/bin/utter ]] || fail "utter on PATH is $(command -v utter)"
smoke utter
! readelf -l /usr/bin/utter | grep -q INTERP || fail "the installed utter needs a loader"
[[ $(man -w utter) == /usr/share/man/man1/utter.1.gz ]] || fail "man utter finds $(man -w utter)"
# The tests, all of them, and each passed.
bash tests/commands.sh --run README.md test 2>&1 | tee build/test-block.log
listed=$(all_passed test build/test-block.log)
added=$((($(installed_kib) - before) / 1024))
foreign=$(dpkg --print-foreign-architectures)
[[ -z $foreign ]] || fail "the README's blocks added the architectures $foreign"
((added < 800)) || fail "the README's blocks installed $added MiB of packages"
printf 'fresh: the README built, installed and ran all %d tests of utter, with %d MiB of packages\n' \
  "$listed" "$added"
