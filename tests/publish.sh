#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Publishes a release by packaging/publish.sh, signed by throwaway keys
# that a copy of the README states, serves it over HTTP on this machine,
# and takes utter from it by the README's blocks, as its users would: on
# Debian 12 and 13 systems, amd64 and arm64, the latter run by qemu, and in
# a Debian 13 system with dnf. Then the next version, made by
# tests/next_version.sh, is published with the next key beside the release
# key, which the keyring packages bring with the upgrade; then the next key
# signs alone, and a system that only upgraded takes its index. The index
# expires, is refused, and is taken again once --refresh signs it anew.
# Each attack of a mirror that holds no key is first seen to succeed
# without the defence against it, and then to fail: a key of the mirror's
# own, the release key with one of the mirror's beside it, a revoked key,
# the mirror's own signatures for dnf, an index that stops at a version,
# and a key change that reaches no system. Last, apt and dnf refuse a
# changed index, another key's signature and a package that the key did
# not sign, and the README's check refuses a changed SHA256SUMS. Every
# system is made once by mmdebstrap, with the gnupg that the blocks would
# install from Debian, and unpacked anew for each trial; all that the test
# makes goes when it ends.
#   tests/publish.sh DIST...
# Each DIST is a release directory of the same version, as the release or
# gathered; together they hold the amd64 and arm64 .debs and the x86_64 RPM.
# Needs root, what CONTRIBUTING.md's setup block installs, and qemu's
# interpreters registered (.ci/binfmt.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/background.sh

source tests/lib.sh

(($# > 0)) || {
  printf 'usage: tests/publish.sh DIST...\n' >&2
  exit 2
}
dists=()
for dist in "$@"; do
  [[ -f $dist/SHA256SUMS ]] || fail "$dist is no release directory: it has no SHA256SUMS"
  dists+=("$(realpath "$dist")")
done
# dist...: the one version of the .debs in them.
version_of() {
  local versions
  versions=$(find "$@" -maxdepth 1 -name 'utter_*_*.deb' -printf '%f\n' |
    sed 's/^utter_\([^_]*\)_.*/\1/' | LC_ALL=C sort -u)
  [[ -n $versions && $versions != *$'\n'* ]] ||
    fail "$* hold no .deb, or .debs of more than one version: ${versions//$'\n'/, }"
  printf '%s\n' "$versions"
}
# name dist...: the path of the file NAME in the first DIST that has it.
file_in() {
  local found
  found=$(find "${@:2}" -maxdepth 1 -name "$1" -print -quit)
  [[ -n $found ]] || fail "no $1 in $(printf '%s ' "${@:2}")"
  printf '%s\n' "$found"
}
version=$(version_of "${dists[@]}")
for file in "utter_${version}_amd64.deb" "utter_${version}_arm64.deb" "utter-$version-1.x86_64.rpm"; do
  file_in "$file" "${dists[@]}" >/dev/null
done
arch-test arm64 >/dev/null 2>&1 ||
  fail "this kernel runs no arm64 program, even by qemu: register its interpreter by .ci/binfmt.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/utter-publish.XXXXXX")
export GNUPGHOME=$work/gnupg
remove_work() {
  gpgconf --kill all 2>/dev/null || true
  rm -rf --one-file-system "$work"
}
on_exit=(remove_work)
# mmdebstrap mounts in its own directory, which it makes in TMPDIR.
unmount_on_exit=("$work")
mkdir -m 700 "$GNUPGHOME"
mkdir "$work/logs" "$work/systems" "$work/roots" "$work/served" "$work/tmp"

# The systems, apt and gpg, as fresh as mmdebstrap makes them: each made
# once, beside the rest.
declare -A system_job
make_system() { # name arch suite package,...
  TMPDIR=$work/tmp mmdebstrap --quiet --variant=apt --architectures="$2" --include="$4" "$3" \
    "$work/systems/$1.tar"
}
# The suites of the table of machines, each with its version, newest last.
suites=()
declare -A debian
while IFS=$'\t' read -r suite number; do
  suites+=("$suite")
  debian[$suite]=$number
