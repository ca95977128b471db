#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Packages a build and checks its release: its version, dates, files,
# modes, checksums and dependencies; each binary by tests/elf.sh, for the
# architecture its package names, and run; the licenses and musl's notice;
# the tarball's README, which installs it, and the table of releases; and
# lintian and rpmlint.
#   tests/package.sh BUILD_DIR
# UTTER_BINARY, when set, is a binary of another build, which is packaged
# instead; UTTER_RUN_UNDER runs the binaries, as qemu does, and when unset,
# a static binary of another machine runs as on its oldest processor.
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
build=$1
[[ -n ${UTTER_BINARY:-} ]] && build=$(dirname "$UTTER_BINARY")
kind=fixed
grep -q '^UTTER_PIE:BOOL=ON$' "$build/CMakeCache.txt" && kind=pie
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
read -ra runner <<<"${UTTER_RUN_UNDER:-}"

source "$tests/lib.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack" 2>&1 ||
  fail "cpack: $(cat "$work/cpack")"
listed=$(artifacts "$work")
mapfile -t debs < <(grep '\.deb$' <<<"$listed" | sed "s|^|$work/|")
deb=${debs[0]}
rpm=$work/$(grep '\.rpm$' <<<"$listed")
tarball=$work/$(grep '\.tar\.gz$' <<<"$listed")

mkdir "$work/rpm"
rpm2cpio "$rpm" | (cd "$work/rpm" && cpio -idm --quiet)
dpkg-deb -x "$deb" "$work/deb"
doc=$work/deb/usr/share/doc/utter
tar -xzf "$tarball" -C "$work"
top=$(basename "$tarball" .tar.gz)
top_arch=${top%-linux-*}
top_arch=${top_arch#utter-*-}
musl=yes
grep -q '^UTTER_MUSL:BOOL=OFF$' "$build/CMakeCache.txt" && musl=
# A 32-bit system's kernel may name a 64-bit machine: its dpkg names its own.
if [[ -z ${UTTER_RUN_UNDER+set} && -n $musl &&
  $(dpkg-deb -f "$deb" Architecture) != "$(dpkg --print-architecture)" ]]; then
  read -ra runner < <(cmake -P "$tests/../cmake/targets.cmake" "$top_arch" run_oldest)
fi

# Every package and the tarball carry one manual page, and the packages one
# changelog, made at configure time for the version that project() gives.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
page=$work/$top/utter.1
diff -r -x bin -x licenses -x lintian "$work/deb/usr" "$work/rpm/usr" >&2 ||
  fail "${rpm##*/} holds other files than ${deb##*/}: the lines above"
cmp -s <(gzip -dc "$work/deb/usr/share/man/man1/utter.1.gz") "$page" ||
  fail "the manual page of ${deb##*/} is not the tarball's"
same "the version that the manual page names" "$(sed -n 's/^\.Os //p' "$page")" "utter $version"
same "the versions of ${deb##*/} and ${rpm##*/}" \
  "$(dpkg-deb -f "$deb" Version && rpm -qp --qf '%{VERSION}\n' "$rpm")" "$version
$version"
! grep -v "^utter[-_]${version//./\\.}[-_]" <<<"$listed" >&2 ||
  fail "the artifacts above are not named for $version"
newest=$(gzip -dc "$doc/changelog.gz" | head -n 1)
[[ $newest == "utter ($version) "* ]] || fail "the changelog's newest entry is not of $version: $newest"
# Every member of every package, the manual page and the changelog are dated
# by SOURCE_DATE_EPOCH or the last commit, of which a tree without git has none.
time=${SOURCE_DATE_EPOCH:-$(git -C "$tests/.." log -1 --format=%ct 2>/dev/null || true)}
if [[ -n $time ]]; then
  dated=$(TZ=UTC date -d "@$time" '+%Y-%m-%d %H:%M:%S')
  dates() { TZ=UTC tar -tv --full-time | awk '{ print $4, $5 }' | sort -u; }
  same "the dates in ${deb##*/}" "$(dpkg-deb --fsys-tarfile "$deb" | dates)" "$dated"
  same "the dates in ${deb##*/}'s control" "$(dpkg-deb --ctrl-tarfile "$deb" | dates)" "$dated"
  same "the dates in ${tarball##*/}" "$(gzip -dc "$tarball" | dates)" "$dated"
  same "the dates in ${rpm##*/}" \
    "$(rpm -qp --qf '%{BUILDTIME}\n[%{FILEMTIMES}\n]' "$rpm" | sort -u)" "$time"
  same "the manual page's date" "$(sed -n 's/^\.Dd //p' "$page")" \
    "$(LC_ALL=C date -u -d "@$time" '+%B %-d, %Y')"
  same "the date of the changelog's newest entry" \
    "$(gzip -dc "$doc/changelog.gz" | sed -n '/^ -- /{s/.*  //p;q;}')" "$(LC_ALL=C date -u -R -d "@$time")"
fi
# The licenses and the tarball's README, naming musl only in a static build.
licenses=/usr/share/licenses/utter
same "the RPM's license" "$(rpm -qp --qf '%{LICENSE}' "$rpm")" "ISC${musl:+ AND MIT}"
same "the RPM's license files" "$(rpm -qp --licensefiles "$rpm")" \
  "${musl:+$licenses/COPYRIGHT.musl
}$licenses/LICENSE"
same "the RPM's files in $licenses" "$(rpm -qpl "$rpm" | grep "^$licenses/")" \
  "$(rpm -qp --licensefiles "$rpm")"
