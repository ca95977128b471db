#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Packages a build and checks what could be wrong with the release: a
# dependency, a file missing, extra or with the wrong mode, checksums that do
# not match or miss an artifact, a binary that is dynamic, for another
# machine than its package's name says or that does not run, a package
# whose architecture is not the one its name says, Debian packages
# of one binary for several architectures that differ in more than that
# name, and anything lintian or rpmlint finds.
#   tests/package.sh BUILD_DIR
# UTTER_BINARY, when set, is a binary of another build, such as one for
# another architecture, and that build is packaged instead; UTTER_RUN_UNDER,
# when set, runs the packaged binaries, as qemu does.
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
build=$1
[[ -n ${UTTER_BINARY:-} ]] && build=$(dirname "$UTTER_BINARY")
kind=fixed
grep -q '^UTTER_PIE:BOOL=ON$' "$build/CMakeCache.txt" && kind=pie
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

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack" 2>&1 ||
  fail "cpack: $(cat "$work/cpack")"
debs=("$work"/*.deb)
rpms=("$work"/*.rpm)
tarballs=("$work"/*.tar.gz)
deb=${debs[0]}
rpm=${rpms[0]}
tarball=${tarballs[0]}
[[ -f $deb && -f $rpm && -f $tarball ]] || fail "no .deb, .rpm and tarball in $(ls "$work")"
(cd "$work" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
same "SHA256SUMS covers" "$(awk '{ print $2 }' "$work/SHA256SUMS" | sort)" \
  "$(printf '%s\n' "${debs[@]##*/}" "${rpm##*/}" "${tarball##*/}" | sort)"

for other in "${debs[@]:1}"; do
  same "$other, beside $deb" "$(dpkg-deb -f "$other" | grep -v '^Architecture:')" \
    "$(dpkg-deb -f "$deb" | grep -v '^Architecture:')"
  cmp -s <(dpkg-deb --fsys-tarfile "$other") <(dpkg-deb --fsys-tarfile "$deb") ||
    fail "$other holds other files than $deb"
done
same "dependencies" "$(dpkg-deb -f "$deb" Depends Pre-Depends Recommends)" ""
same "dependencies of the RPM" "$(rpm -qp --requires "$rpm" | grep -v '^rpmlib(' || true)" ""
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
same "files in the RPM" \
  "$(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm")" "\
-rwxr-xr-x root/root /usr/bin/utter
drwxr-xr-x root/root /usr/share/doc/utter
-rw-r--r-- root/root /usr/share/doc/utter/changelog.gz
-rw-r--r-- root/root /usr/share/doc/utter/copyright
-rw-r--r-- root/root /usr/share/man/man1/utter.1.gz"
top=$(basename "$tarball" .tar.gz)
same "files in the tarball" "$(tar -tvzf "$tarball" | awk '{ print $1, $2, $6 }')" "\
drwxr-xr-x 0/0 $top/
-rw-r--r-- 0/0 $top/LICENSE
-rw-r--r-- 0/0 $top/README.md
-rwxr-xr-x 0/0 $top/utter
-rw-r--r-- 0/0 $top/utter.1"

# Each package's own architecture, which its package manager checks, and
# each binary, are checked against the architecture that its file's name
# gives: utter_VERSION_ARCH.deb, utter-VERSION-RELEASE.ARCH.rpm and
# utter-VERSION-ARCH-linux-musl.tar.gz.
check() { # binary architecture
  bash "$tests/elf.sh" "$1" "$2" "$kind" >/dev/null
  same "what $1 writes" "$("${runner[@]}" "$1" -e 'packaged\tand' running)" \
    "$(printf 'packaged\t and running')"
}
mkdir "$work/rpm"
for each in "${debs[@]}"; do
  deb_arch=${each##*_}
  deb_arch=${deb_arch%.deb}
  mkdir "$work/deb-$deb_arch"
  same "the architecture that ${each##*/} names" "$(dpkg-deb -f "$each" Architecture)" "$deb_arch"
  dpkg-deb -x "$each" "$work/deb-$deb_arch"
  check "$work/deb-$deb_arch/usr/bin/utter" "$deb_arch"
done
rpm2cpio "$rpm" | (cd "$work/rpm" && cpio -idm --quiet)
tar -xzf "$tarball" -C "$work"
rpm_arch=${rpm%.rpm}
same "the architecture that ${rpm##*/} names" "$(rpm -qp --qf '%{ARCH}' "$rpm")" "${rpm_arch##*.}"
check "$work/rpm/usr/bin/utter" "${rpm_arch##*.}"
top_arch=${top%-linux-musl}
check "$work/$top/utter" "${top_arch#utter-*-}"

for each in "${debs[@]}"; do
  lintian --info --pedantic --fail-on error,warning,info,pedantic "$each" 2>/dev/null ||
    fail "lintian: $(lintian --info --pedantic "$each" 2>&1)"
done
# rpmlint 2.4 never finds utter.1.gz and needs a filter for it; a later
# one finds the page, and calls the filter unused.
rpmlint --strict --rpmlintrc "$build/rpmlintrc" "$rpm" >"$work/rpmlint" 2>&1 || {
  grep -v 'no-manual-page-for-binary utter' "$build/rpmlintrc" >"$work/rpmlintrc"
  rpmlint --strict --rpmlintrc "$work/rpmlintrc" "$rpm" >"$work/rpmlint" 2>&1
} || fail "rpmlint: $(cat "$work/rpmlint")"
printf 'package: %s, %s and %s, lintian and rpmlint clean\n' "${debs[*]##*/}" "${rpm##*/}" \
  "${tarball##*/}"
