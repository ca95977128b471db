#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Installs a release as its users would, each .deb by dpkg and each RPM by
# rpm, with a database of its own, on a minimal Debian system: utter must
# run from PATH, its files be where the package manager says, and removing
# it must leave the system as it was. The systems, by make_root, are kept
# in build/systems/ARCH-SUITE; remove one to make it anew.
#   .ci/system.sh         makes every system
#   .ci/system.sh DIST    checks every package in DIST, as gather.sh left it
# A system that the kernel cannot run, even by qemu, is skipped with its
# packages, and the check ends with 77. Needs root, mmdebstrap and
# qemu-user-static, its interpreters registered (.ci/binfmt.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh

# Inside a system: every path but those that change as it runs or that the
# package managers keep of themselves.
files() {
  find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /tmp \
    -o -path /var/log -o -path /var/cache -o -path '/var/lib/dpkg/*-old' \) -prune -o -print |
    LC_ALL=C sort
}

check_installed() { # listed: what the package manager lists, inside a system with it
  [[ $(command -v utter) == /usr/bin/utter ]] || fail "utter on PATH is $(command -v utter)"
  smoke utter
  local mode path
  while read -r mode path; do
    grep -qx "/usr/$path" <<<"$1" || fail "the package manager lists no /usr/$path"
    [[ $(stat -c %A "/usr/$path") == "$mode" ]] || fail "/usr/$path is not there as $mode"
  done < <(installed_files "$how")
}

if [[ ${1:-} == --inside ]]; then
  how=$2
  package=$3
  # An RPM meets /usr/share/licenses, which Fedora's filesystem package owns,
  # and must leave it there.
  licenses=
  if [[ $how == rpm && ! -e /usr/share/licenses ]]; then
    mkdir /usr/share/licenses
    licenses=made
  fi
  files >/tmp/before
  case $how in
    deb)
      dpkg -i "$package" >/tmp/manager 2>&1 || fail "dpkg -i: $(cat /tmp/manager)"
      check_installed "$(dpkg -L utter)"
      dpkg --purge utter >/tmp/manager 2>&1 || fail "dpkg --purge: $(cat /tmp/manager)"
      ;;
    rpm)
      mkdir -p /etc/rpm
      printf '%s-unknown-linux\n' "$4" >/etc/rpm/platform
      database=(--dbpath /tmp/rpm)
      rm -rf /tmp/rpm
      # Debian's rpm warns on every install that dpkg owns the system.
      rpm "${database[@]}" -i "$package" >/tmp/manager 2>&1 || fail "rpm -i: $(cat /tmp/manager)"
      check_installed "$(rpm "${database[@]}" -ql utter)"
      rpm "${database[@]}" -e utter >/tmp/manager 2>&1 || fail "rpm -e: $(cat /tmp/manager)"
      rm -r /etc/rpm
      ;;
  esac
  files >/tmp/after
  left=$(diff /tmp/before /tmp/after) || fail "left behind: $left"
  [[ -z $licenses ]] || rmdir /usr/share/licenses
  exit 0
fi

alone .ci/system.sh "$@"
# A system for each Debian architecture, of the suite of the first row that
# names it, run on the oldest processor of the machine built for it. An RPM
# goes, as each RPM platform of its row, on the system of the row's last
# Debian architecture: armhf for 32-bit ARM, whose rpm takes hard-float.
systems=()
declare -A oldest_of with_rpm rpm_system rpm_platforms suite_of
while IFS=$'\t' read -r debian rpm oldest suite; do
  IFS=, read -ra archs <<<"$debian"
  for arch in "${archs[@]}"; do
    [[ " ${systems[*]} " == *" $arch "* ]] || systems+=("$arch")
    suite_of[$arch]=${suite_of[$arch]:-$suite}
  done
  [[ $oldest == - ]] || oldest_of[${archs[0]}]=$oldest
  with_rpm[${archs[-1]}]=1
  rpm_system[${rpm%%,*}]=${archs[-1]}
  rpm_platforms[${rpm%%,*}]=${rpm//,/ }
done < <(cmake -P cmake/targets.cmake all debian_archs rpm_archs oldest suite)
root_of() { printf 'build/systems/%s-%s' "$1" "${suite_of[$1]}"; } # arch

in_system() { # arch how package [platform]
  local root cpu=${oldest_of[$1]:-}
  root=$(root_of "$1")
  rm -rf "$root/tmp/utter"
  mkdir "$root/tmp/utter"
  cp --parents .ci/system.sh tests/lib.sh "$3" "$root/tmp/utter/"
  in_root "$root" ${cpu:+QEMU_CPU=$cpu} \
    bash /tmp/utter/.ci/system.sh --inside "$2" "/tmp/utter/$3" "${@:4}" ||
    fail "on Debian ${suite_of[$1]} $1: $2 ${3##*/} ${4:-}"
  printf 'system: %s %s on Debian %s%s\n' "$2" "${3##*/}" "${suite_of[$1]}" "${4:+ as $4}"
}

made=()
unrun=()
for arch in "${systems[@]}"; do
  if ! arch-test "$arch" >/dev/null 2>&1; then
    printf 'system: no %s system, as this kernel runs no program of it, even by qemu\n' "$arch"
    unrun+=("$arch")
    continue
  fi
  made+=("$arch")
  root=$(root_of "$arch")
  [[ -d $root ]] && continue
  mkdir -p build/systems
  rm -rf --one-file-system "$root.new"
  (
    [[ -z ${oldest_of[$arch]:-} ]] || export QEMU_CPU=${oldest_of[$arch]}
    make_root "$root.new" "$arch" "${suite_of[$arch]}" --variant=essential \
      ${with_rpm[$arch]:+--include=rpm} && mv "$root.new" "$root"
  ) >"$root.log" 2>&1 &
done
wait
for arch in "${made[@]}"; do
  root=$(root_of "$arch")
  [[ -d $root ]] || fail "no Debian ${suite_of[$arch]} system for $arch: $(cat "$root.log")"
done
if (($# == 0)); then
  printf 'system: a Debian system for each of %s\n' "${made[*]}"
  exit 0
fi

dist=$1
shopt -s nullglob
debs=("$dist"/utter_*.deb)
rpms=("$dist"/utter-*.rpm)
((${#debs[@]} > 0)) || fail "no .deb in $dist"
# Another architecture's system would refuse a .deb, as package.sh checks
# that its Architecture is the one that its name says.
for deb in "${debs[@]}"; do
  arch=${deb##*_}
  arch=${arch%.deb}
  [[ " ${systems[*]} " == *" $arch "* ]] || fail "no system for ${deb##*/}"
  [[ " ${made[*]} " != *" $arch "* ]] || in_system "$arch" deb "$deb"
done
for rpm in "${rpms[@]}"; do
  rpm_arch=${rpm%.rpm}
  rpm_arch=${rpm_arch##*.}
  arch=${rpm_system[$rpm_arch]:-}
  [[ -n $arch ]] || fail "no system for ${rpm##*/}"
  [[ " ${made[*]} " == *" $arch "* ]] || continue
  for platform in ${rpm_platforms[$rpm_arch]}; do
    in_system "$arch" rpm "$rpm" "$platform"
  done
done
printf 'system: installed, ran and removed each package on a Debian of its architecture, of %s\n' \
  "${made[*]}"
if ((${#unrun[@]} > 0)); then
  printf 'system: skipped the packages of %s\n' "${unrun[*]}"
  exit 77
fi