# A directory that the system has, as Fedora's filesystem package owns
# /usr/share/licenses, is not the package's to own and take away.
same "the RPM's directories" \
  "$(rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\n]' "$rpm" | sed -n 's/^d[^ ]* //p')" "\
/usr/share/doc/utter
$licenses"
same "the RPM's group" "$(rpm -qp --qf '%{GROUP}' "$rpm")" Applications/Text
same "files in the tarball" "$(tar -tvzf "$tarball" | awk '{ print $1, $2, $6 }')" "\
drwxr-xr-x 0/0 $top/
${musl:+-rw-r--r-- 0/0 $top/COPYRIGHT.musl
}-rw-r--r-- 0/0 $top/LICENSE
-rw-r--r-- 0/0 $top/README.md
-rwxr-xr-x 0/0 $top/utter
-rw-r--r-- 0/0 $top/utter.1"
cmp -s "$work/$top/LICENSE" "$tests/../LICENSE" || fail "the tarball's LICENSE is not utter's"
for file in LICENSE ${musl:+COPYRIGHT.musl}; do
  cmp -s "$work/rpm$licenses/$file" "$work/$top/$file" || fail "the RPM's $file is not the tarball's"
done
# The tarball's README is its own: it says first what its binary is, and its
# commands install the binary and the manual page.
readme=$work/$top/README.md
if ! grep -q "^utter $version writes" "$readme" ||
  ! grep -qF "\`utter-$version.tar.gz\`" "$readme"; then
  fail "the tarball's README does not name utter $version and its source"
fi
if [[ -n $musl ]]; then
  same "the first line of the tarball's README" "$(head -n 1 "$readme")" \
    "This build of utter is for $top_arch, linked statically against musl."
  grep -q COPYRIGHT.musl "$readme" || fail "the tarball's README does not name COPYRIGHT.musl"
  # utter's README says in its table of releases what this one says it runs on.
  words=$(tr -s '[:space:]' ' ' <"$readme" | sed -n 's/.* It runs on \([^.]*\)\..*/\1/p')
  row=$(grep -F "| \`$top_arch\` |" "$tests/../README.md" || true)
  [[ -n $words ]] || fail "the tarball's README does not say what the binary runs on"
  [[ -z $row || $row == "| \`$top_arch\` | $words |"* ]] ||
    fail "the README's table of releases says not that $top_arch runs on $words: $row"
  # Its rows are those of the released machines, in the table's order.
  # shellcheck disable=SC2016 # the backquotes are the README's
  rows=$(grep '^| `[^`]*` |.*`utter_' "$tests/../README.md" | cut -d '`' -f 2 | paste -sd ' ')
  [[ $rows == "$(released | paste -sd ' ')" ]] ||
    fail "the README's table of releases has rows of $rows, not of $(released | paste -sd ' ')"
else
  first=$(head -n 1 "$readme")
  [[ $first == "This build of utter is for $top_arch-"*", linked dynamically "* ]] ||
    fail "the tarball's README does not say first that its binary is dynamic: $first"
  ! grep -q musl "$readme" || fail "the tarball's README of a dynamic binary names musl"
fi
# shellcheck disable=SC2016 # $1 is for the shell that runs the commands
commands=$(sed -n 's|^    \(install .*\)/usr/local/|\1"$1"/|p' "$readme")
[[ -n $commands ]] || fail "the tarball's README has no command that installs utter"
mkdir -p "$work/local/bin"
(cd "$work/$top" && bash -euc "$commands" install "$work/local") ||
  fail "the tarball's README does not install utter: $commands"
smoke "${runner[@]}" "$work/local/bin/utter"
same "the modes that the tarball's README installs" \
  "$(stat -c '%A %n' "$work/local/bin/utter" "$work/local/share/man/man1/utter.1")" \
  "-rwxr-xr-x $work/local/bin/utter
-rw-r--r-- $work/local/share/man/man1/utter.1"
cmp -s "$work/local/share/man/man1/utter.1" "$work/$top/utter.1" ||
  fail "the tarball's README does not install the manual page"
if [[ -z $musl ]]; then
  printf 'package: the licenses of %s and %s, and the README of %s\n' "${debs[*]##*/}" \
    "${rpm##*/}" "${tarball##*/}"
  exit 0
