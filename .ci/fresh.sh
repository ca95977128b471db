#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Run as root in a fresh Debian root that has only ca-certificates: the
# README's two blocks, install-debian and test, must build and install
# utter and pass the tests there, with no foreign architecture and under
# 800 MB of installed packages between them.
#   .ci/fresh.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

fail() {
  printf 'fresh: %s\n' "$1" >&2
  exit 1
}
installed_kib() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Installed-Size}\n' |
    awk '$1 == "ii" { kib += $2 } END { print kib + 0 }'
}

before=$(installed_kib)
bash tests/commands.sh --run README.md install-debian
# The release of the README's table: a Debian package, an RPM and a tarball.
made=$(awk '{ print $2 }' build/release/SHA256SUMS)
for kind in '\.deb' '\.rpm' '-linux-musl\.tar\.gz'; do
  grep -qe "$kind\$" <<<"$made" || fail "the README's release made no ${kind//\\/}: $made"
done
[[ $(command -v utter) == /usr/bin/utter ]] || fail "utter on PATH is $(command -v utter)"
[[ $(utter -e 'a\tb') == $'a\t b' ]] || fail "the installed utter writes $(utter -e 'a\tb')"
bash tests/commands.sh --run README.md test
added=$((($(installed_kib) - before) / 1024))
foreign=$(dpkg --print-foreign-architectures)
[[ -z $foreign ]] || fail "the README's blocks added the architectures $foreign"
((added < 800)) || fail "the README's blocks installed $added MiB of packages"
printf 'fresh: the README built, installed and tested utter, with %d MiB of packages\n' "$added"
