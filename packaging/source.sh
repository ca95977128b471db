#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Makes utter-VERSION.tar.gz in DIR (by default build/dist): the last
# commit's tree, or an unpacked tarball's tree again, dated as the packages
# are, so that every run of one commit gives the same bytes.
#   packaging/source.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/dist}
source tests/lib.sh

time=${SOURCE_DATE_EPOCH:-$(sh packaging/commit-time.sh)}
source=utter-$(sed -n 's/^project(utter VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
copy_tree "$stage/$source"
rm -rf "$stage/$source/.git"
mkdir -p "$dir"
SOURCE_DATE_EPOCH=$time bash packaging/tarball.sh "$dir/$source.tar.gz" "$stage" "$source"
printf '%s\n' "$dir/$source.tar.gz"