fi
# musl's notice is the Debian copyright's, in the tarball and the RPM alike.
holders=$(sed -n 's/^ \(.*\) (musl, linked into usr\/bin\/utter)$/\1/p' "$doc/copyright")
mit=$(sed -n '/^License: MIT$/,/^$/s/^ //p' "$doc/copyright" | sed 's/^\.$//')
[[ -n $holders && -n $mit ]] || fail "the Debian copyright has no copyright and license of musl"
# The notice is the system's musl package's own, however its lines are wrapped.
words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
for own in /usr/share/doc/musl/copyright /usr/share/doc/musl-dev/copyright; do
  [[ -f $own ]] || continue
  same "musl's MIT license, as the copyright gives it" "$(words <<<"$mit")" \
    "$(sed -n '/^License: MIT$/,/^$/s/^ //p' "$own" | sed 's/^\.$//' | words)"
  [[ $holders == "$(sed -n '/^Files: \*$/{n;s/^Copyright: \([^<]*[^< ]\).*/\1/p;}' "$own")"* ]] ||
    fail "the copyright's holders of musl, $holders, are not those of $own"
  break
done
same "the tarball's COPYRIGHT.musl" "$(cat "$work/$top/COPYRIGHT.musl")" "\
utter is linked statically against musl, the C library, which is under
this license:

Copyright (c) $holders

$mit"
for other in "${debs[@]:1}"; do
  same "$other, beside $deb" "$(dpkg-deb -f "$other" | grep -v '^Architecture:')" \
    "$(dpkg-deb -f "$deb" | grep -v '^Architecture:')"
  cmp -s <(dpkg-deb --fsys-tarfile "$other") <(dpkg-deb --fsys-tarfile "$deb") ||
    fail "$other holds other files than $deb"
done
same "dependencies" "$(dpkg-deb -f "$deb" Depends Pre-Depends Recommends)" ""
same "the section and priority" "$(dpkg-deb -f "$deb" Section Priority)" $'Section: utils\nPriority: optional'
same "dependencies of the RPM" "$(rpm -qp --requires "$rpm" | grep -v '^rpmlib(' || true)" ""
# The files of installed_files KIND under ROOT, as a package lists them:
# each after those directories above it that DIRS matches, which it owns.
listed() { # kind root owner slash dirs
  installed_files "$1" | awk -v root="$2" -v owner="$3" -v slash="$4" -v dirs="$5" '{
    n = split(root "/" $2, names, "/")
    path = names[1]
    for (i = 2; i <= n; i++) {
      if (!(path in seen) && path ~ dirs) print "drwxr-xr-x" owner path slash
      seen[path]
      path = path "/" names[i]
    }
    print $1 owner path
  }'
}
same "files in the package" "$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }')" \
  "$(listed deb ./usr ' ' / /)"
same "files in the RPM" \
  "$(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm")" \
  "$(listed rpm /usr ' root/root ' '' '/utter$')"

# Each package's architecture, which its package manager checks, and each
# binary are held to the one that its file's name gives.
check() { # binary architecture
  bash "$tests/elf.sh" "$1" "$2" "$kind" >/dev/null
  smoke "${runner[@]}" "$1"
}
for each in "${debs[@]}"; do
  deb_arch=${each##*_}
  deb_arch=${deb_arch%.deb}
  same "the architecture that ${each##*/} names" "$(dpkg-deb -f "$each" Architecture)" "$deb_arch"
  dpkg-deb -x "$each" "$work/deb-$deb_arch"
  check "$work/deb-$deb_arch/usr/bin/utter" "$deb_arch"
done
rpm_arch=${rpm%.rpm}
same "the architecture that ${rpm##*/} names" "$(rpm -qp --qf '%{ARCH}' "$rpm")" "${rpm_arch##*.}"
check "$work/rpm/usr/bin/utter" "${rpm_arch##*.}"
check "$work/$top/utter" "$top_arch"
# The medium code model puts the output buffer in the large data, past the
# C library's own, so that a short line shares their page; Debian 11's
# compiler, which cannot package, keeps it among the rest.
if [[ -n $musl && $(cmake -P "$tests/../cmake/targets.cmake" "$top_arch" flags) == *-mcmodel=medium* &&
  ! $(LC_ALL=C readelf -SW "$work/$top/utter") =~ \ \.lbss\ +NOBITS[^$'\n']*\ 010001\  ]]; then
  fail "the $top_arch binary keeps its output buffer among the C library's data, not in .lbss"
fi

bash "$tests/lintian.sh" "${debs[@]}" >/dev/null
# rpmlint 2.4 never finds utter.1.gz and needs a filter for it; a later
# one finds the page, and calls the filter unused.
rpmlint --strict --rpmlintrc "$build/rpmlintrc" "$rpm" >"$work/rpmlint" 2>&1 || {
  grep -v 'no-manual-page-for-binary utter' "$build/rpmlintrc" >"$work/rpmlintrc"
  rpmlint --strict --rpmlintrc "$work/rpmlintrc" "$rpm" >"$work/rpmlint" 2>&1
} || fail "rpmlint: $(cat "$work/rpmlint")"
printf 'package: %s, %s and %s, lintian and rpmlint clean\n' "${debs[*]##*/}" "${rpm##*/}" \
  "${tarball##*/}"
