#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Packages a build and checks what could be wrong with the release: a
# dependency, a file missing, extra or with the wrong mode, checksums that do
# not match, a binary that does not run, and anything lintian finds.
#   tests/package.sh BUILD_DIR
# UTTER_RUN_UNDER, when set, runs the packaged binaries, as qemu does for
# another architecture.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -ra runner <<<"${UTTER_RUN_UNDER:-}"

fail() {
  printf 'package: %s\n' "$1" >&2
  exit 1
}
same() { # what got expected
  [[ $2 == "$3" ]] || fail "$(printf '%s:\n%s\nexpected:\n%s' "$1" "$2" "$3")"
}

cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
debs=("$work"/*.deb)
tarballs=("$work"/*.tar.gz)
deb=${debs[0]}
tarball=${tarballs[0]}
[[ -f $deb && -f $tarball ]] || fail "no .deb and tarball in $(ls "$work")"
(cd "$work" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
same "SHA256SUMS covers" "$(awk '{ print $2 }' "$work/SHA256SUMS" | sort)" \
  "$(printf '%s\n' "${deb##*/}" "${tarball##*/}" | sort)"

same "dependencies" "$(dpkg-deb -f "$deb" Depends Pre-Depends Recommends)" ""
same "files in the package" "$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }')" "\
drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
-rwxr-xr-x ./usr/bin/utter
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x ./usr/share/doc/utter/
-rw-r--r-- ./usr/share/doc/utter/changelog.gz
-rw-r--r-- ./usr/share/doc/utter/copyright
drwxr-xr-x ./usr/share/lintian/
drwxr-xr-x ./usr/share/lintian/overrides/
-rw-r--r-- ./usr/share/lintian/overrides/utter
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
-rw-r--r-- ./usr/share/man/man1/utter.1.gz"
top=$(basename "$tarball" .tar.gz)
same "files in the tarball" "$(tar -tvzf "$tarball" | awk '{ print $1, $2, $6 }')" "\
drwxr-xr-x 0/0 $top/
-rw-r--r-- 0/0 $top/LICENSE
-rw-r--r-- 0/0 $top/README.md
-rwxr-xr-x 0/0 $top/utter
-rw-r--r-- 0/0 $top/utter.1"

dpkg-deb -x "$deb" "$work/root"
tar -xzf "$tarball" -C "$work"
for binary in "$work/root/usr/bin/utter" "$work/$top/utter"; do
  same "what $binary writes" "$("${runner[@]}" "$binary" -e 'packaged\tand' running)" \
    "$(printf 'packaged\t and running')"
done

lintian --info --pedantic --fail-on error,warning,info,pedantic "$deb" 2>/dev/null ||
  fail "lintian: $(lintian --info --pedantic "$deb" 2>&1)"
printf 'package: %s and %s, lintian clean\n' "${deb##*/}" "${tarball##*/}"
