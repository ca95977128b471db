#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Publishes release directories, each a SHA256SUMS and the files it lists,
# in OUT, to be served at UTTER_URL: apt and rpm repositories, releases/,
# the key utter.asc, and keyring packages whose version rises with the keys
# and sources they hold, so that a key change reaches systems that upgrade.
# OUT is replaced once verified: a failure leaves it as it was. It signs by
# UTTER_SIGNING_KEY, which the README must state; UTTER_NEXT_KEY joins it in
# the keyring packages. The apt index is valid for UTTER_VALID_SECONDS, a
# week by default: --refresh signs it anew, changing no other file.
#   UTTER_SIGNING_KEY=FINGERPRINT UTTER_URL=ADDRESS packaging/publish.sh OUT DIST...
#   UTTER_SIGNING_KEY=FINGERPRINT packaging/publish.sh --refresh OUT
set -euo pipefail
here=$(dirname "$0")
umask 022

fail() {
  printf 'publish: %s\n' "$1" >&2
  exit 1
}

refresh=false
if [[ ${1:-} == --refresh ]]; then
  refresh=true
  shift
fi
(($# >= 2)) || { $refresh && (($# == 1)); } || {
  sed -n 's/^#   /usage: /p' "$0" >&2
  exit 1
}
out=$1
shift
while [[ $out == ?*/ ]]; do out=${out%/}; done

for need in gpg:gnupg gpgv:gpgv apt-ftparchive:apt-utils createrepo_c:createrepo-c \
  rpmsign:rpm rpmkeys:rpm rpmbuild:rpm rpm2cpio:rpm cpio:cpio dpkg-deb:dpkg; do
  command -v "${need%%:*}" >/dev/null || fail "this system lacks ${need%%:*} (Debian's package ${need#*:})"
done

home=${GNUPGHOME:-$HOME/.gnupg}
fingerprints() { # secret|public key: the fingerprints of the primary keys that KEY names
  gpg --batch --with-colons "--list-$1-keys" -- "$2" 2>/dev/null |
    awk -F: '$1 == "sec" || $1 == "pub" { primary = 1; next } primary && $1 == "fpr" { print $10; primary = 0 }'
}
[[ -n ${UTTER_SIGNING_KEY:-} ]] ||
  fail 'no signing key: set UTTER_SIGNING_KEY to the fingerprint of the release key'
mapfile -t keys < <(fingerprints secret "$UTTER_SIGNING_KEY")
((${#keys[@]} == 1)) ||
  fail "UTTER_SIGNING_KEY=$UTTER_SIGNING_KEY names no one secret key in the GnuPG home $home"
key=${keys[0]}
# A user checks the key against the README, so it must say it first.
grep -qwF -- "$key" "$here/../README.md" ||
  fail "README.md does not state the fingerprint $key: put it there before signing with it"
held=("$key")
if [[ -n ${UTTER_NEXT_KEY:-} ]]; then
  mapfile -t keys < <(fingerprints public "$UTTER_NEXT_KEY")
  ((${#keys[@]} == 1)) || fail "UTTER_NEXT_KEY=$UTTER_NEXT_KEY names no one key in the GnuPG home $home"
  held+=("${keys[0]}")
fi
valid=${UTTER_VALID_SECONDS:-604800}
[[ $valid =~ ^[1-9][0-9]*$ ]] || fail "UTTER_VALID_SECONDS is no number of seconds: $valid"

if ! $refresh; then
  url=${UTTER_URL:-}
  [[ -n $url ]] || fail 'no UTTER_URL: set it to the address where OUT will be served'
  while [[ $url == */ ]]; do url=${url%/}; done
  # It is written into apt's and dnf's files, where a space would end it.
  [[ $url =~ ^[A-Za-z][A-Za-z0-9+.-]*://[^[:space:]]+$ ]] ||
    fail "UTTER_URL is no address of the form SCHEME://HOST/PATH without spaces: $UTTER_URL"
fi

parent=$(dirname -- "$out")
[[ -d $parent ]] || fail "no directory $parent to hold $out"
parent=$(cd -- "$parent" && pwd)
if [[ -L $out ]]; then
  fail "$out is a symbolic link: give the directory itself"
elif [[ -e $out ]]; then
  [[ -d $out ]] || fail "$out is not a directory"
  # OUT is replaced whole, so it must be an earlier publish, or empty.
  [[ (-z $(ls -A -- "$out") && $refresh == false) || (-f $out/utter.asc && -d $out/apt/dists/stable) ]] ||
    fail "$out holds something other than an earlier publish: give a new directory"
elif $refresh; then
  fail "no directory $out to refresh"
fi

work=$(mktemp -d "$parent/.${out##*/}.publish.XXXXXX")
cleanup() {
  # An interruption between the two renames must not lose the earlier OUT.
  if [[ -e $work/old && ! -e $out ]]; then
    mv -- "$work/old" "$out"
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

logged() { # command...: fails with the last line that COMMAND wrote to standard error
  "$@" 2>"$work/log" || fail "$1 failed: $(tail -n 1 "$work/log")"
}
sign() {
  logged gpg --batch --yes --quiet --local-user "$key!" "$@"
}
# Nothing goes out that the published key does not verify.
verify() {
  gpgv --keyring "$work/keyring.gpg" "$@" >"$work/gpg.log" 2>&1 ||
    fail "the signature $1 does not verify with utter.asc: $(tail -n 1 "$work/gpg.log")"
}
hashes=(-o APT::FTPArchive::MD5=false -o APT::FTPArchive::SHA1=false -o APT::FTPArchive::SHA512=false)
# Release is written beside, and lists the Packages files alone, lest it
# list itself or the one it replaces; by-hash copies are made only with
# the files they copy.
index() { # dists by-hash architectures
  local field release=()
  for field in Default-Patterns=false 'Patterns::=Packages*' Origin=utter Label=utter Suite=stable \
    Codename=stable Components=main "Architectures=$3" Acquire-By-Hash=yes "ValidTime=$valid"; do
    release+=(-o "APT::FTPArchive::Release::$field")
  done
  logged apt-ftparchive "${hashes[@]}" "${release[@]}" -o "APT::FTPArchive::DoByHash=$2" release \
    "$1/stable" >"$work/Release"
  sign --clearsign -o "$work/InRelease" "$work/Release"
  sign --armor --detach-sign -o "$work/Release.gpg" "$work/Release"
  # apt takes InRelease only as clear-signed text.
  [[ $(head -n 1 "$work/InRelease") == '-----BEGIN PGP SIGNED MESSAGE-----' ]] ||
    fail 'gpg signed InRelease, but not as clear-signed text'
  verify "$work/InRelease"
  verify "$work/Release.gpg" "$work/Release"
  mv -- "$work/Release" "$work/InRelease" "$work/Release.gpg" "$1/stable/"
}

if $refresh; then
  gpg --batch --dearmor <"$out/utter.asc" >"$work/keyring.gpg" ||
    fail "$out/utter.asc holds no key"
  index "$out/apt/dists" false "$(sed -n 's/^Architectures: //p' "$out/apt/dists/stable/Release")"
  printf 'publish: %s signed anew by %s, valid for %s seconds\n' "$out/apt/dists/stable/InRelease" \
    "$key" "$valid"
  exit 0
fi

new=$work/new
mkdir -- "$new" "$new/releases" "$work/file"

# What is published of each release is the copy that was checked.
declare -A sums=() from=()
# The version, in each of the release's names.
v='([0-9][0-9A-Za-z.+~]*)'
for dist in "$@"; do
  [[ -f $dist/SHA256SUMS ]] || fail "$dist has no SHA256SUMS: give a release directory"
  version=
  while IFS= read -r line || [[ -n $line ]]; do
    [[ $line =~ ^([0-9a-f]{64})\ [\ *](.+)$ ]] ||
      fail "$dist/SHA256SUMS has a line that sha256sum does not write: $line"
    sum=${BASH_REMATCH[1]}
    name=${BASH_REMATCH[2]}
    [[ $name =~ ^utter_${v}_[a-z0-9-]+\.deb$ || $name =~ ^utter-${v}-[^-/]+\.[^./]+\.rpm$ ||
      $name =~ ^utter-${v}(-[^/]+)?\.tar\.gz$ ]] ||
      fail "$dist/SHA256SUMS lists $name, which is no file of a release of utter"
    [[ -z $version || $version == "${BASH_REMATCH[1]}" ]] ||
      fail "$dist holds files of two versions, $version and ${BASH_REMATCH[1]}"
    version=${BASH_REMATCH[1]}
    [[ -f $dist/$name ]] || fail "$dist/SHA256SUMS lists $name, which $dist lacks"
    cp -- "$dist/$name" "$work/file/$name"
    [[ $(sha256sum <"$work/file/$name") == "$sum  -" ]] ||
      fail "$dist/$name does not match its sum in $dist/SHA256SUMS"
    if [[ -n ${sums[$name]:-} ]]; then
      [[ ${sums[$name]} == "$sum" ]] ||
        fail "${from[$name]} and $dist hold different files named $name, of version $version"
      rm -- "$work/file/$name"
    else
      sums[$name]=$sum
      from[$name]=$dist
      mkdir -p -- "$new/releases/$version"
      mv -- "$work/file/$name" "$new/releases/$version/"
    fi
  done <"$dist/SHA256SUMS"
  [[ -n $version ]] || fail "$dist/SHA256SUMS lists no file"
done

gpg --batch --armor --export -- "$key" >"$new/utter.asc" 2>"$work/gpg.log" || true
[[ -s $new/utter.asc ]] || fail "gpg could not export $key: $(tail -n 1 "$work/gpg.log")"
gpg --batch --dearmor <"$new/utter.asc" >"$work/keyring.gpg"

# Release directories of one version, as of several machines, are one
# release, whose SHA256SUMS lists all their files.
for release in "$new"/releases/*; do
  bash "$here/checksums.sh" "$release"
  sign --armor --detach-sign -o "$release/SHA256SUMS.asc" "$release/SHA256SUMS"
  verify "$release/SHA256SUMS.asc" "$release/SHA256SUMS"
done

shopt -s nullglob
debs=("$new"/releases/*/*.deb)
rpms=("$new"/releases/*/*.rpm)
((${#debs[@]} > 0)) || fail "no .deb in the release directories, for the apt repository"
((${#rpms[@]} > 0)) || fail "no .rpm in the release directories, for the rpm repository"

payload=$work/payload
mkdir -p -- "$payload/deb/usr/share/keyrings" "$payload/deb/etc/apt/sources.list.d" \
  "$payload/rpm/etc/pki/rpm-gpg" "$payload/rpm/etc/yum.repos.d"
gpg --batch --export -- "${held[@]}" >"$payload/deb/usr/share/keyrings/utter-archive-keyring.pgp"
gpg --batch --armor --export -- "${held[@]}" >"$payload/rpm/etc/pki/rpm-gpg/RPM-GPG-KEY-utter"
printf '%s\n' "Types: deb" "URIs: $url/apt" "Suites: stable" "Components: main" \
  "Signed-By: /usr/share/keyrings/utter-archive-keyring.pgp" \
  >"$payload/deb/etc/apt/sources.list.d/utter.sources"
printf '%s\n' "[utter]" "name=utter" "baseurl=$url/rpm" "enabled=1" "gpgcheck=1" \
  "repo_gpgcheck=1" "gpgkey=file:///etc/pki/rpm-gpg/RPM-GPG-KEY-utter" "metadata_expire=6h" \
  "skip_if_unavailable=False" >"$payload/rpm/etc/yum.repos.d/utter.repo"
# The earlier keyring packages go out again while they hold the same.
keyrings=("$out"/apt/pool/main/u/utter-archive-keyring/utter-archive-keyring_*_all.deb)
number=1
keep=false
if ((${#keyrings[@]} == 1)); then
  number=$(dpkg-deb -f -- "${keyrings[0]}" Version 2>/dev/null || true)
  [[ $number =~ ^[1-9][0-9]*$ ]] || fail "${keyrings[0]} has a version that publish.sh never gives"
  keyrings+=("$out/rpm/utter-release-$number-1.noarch.rpm")
  mkdir -p -- "$work/earlier/deb" "$work/earlier/rpm"
  if [[ -f ${keyrings[1]} ]] && dpkg-deb -x "${keyrings[0]}" "$work/earlier/deb" &&
    rpm2cpio "${keyrings[1]}" | (cd "$work/earlier/rpm" && cpio -idm --quiet 2>/dev/null) &&
    diff -r "$work/earlier" "$payload" >/dev/null; then
    keep=true
  else
    number=$((number + 1))
  fi
fi
root=$work/keyring
if ! $keep; then
  cp -a -- "$payload/deb" "$root"
  mkdir -- "$root/DEBIAN"
  printf '%s\n' 'Package: utter-archive-keyring' "Version: $number" 'Architecture: all' \
    "Maintainer: $(dpkg-deb -f "${debs[0]}" Maintainer)" 'Section: misc' 'Priority: optional' \
    'Description: keys and apt source of the utter repository' \
    ' The keys that sign the apt repository of utter, and the source that names them.' \
    >"$root/DEBIAN/control"
  printf '/etc/apt/sources.list.d/utter.sources\n' >"$root/DEBIAN/conffiles"
  keyrings[0]=$work/utter-archive-keyring_${number}_all.deb
  logged dpkg-deb --root-owner-group --build "$root" "${keyrings[0]}" >/dev/null
  printf '%s\n' 'Name: utter-release' "Version: $number" 'Release: 1' 'License: ISC' 'BuildArch: noarch' \
    'Summary: Keys and dnf repository of utter' \
    "Packager: $(rpm -qp --qf '%{PACKAGER}' -- "${rpms[0]}")" '%description' \
    'The keys that sign the rpm repository of utter, and the repository file that names them.' \
    '%install' 'cp -a %{payload}/. %{buildroot}/' '%files' \
    '%config(noreplace) /etc/yum.repos.d/utter.repo' '/etc/pki/rpm-gpg/RPM-GPG-KEY-utter' \
    >"$work/utter-release.rpmbuild"
  logged rpmbuild -bb --define "_topdir $work/rpmbuild" --define "payload $payload/rpm" \
    --define '__os_install_post %{nil}' "$work/utter-release.rpmbuild" >/dev/null
  keyrings[1]=$work/rpmbuild/RPMS/noarch/utter-release-$number-1.noarch.rpm
fi

apt=$new/apt
mkdir -p -- "$apt/pool/main/u/utter" "$apt/pool/main/u/utter-archive-keyring"
cp -- "${debs[@]}" "$apt/pool/main/u/utter/"
cp -- "${keyrings[0]}" "$apt/pool/main/u/utter-archive-keyring/"
mapfile -t architectures < <(printf '%s\n' "${debs[@]##*_}" | sed 's/\.deb$//' | LC_ALL=C sort -u)
for architecture in "${architectures[@]}"; do
  binary=$apt/dists/stable/main/binary-$architecture
  mkdir -p -- "$binary"
  (cd "$apt" && logged apt-ftparchive "${hashes[@]}" --arch "$architecture" packages pool/main) >"$binary/Packages"
  gzip -9n <"$binary/Packages" >"$binary/Packages.gz"
done
index "$apt/dists" true "${architectures[*]}"

mkdir -- "$new/rpm"
cp -- "${rpms[@]}" "$new/rpm/"
$keep || cp -- "${keyrings[1]}" "$new/rpm/"
# Debian's rpm calls gpg2, which Debian does not have, and without _gpg_path
# may sign from another home than gpg's.
rpmsign=(--define "_gpg_name $key" --define "__gpg $(command -v gpg)"
  --define '_gpg_sign_cmd_extra_args --batch' --define "_gpg_path $(cd -- "$home" && pwd)")
rpmsign --addsign "${rpmsign[@]}" "$new"/rpm/*.rpm >"$work/rpm.log" 2>&1 ||
  fail "rpmsign could not sign with $key: $(grep -v GPG_TTY "$work/rpm.log" | tail -n 1)"
! $keep || cp -- "${keyrings[1]}" "$new/rpm/"
logged createrepo_c --quiet --no-database --general-compress-type gz "$new/rpm"
sign --armor --detach-sign -o "$new/rpm/repodata/repomd.xml.asc" "$new/rpm/repodata/repomd.xml"

verify "$new/rpm/repodata/repomd.xml.asc" "$new/rpm/repodata/repomd.xml"
logged rpmkeys --dbpath "$work/rpmdb" --import "$new/utter.asc"
for rpm in "$new"/rpm/*.rpm; do
  [[ $(rpmkeys --dbpath "$work/rpmdb" --checksig -- "$rpm") == *': digests signatures OK' ]] ||
    fail "${rpm##*/} is not signed by utter.asc"
done

if [[ -e $out ]]; then
  mv -- "$out" "$work/old"
fi
mv -- "$new" "$out"
printf 'publish: %s in %s, for %s, with keyring packages %s, signed by %s\n' \
  "$(printf '%s\n' "$out"/releases/* | sed 's|.*/||' | sort -V | paste -sd ' ')" "$out" \
  "${architectures[*]}" "$number" "$key"