done < <(cmake -P cmake/targets.cmake suites)
label_of() { # suite-arch[-trial]
  local rest=${1#*-}
  printf 'Debian %s %s' "${debian[${1%%-*}]}" "${rest/-/, }"
}
apt_systems=("${suites[@]/%/-amd64}" "${suites[@]/%/-arm64}")
dnf_label="dnf on $(label_of "${suites[-1]}-amd64")"
for system in "${apt_systems[@]}"; do
  background make_system "$system" "${system#*-}" "${system%-*}" gnupg >"$work/logs/$system" 2>&1
  system_job[$system]=$job
done
background make_system dnf amd64 "${suites[-1]}" dnf,rpm,gnupg >"$work/logs/dnf" 2>&1
system_job[dnf]=$job

# The next version is built from the committed tree, beside the systems.
background bash tests/next_version.sh "$work/next" >"$work/next.dirs" 2>"$work/logs/next"
next_job=$job

key=$(throwaway_key test)
next_key=$(throwaway_key next)
mirror=$(throwaway_key mirror)
revoked=$(throwaway_key revoked)

# A tree to publish from, whose README states the keys given, the first in
# place of the release key's fingerprint.
tree() { # name key...
  mkdir "$work/tree-$1"
  cp -r packaging "$work/tree-$1/"
  { sed -E "s/\<[0-9A-F]{40}\>/$2/g" README.md && printf '%s\n' "${@:3}"; } >"$work/tree-$1/README.md"
}
tree ours "$key" "$next_key"
tree mirror "$mirror"
tree revoked "$revoked"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url=http://127.0.0.1:$port
background python3 -m http.server --bind 127.0.0.1 --directory "$work/served" "$port" \
  >"$work/logs/http" 2>&1
for ((tries = 0; tries < 100; tries++)); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
((tries < 100)) || fail "the HTTP server does not answer on $url: $(cat "$work/logs/http")"

# Each repository is served at a directory of its own, from which its files
# give its address.
publish() { # name tree key dist...
  UTTER_SIGNING_KEY=$3 UTTER_URL=$url/$1 bash "$work/tree-$2/packaging/publish.sh" \
    "$work/served/$1" "${@:4}" >"$work/logs/publish-$1" 2>&1 ||
    fail "packaging/publish.sh of $1 failed: $(cat "$work/logs/publish-$1")"
}
# The RPM is replaced in a repository whose metadata is then made anew and
# signed by our key, so that only the package itself is wrong.
replace_rpm() { # name rpm
  local rpms=$work/served/$1/rpm target
  target=$rpms/${2##*/}
  [[ -f $target ]] || fail "packaging/publish.sh put no ${2##*/} in $rpms"
  cp "$2" "$target"
  rm -rf "$rpms/repodata"
  if ! createrepo_c --quiet --no-database --general-compress-type gz "$rpms" \
    >>"$work/logs/publish-$1" 2>&1 ||
    ! gpg --batch --yes -u "$key" --armor --detach-sign -o "$rpms/repodata/repomd.xml.asc" \
      "$rpms/repodata/repomd.xml" 2>>"$work/logs/publish-$1"; then
    fail "the repository $1 was not remade: $(cat "$work/logs/publish-$1")"
  fi
}

publish main ours "$key" "${dists[@]}"
publish stale ours "$key" "${dists[@]}"
publish dnf-mirror ours "$key" "${dists[@]}"
publish packages ours "$key" "${dists[@]}"
# One letter of a Description changed, in Packages and Packages.gz alike
# and in the copies that apt fetches by their hash, whose size Release
# gives: one that keeps it is taken, so that apt must check the hash.
index=$work/served/packages/apt/dists/stable/main/binary-amd64/Packages
size=$(stat -c %s "$index.gz")
by_hash=("${index%/*}/by-hash/SHA256/$(sha256sum <"$index" | cut -d ' ' -f 1)"
  "${index%/*}/by-hash/SHA256/$(sha256sum <"$index.gz" | cut -d ' ' -f 1)")
changed=false
mapfile -t lines < <(sed -n '/^Description: /=' "$index")
for line in "${lines[@]}"; do
  for letter in {a..z}; do
    sed "${line}s/^Description: ./Description: $letter/" "$index" >"$work/Packages"
    ! cmp -s "$work/Packages" "$index" || continue
    (($(gzip -9n <"$work/Packages" | wc -c) == size)) || continue
    mv "$work/Packages" "$index"
    gzip -9n <"$index" >"$index.gz"
    cp "$index" "${by_hash[0]}"
    cp "$index.gz" "${by_hash[1]}"
    changed=true
    break 2
  done
done
$changed || fail "no letter in place of the first of a Description in Packages keeps Packages.gz at $size bytes"
# The mirror's attacks: its own repository beside our key, under its own
# key, and under its own key beside ours.
publish other mirror "$mirror" "${dists[@]}"
cp "$work/served/main/utter.asc" "$work/served/other/utter.asc"
publish substituted mirror "$mirror" "${dists[@]}"
publish added mirror "$mirror" "${dists[@]}"
gpg --batch --armor --export "$key" "$mirror" >"$work/served/added/utter.asc"
publish revoked revoked "$revoked" "${dists[@]}"
gpg --batch --quiet --import <(sed 's/^://' "$GNUPGHOME/openpgp-revocs.d/$revoked.rev") 2>>"$work/logs/gpg"
gpg --batch --armor --export "$revoked" >"$work/served/revoked/utter.asc"
publish swapped ours "$key" "${dists[@]}"
publish repomd ours "$key" "${dists[@]}"
sed -i 's|<revision>|<revision>1|' "$work/served/repomd/rpm/repodata/repomd.xml"
publish rpm-other ours "$key" "${dists[@]}"
cp "$(file_in "utter-$version-1.x86_64.rpm" "${dists[@]}")" "$work/utter-$version-1.x86_64.rpm"
# Debian's rpm names a gpg2 that Debian has not.
rpmsign --define "__gpg $(command -v gpg)" --define "_gpg_name $mirror" \
  --addsign "$work/utter-$version-1.x86_64.rpm" >"$work/logs/rpmsign" 2>&1 ||
  fail "rpmsign failed: $(cat "$work/logs/rpmsign")"
replace_rpm rpm-other "$work/utter-$version-1.x86_64.rpm"
publish unsigned ours "$key" "${dists[@]}"
replace_rpm unsigned "$(file_in "utter-$version-1.x86_64.rpm" "${dists[@]}")"

for system in "${!system_job[@]}"; do
  wait "${system_job[$system]}" ||
    fail "mmdebstrap made no $system system: $(cat "$work/logs/$system")"
done

in_root() { # root command...
  chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "${@:2}"
}
# Debian's own archive is left out, so that apt talks to this machine alone:
# no trial needs a package from it.
unpack() { # system root
  mkdir "$2"
  tar -xf "$work/systems/$1.tar" -C "$2"
  rm -f "$2/etc/apt/sources.list" "$2"/etc/apt/sources.list.d/*
}
# Fetched by apt's own helper, as a user of a fresh system would, into
# /tmp/utter there, where apt's unprivileged downloader may write.
download() { # root address file...
  local file
  install -d -m 1777 "$1/tmp/utter"
  for file in "${@:3}"; do
    in_root "$1" /usr/lib/apt/apt-helper download-file "$2/$file" "/tmp/utter/${file##*/}" ||
      return 1
  done
}
# A fresh SYSTEM at ROOT, with a release of REPOSITORY in /tmp/utter: the
# key, SHA256SUMS, its signature and the .deb of the system's architecture.
with_release() { # system root repository
  local log=$work/logs/${2##*/}.download
  rm -rf --one-file-system "$2"
  unpack "$1" "$2"
  download "$2" "$url/$3" utter.asc "releases/$version/SHA256SUMS" \
    "releases/$version/SHA256SUMS.asc" "releases/$version/utter_${version}_${1#*-}.deb" \
    >"$log" 2>&1 || fail "$(label_of "$1"): apt-helper downloaded no release from $3: $(cat "$log")"
}
# A README block, with KEY for the release key's, in ROOT's /tmp/utter,
# with UTTER_URL the repository's; with unchecked, with no check of the key.
block() { # root repository key name [unchecked]
  local text
  install -d -m 1777 "$1/tmp/utter"
  if [[ -z ${5:-} ]]; then
    UTTER_URL=$url/$2 bash tests/commands.sh --run --root "$1" --key "$3" README.md "$4" /tmp/utter
    return
  fi
  # shellcheck disable=SC2016 # the block's own $key
  text=$(bash tests/commands.sh --key "$3" README.md "$4" |
    sed -e '/--with-colons --list-keys/,/END {/d' -e 's/VALIDSIG \.\* \$key\\\$/VALIDSIG/' \
      -e 's/--export "\$key"/--export/')
  [[ $text != *--list-keys* && $text != *\$key* ]] || fail "README.md's $4 block has changed its check of the key"
  in_root "$1" UTTER_URL="$url/$2" bash -euo pipefail -c "cd /tmp/utter && $text"
}
check_utter() { # root utter label
  local written
  written=$(in_root "$1" "$2" hello brave world) ||
    fail "$3: utter failed: $written"
  [[ $written == 'hello brave world' ]] || fail "$3: utter hello brave world wrote $written"
}
apt_version() { # root package: its version, if it is installed
  in_root "$1" dpkg-query -W -f="\${Version}" "$2" 2>/dev/null || true
}
# The primary keys of the keyring at PATH of ROOT.
keys_in() { # root path
  gpg --batch --with-colons --show-keys "$1$2" 2>/dev/null | awk -F: '$1 == "pub" { getline; print $10 }' |
    LC_ALL=C sort | paste -sd ' '
}
keys_of() { # key...
  printf '%s\n' "$@" | LC_ALL=C sort | paste -sd ' '
}
ring=/usr/share/keyrings/utter-archive-keyring.pgp

# Each trial runs beside the others, printing its line or its failure into
# its log, and finish prints them in the order they started.
trials=()
trial() { # name function argument...
  background "${@:2}" >"$work/logs/$1" 2>&1
  trials+=("$1:$job")
}
finish() {
  local entry
  for entry in "${trials[@]}"; do
    if wait "${entry#*:}"; then
      cat "$work/logs/${entry%%:*}"
    else
      cat "$work/logs/${entry%%:*}" >&2
      exit 1
    fi
  done
  trials=()
}

# A system that checks the release and takes the repository by the blocks.
apt_install() { # system
  local root=$work/roots/$1 label log=$work/logs/$1.manager
  label=$(label_of "$1")
  with_release "$1" "$root" main
  block "$root" main "$key" verify </dev/null >"$log" 2>&1 ||
    fail "$label: the README's verify block failed: $(cat "$log")"
  block "$root" main "$key" apt-repository </dev/null >"$log" 2>&1 ||
    fail "$label: the README's apt-repository block failed: $(cat "$log")"
  [[ $(apt_version "$root" utter) == "$version" &&
    $(apt_version "$root" utter-archive-keyring) == 1 ]] ||
    fail "$label: apt installed utter $(apt_version "$root" utter) and utter-archive-keyring $(apt_version "$root" utter-archive-keyring), not $version and 1"
  check_utter "$root" utter "$label"
}
# A system that took utter but not its keyring package: the key that it
# was given is all that it will ever know.
apt_stale() { # system
  local root=$work/roots/$1-stale label log=$work/logs/$1-stale.manager text
  label=$(label_of "$1")
  unpack "$1" "$root"
  text=$(bash tests/commands.sh --key "$key" README.md apt-repository | sed 's/ utter-archive-keyring$//')
  in_root "$root" UTTER_URL="$url/stale" bash -euo pipefail -c "$text" </dev/null >"$log" 2>&1 ||
    fail "$label: the apt-repository block without the keyring package failed: $(cat "$log")"
  ! in_root "$root" dpkg-query -W utter-archive-keyring >/dev/null 2>&1 ||
    fail "$label: utter-archive-keyring is installed, though it was not asked for"
}
apt_update() { # root label
  in_root "$1" bash -c 'apt-get update --error-on=any && apt-get upgrade -y' </dev/null >"$work/logs/$2.update" 2>&1
}
apt_upgrade() { # system version keyring key...
  local root=$work/roots/$1 label
  label=$(label_of "$1")
  apt_update "$root" "$1" || fail "$label: apt-get update && apt-get upgrade failed: $(cat "$work/logs/$1.update")"
  [[ $(apt_version "$root" utter) == "$2" && $(apt_version "$root" utter-archive-keyring) == "$3" ]] ||
    fail "$label: apt-get upgrade left utter $(apt_version "$root" utter) and utter-archive-keyring $(apt_version "$root" utter-archive-keyring), not $2 and $3"
  [[ $(keys_in "$root" "$ring") == "$(keys_of "${@:4}")" ]] ||
    fail "$label: $ring holds $(keys_in "$root" "$ring"), not ${*:4}"
  check_utter "$root" utter "$label"
  printf 'publish: %s: upgraded by apt to utter %s and utter-archive-keyring %s, and %s holds %s\n' \
    "$label" "$2" "${3:-"(none)"}" "$ring" "${*:4}"
}
# A refusal must name what the manager found wrong: PATTERN, of its output.
refused() { # label what log pattern
  local line
  line=$(grep -m 1 -E "$4" "$3" | sed 's/^ *//') || fail "$1: refused $2, but not by /$4/: $(cat "$3")"
  printf 'publish: %s: refused %s: %s\n' "$1" "$2" "$line"
}
apt_refusal() { # system repository what pattern
  local root=$work/roots/$1-$2 label log=$work/logs/$1-$2.manager
  label=$(label_of "$1")
  unpack "$1" "$root"
  if block "$root" "$2" "$key" apt-repository </dev/null >"$log" 2>&1; then
    fail "$label: apt did not refuse $3, but installed utter: $(cat "$log")"
  fi
  ! in_root "$root" dpkg-query -W utter >/dev/null 2>&1 ||
    fail "$label: apt refused $3, yet utter is installed: $(cat "$log")"
  rm -rf --one-file-system "$root"
  refused "$label" "$3" "$log" "$4"
}
# A key that the mirror chose is taken by the blocks without their check,
# and refused by them as they stand, with KEY the release key's.
key_attack() { # system repository key what block...
  local root=$work/roots/$1-$2 label log=$work/logs/$1-$2.manager name
  label=$(label_of "$1")
  for name in "${@:5}"; do
    with_release "$1" "$root" "$2"
    block "$root" "$2" "$3" "$name" unchecked </dev/null >"$log" 2>&1 ||
      fail "$label: without its check of the key, the $name block refused $4 too: $(cat "$log")"
    with_release "$1" "$root" "$2"
    if block "$root" "$2" "$3" "$name" </dev/null >"$log" 2>&1; then
      fail "$label: the $name block took $4: $(cat "$log")"
    fi
    ! in_root "$root" dpkg-query -W utter >/dev/null 2>&1 || fail "$label: the $name block refused $4, yet utter is installed"
    refused "$label" "$4 by the $name block, which took it without its check" "$log" '^utter\.asc: '
  done
  rm -rf --one-file-system "$root"
}

# A SHA256SUMS whose first sum is changed, as it would be beside a file
# that someone swapped, must fail the README's check of its signature, even
# where the file that it names is not there and the sums alone would pass.
verify_refusal() { # system
  local root=$work/roots/$1-sums label log=$work/logs/$1-sums.manager
  label=$(label_of "$1")
  with_release "$1" "$root" main
  sed -i '1y/0123456789abcdef/123456789abcdef0/' "$root/tmp/utter/SHA256SUMS"
  if block "$root" main "$key" verify </dev/null >"$log" 2>&1; then
    fail "$label: the README's verify block passed a changed SHA256SUMS: $(cat "$log")"
  fi
  rm -rf --one-file-system "$root"
  refused "$label" 'a changed SHA256SUMS by the verify block' "$log" 'BAD signature'
}

# Each dnf trial has a Debian 13 system with dnf of its own, where the
# README's block runs at /, as on a system of dnf's own. dnf leaves a
# gpg-agent running for each key ring that it checked repomd.xml by, which
# is stopped as dnf ends.
dnf_in() { # root dnf-argument...
  local status=0 ring
  in_root "$1" dnf -y "${@:2}" || status=$?
  for ring in "$1"/var/cache/dnf/*/pubring; do
    [[ ! -d $ring ]] || in_root "$1" gpgconf --homedir "${ring#"$1"}" --kill all || true
  done
  return "$status"
}
dnf_version() { # root package: its version, if it is installed
  ! in_root "$1" rpm -q "$2" >/dev/null || in_root "$1" rpm -q --qf '%{VERSION}' "$2"
}
dnf_install() { # name repository
  local root=$work/roots/$1 log=$work/logs/$1.manager
  unpack dnf "$root"
  block "$root" "$2" "$key" dnf-repository </dev/null >"$log" 2>&1 ||
    fail "$dnf_label: the README's dnf-repository block failed: $(cat "$log")"
  ! grep -E 'Importing GPG key|Is this ok' "$log" || fail "$dnf_label: dnf offered a key: $(cat "$log")"
  [[ $(dnf_version "$root" utter) == "$version" && $(dnf_version "$root" utter-release) == 1 ]] ||
    fail "$dnf_label: dnf installed utter $(dnf_version "$root" utter) and utter-release $(dnf_version "$root" utter-release), not $version and 1"
  check_utter "$root" utter "$dnf_label"
}
dnf_upgrade() { # name version release key...
  local root=$work/roots/$1 log=$work/logs/$1.manager
  dnf_in "$root" upgrade --refresh </dev/null >"$log" 2>&1 ||
    fail "$dnf_label: dnf upgrade failed: $(cat "$log")"
  [[ $(dnf_version "$root" utter) == "$2" && $(dnf_version "$root" utter-release) == "$3" ]] ||
    fail "$dnf_label: dnf upgrade left utter $(dnf_version "$root" utter) and utter-release $(dnf_version "$root" utter-release), not $2 and $3: $(cat "$log")"
  [[ $(keys_in "$root" /etc/pki/rpm-gpg/RPM-GPG-KEY-utter) == "$(keys_of "${@:4}")" ]] ||
    fail "$dnf_label: RPM-GPG-KEY-utter holds $(keys_in "$root" /etc/pki/rpm-gpg/RPM-GPG-KEY-utter), not ${*:4}"
  check_utter "$root" utter "$dnf_label"
  printf 'publish: %s: upgraded to utter %s and utter-release %s, which holds %s\n' \
    "$dnf_label" "$2" "$3" "${*:4}"
}
dnf_refusal() { # repository what pattern
  local root=$work/roots/dnf-$1 log=$work/logs/dnf-$1.manager
  unpack dnf "$root"
  if block "$root" "$1" "$key" dnf-repository </dev/null >"$log" 2>&1; then
    fail "$dnf_label: dnf did not refuse $2, but installed utter: $(cat "$log")"
  fi
  [[ -z $(dnf_version "$root" utter) ]] || fail "$dnf_label: dnf refused $2, yet utter is installed"
  rm -rf --one-file-system "$root"
  refused "$dnf_label" "$2" "$log" "$3"
}
# Once the mirror serves its own key and signatures, a system that takes
# the key from the mirror, as utter.repo did before it named a file of its
# own, upgrades to what the mirror chose; one that took utter-release
# upgrades to nothing.
dnf_mirror() {
  local log=$work/logs/dnf-mirror.manager
  sed -i "s|^gpgkey=.*|gpgkey=$url/dnf-mirror/utter.asc|" "$work/roots/dnf-unchecked/etc/yum.repos.d/utter.repo"
  { dnf_in "$work/roots/dnf-unchecked" upgrade --refresh </dev/null >"$log" 2>&1 &&
    [[ $(dnf_version "$work/roots/dnf-unchecked" utter) == "$next" ]]; } ||
    fail "$dnf_label: with its key from the mirror, dnf took not the mirror's $next: $(cat "$log")"
  printf 'publish: %s: with its key from the mirror, upgraded to the mirror'"'"'s %s\n' "$dnf_label" "$next"
  if dnf_in "$work/roots/dnf-mirror" upgrade --refresh </dev/null >"$log" 2>&1; then
    fail "$dnf_label: dnf took the mirror's own key and signatures: $(cat "$log")"
  fi
  [[ $(dnf_version "$work/roots/dnf-mirror" utter) == "$version" ]] ||
    fail "$dnf_label: dnf refused the mirror, yet upgraded utter"
  ! grep -E 'Importing GPG key|Is this ok' "$log" || fail "$dnf_label: dnf offered a key: $(cat "$log")"
  refused "$dnf_label" "the mirror's own key and signatures, and offered no key" "$log" \
    'GPG signature verification error'
}

for system in "${apt_systems[@]}"; do
  trial "$system" apt_install "$system"
done
trial dnf dnf_install dnf main
trial dnf-mirror dnf_install dnf-mirror dnf-mirror
trial dnf-unchecked dnf_install dnf-unchecked dnf-mirror
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-stale" apt_stale "$system"
  trial "$system-packages" apt_refusal "$system" packages 'a changed Packages file' \
    '(Packages(\.gz)?|by-hash/SHA256/[0-9a-f]+) +Hash Sum mismatch'
  trial "$system-other" apt_refusal "$system" other 'a repository signed by another key' \
    "NO_PUBKEY ${mirror: -16}|Missing key $mirror"
  trial "$system-sums" verify_refusal "$system"
  trial "$system-substituted" key_attack "$system" substituted "$key" "a key of the mirror's own" \
    verify apt-repository
  trial "$system-added" key_attack "$system" added "$key" \
    "the release key with one of the mirror's beside it" verify apt-repository
  # apt itself refuses an index of a revoked key, as gpg does not a
  # signature: "The following signatures were invalid: REVKEYSIG".
  trial "$system-revoked" key_attack "$system" revoked "$revoked" 'a revoked key' verify
done
trial dnf-repomd dnf_refusal repomd 'a changed repomd.xml' \
  'repomd.xml GPG signature verification error: Bad GPG signature'
trial dnf-rpm-other dnf_refusal rpm-other 'an RPM signed by another key' \
  "Public key for utter-$version-1.x86_64.rpm is not installed"
trial dnf-unsigned dnf_refusal unsigned 'an unsigned RPM' \
  "Package utter-$version-1.x86_64.rpm is not signed"
finish

wait "$next_job" || fail "tests/next_version.sh failed: $(cat "$work/logs/next")"
mapfile -t next_dists <"$work/next.dirs"
((${#next_dists[@]} > 0)) || fail "tests/next_version.sh named no release directory"
next=$(version_of "${next_dists[@]}")
dpkg --compare-versions "$next" gt "$version" ||
  fail "tests/next_version.sh made $next, which is not after $version"
# The next version, with the next key in the keyring packages.
UTTER_NEXT_KEY=$next_key publish main ours "$key" "${dists[@]}" "${next_dists[@]}"
UTTER_NEXT_KEY=$next_key publish stale ours "$key" "${dists[@]}" "${next_dists[@]}"
rm -r "$work/served/dnf-mirror"
publish dnf-mirror mirror "$mirror" "${dists[@]}" "${next_dists[@]}"
# The next version's package, under the name of this one's.
deb=$work/served/swapped/apt/pool/main/u/utter/utter_${version}_amd64.deb
[[ -f $deb ]] || fail "packaging/publish.sh put no ${deb##*/} in ${deb%/*}"
cp "$(file_in "utter_${next}_amd64.deb" "${next_dists[@]}")" "$deb"

for system in "${apt_systems[@]}"; do
  trial "$system-upgrade" apt_upgrade "$system" "$next" 2 "$key" "$next_key"
done
trial dnf-upgrade dnf_upgrade dnf "$next" 2 "$key" "$next_key"
trial dnf-mirror dnf_mirror
# The next version's package is larger, which apt tells before it hashes.
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-swapped" apt_refusal "$system" swapped 'a .deb swapped for another' \
    "utter_${version}_amd64.deb +(File has unexpected size|Hash Sum mismatch)"
  trial "$system-stale-upgrade" apt_upgrade "$system-stale" "$next" '' "$key"
done
finish

# The next key signs alone. A system that upgraded takes its index; one
# that never had the keyring package cannot.
publish main ours "$next_key" "${dists[@]}" "${next_dists[@]}"
publish stale ours "$next_key" "${dists[@]}" "${next_dists[@]}"
stale_refusal() { # system
  if apt_update "$work/roots/$1-stale" "$1-stale"; then
    fail "$(label_of "$1-stale"): took the index of a key that it was never given: $(cat "$work/logs/$1-stale.update")"
  fi
  refused "$(label_of "$1-stale")" "the next key's index" "$work/logs/$1-stale.update" \
    "NO_PUBKEY ${next_key: -16}|Missing key $next_key"
}
for system in "${apt_systems[@]}"; do
  trial "$system-key-change" apt_upgrade "$system" "$next" 3 "$next_key"
done
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-stale-key-change" stale_refusal "$system"
done
trial dnf-key-change dnf_upgrade dnf "$next" 3 "$next_key"
finish

# An index that expires, beside one that stops at its version and never
# expires, as every index did before the index carried its term.
UTTER_SIGNING_KEY=$next_key UTTER_VALID_SECONDS=5 bash "$work/tree-ours/packaging/publish.sh" \
  --refresh "$work/served/main" >"$work/logs/refresh" 2>&1 || fail "--refresh failed: $(cat "$work/logs/refresh")"
cp -a "$work/served/main" "$work/served/frozen"
frozen=$work/served/frozen/apt/dists/stable
sed -i '/^Valid-Until: /d' "$frozen/Release"
gpg --batch --yes -u "$next_key" --clearsign -o "$frozen/InRelease" "$frozen/Release"
gpg --batch --yes -u "$next_key" --armor --detach-sign -o "$frozen/Release.gpg" "$frozen/Release"
sleep 6
expiry() { # system
  local root=$work/roots/$1 label
  label=$(label_of "$1")
  sed "s|$url/main/|$url/frozen/|" "$root/etc/apt/sources.list.d/utter.sources" >"$work/$1.frozen"
  mkdir "$work/$1-frozen"
  cp -a "$root/." "$work/$1-frozen/"
  cp "$work/$1.frozen" "$work/$1-frozen/etc/apt/sources.list.d/utter.sources"
  apt_update "$work/$1-frozen" "$1-frozen" ||
    fail "$label: an index with no term was refused: $(cat "$work/logs/$1-frozen.update")"
  printf 'publish: %s: took an index with no term, as old as the one that expired\n' "$label"
  if apt_update "$root" "$1"; then
    fail "$label: apt took an expired index: $(cat "$work/logs/$1.update")"
  fi
  refused "$label" 'an expired index' "$work/logs/$1.update" 'is expired|is no longer valid'
}
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-expired" expiry "$system"
done
finish
UTTER_SIGNING_KEY=$next_key bash "$work/tree-ours/packaging/publish.sh" --refresh "$work/served/main" \
  >"$work/logs/refresh" 2>&1 || fail "--refresh failed: $(cat "$work/logs/refresh")"
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-refreshed" apt_upgrade "$system" "$next" 3 "$next_key"
done
finish
