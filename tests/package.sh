#!/usr/bin/env bash
# Builds the Debian package of a build and checks its control fields, its
# files and the binary inside it.
#   tests/package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
deb=$work/utter_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || { printf 'no %s\n' "$deb" >&2; exit 1; }

check() { # what got expected
  if [[ $2 != "$3" ]]; then
    printf '%s: got "%s", expected "%s"\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}
check Package "$(dpkg-deb -f "$deb" Package)" utter
check Version "$(dpkg-deb -f "$deb" Version)" "$version"
check Architecture "$(dpkg-deb -f "$deb" Architecture)" "$(dpkg --print-architecture)"
check Section "$(dpkg-deb -f "$deb" Section)" utils
check Depends "$(dpkg-deb -f "$deb" Depends)" ""
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer == *'<'*'@'*'>' ]] || check Maintainer "$maintainer" "a name and <address>"
description=$(dpkg-deb -f "$deb" Description)
check "Description's first line" "${description%%$'\n'*}" "write words to standard output"
(($(wc -l <<<"$description") > 1)) || check Description "$description" "more than one line"

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
check files "$files" "$(printf '%s\n' ./usr/bin/utter ./usr/share/man/man1/utter.1)"

dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/utter" -n packaged >"$work/out"
printf 'packaged' | cmp - "$work/out"
printf 'package: %s\n' "${deb##*/}"
