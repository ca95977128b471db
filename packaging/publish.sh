#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Publishes release directories, each a SHA256SUMS and the files it lists,
# in OUT, to be served at UTTER_URL: an apt repository, an rpm repository
# whose copies of the RPMs are signed, each release's files under
# releases/VERSION with a signature of its SHA256SUMS, the public key, and
# the files that point apt and dnf there. Every release directory is given
# each time, as OUT is made anew of them alone; it is put in place of OUT
# only once all of it is made, so that a failure leaves OUT as it was. It
# signs with the secret key whose fingerprint is UTTER_SIGNING_KEY, in the
# GnuPG home of GNUPGHOME or the default one; while the release key is
# changed, UTTER_NEXT_KEY names the key that is to sign next, which
# utter.asc then holds too.
#   UTTER_SIGNING_KEY=FINGERPRINT UTTER_URL=ADDRESS packaging/publish.sh OUT DIST...
set -euo pipefail
here=$(dirname "$0")

fail() {
  printf 'publish: %s\n' "$1" >&2
  exit 1
}

(($# >= 2)) || {
  printf 'usage: UTTER_SIGNING_KEY=FINGERPRINT UTTER_URL=ADDRESS %s OUT DIST...\n' "$0" >&2
  exit 1
}
out=$1
shift
while [[ $out == ?*/ ]]; do out=${out%/}; done

missing=()
for need in gpg:gnupg gpgv:gpgv apt-ftparchive:apt-utils createrepo_c:createrepo-c \
  rpmsign:rpm rpmkeys:rpm; do
  command -v "${need%%:*}" >/dev/null || missing+=("${need%%:*} (Debian's package ${need#*:})")
done
((${#missing[@]} == 0)) || fail "this system lacks $(printf '%s, ' "${missing[@]}" | sed 's/, $//')"

home=${GNUPGHOME:-$HOME/.gnupg}
[[ -n ${UTTER_SIGNING_KEY:-} ]] ||
  fail 'no signing key: set UTTER_SIGNING_KEY to the fingerprint of the release key'
mapfile -t keys < <(gpg --batch --with-colons --list-secret-keys -- "$UTTER_SIGNING_KEY" 2>/dev/null |
  awk -F: '$1 == "sec" { primary = 1; next } primary && $1 == "fpr" { print $10; primary = 0 }')
((${#keys[@]} > 0)) || fail "no secret key $UTTER_SIGNING_KEY in the GnuPG home $home"
((${#keys[@]} == 1)) ||
  fail "UTTER_SIGNING_KEY=$UTTER_SIGNING_KEY names ${#keys[@]} secret keys: give the fingerprint of one"
key=${keys[0]}
exported=("$key")
if [[ -n ${UTTER_NEXT_KEY:-} ]]; then
  mapfile -t keys < <(gpg --batch --with-colons --list-keys -- "$UTTER_NEXT_KEY" 2>/dev/null |
    awk -F: '$1 == "pub" { primary = 1; next } primary && $1 == "fpr" { print $10; primary = 0 }')
  ((${#keys[@]} == 1)) || fail "UTTER_NEXT_KEY=$UTTER_NEXT_KEY names no one key in the GnuPG home $home"
  exported+=("${keys[0]}")
fi

url=${UTTER_URL:-}
[[ -n $url ]] || fail 'no UTTER_URL: set it to the address where OUT will be served'
while [[ $url == */ ]]; do url=${url%/}; done
# It is written into apt's and dnf's files, where a space would end it.
[[ $url =~ ^[A-Za-z][A-Za-z0-9+.-]*://[^[:space:]]+$ ]] ||
  fail "UTTER_URL is no address of the form SCHEME://HOST/PATH without spaces: $UTTER_URL"

parent=$(dirname -- "$out")
[[ -d $parent ]] || fail "no directory $parent to hold $out"
parent=$(cd -- "$parent" && pwd)
if [[ -L $out ]]; then
  fail "$out is a symbolic link: give the directory itself"
elif [[ -e $out ]]; then
  [[ -d $out ]] || fail "$out is not a directory"
  # OUT is replaced whole, so it must be an earlier publish, or empty.
  [[ -z $(ls -A -- "$out") || (-f $out/utter.asc && -f $out/utter.sources) ]] ||
    fail "$out holds something other than an earlier publish: give a new directory"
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
new=$work/new
mkdir -- "$new" "$new/releases" "$work/file"

# What is published of each release is the copy that was checked.
declare -A sums=() from=() listed=() held=()
versions=()
# The version, in each of the release's names.
v='([0-9][0-9A-Za-z.+~]*)'
for dist in "$@"; do
  [[ -d $dist ]] || fail "no directory $dist"
  [[ -f $dist/SHA256SUMS ]] || fail "$dist has no SHA256SUMS: give a release directory"
  cp -- "$dist/SHA256SUMS" "$work/SHA256SUMS"
  names=()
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
      held[$version]=$((${held[$version]:-0} + 1))
      mkdir -p -- "$new/releases/$version"
      mv -- "$work/file/$name" "$new/releases/$version/"
    fi
    names+=("$name")
  done <"$work/SHA256SUMS"
  ((${#names[@]} > 0)) || fail "$dist/SHA256SUMS lists no file"
  if [[ -z ${listed[$version]:-} ]]; then
    versions+=("$version")
    listed[$version]=${#names[@]}
    cp -- "$work/SHA256SUMS" "$work/SHA256SUMS.$version"
  fi
done

sign() {
  gpg --batch --yes --quiet --local-user "$key" "$@" 2>"$work/gpg.log" ||
    fail "gpg could not sign with $key: $(tail -n 1 "$work/gpg.log")"
}

for version in "${versions[@]}"; do
  release=$new/releases/$version
  if ((held[$version] > listed[$version])); then
    # Release directories of one version, as of several machines, are one
    # release, whose SHA256SUMS lists all their files.
    bash "$here/checksums.sh" "$release"
  else
    cp -- "$work/SHA256SUMS.$version" "$release/SHA256SUMS"
  fi
  sign --armor --detach-sign -o "$release/SHA256SUMS.asc" "$release/SHA256SUMS"
done

gpg --batch --armor --export -- "${exported[@]}" >"$new/utter.asc" 2>"$work/gpg.log" || true
[[ -s $new/utter.asc ]] || fail "gpg could not export $key: $(tail -n 1 "$work/gpg.log")"
gpg --batch --dearmor <"$new/utter.asc" >"$work/keyring.gpg"

shopt -s nullglob
debs=("$new"/releases/*/*.deb)
rpms=("$new"/releases/*/*.rpm)
((${#debs[@]} > 0)) || fail "no .deb in the release directories, for the apt repository"
((${#rpms[@]} > 0)) || fail "no .rpm in the release directories, for the rpm repository"

apt=$new/apt
pool=$apt/pool/main/u/utter
mkdir -p -- "$pool"
cp -- "${debs[@]}" "$pool/"
mapfile -t architectures < <(printf '%s\n' "${debs[@]##*_}" | sed 's/\.deb$//' | LC_ALL=C sort -u)
for architecture in "${architectures[@]}"; do
  binary=$apt/dists/stable/main/binary-$architecture
  mkdir -p -- "$binary"
  (cd "$apt" && apt-ftparchive --arch "$architecture" packages pool/main) >"$binary/Packages" \
    2>"$work/apt.log" || fail "apt-ftparchive failed: $(tail -n 1 "$work/apt.log")"
  gzip -9n <"$binary/Packages" >"$binary/Packages.gz"
done
release=(-o APT::FTPArchive::Release::Origin=utter -o APT::FTPArchive::Release::Label=utter
  -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable
  -o APT::FTPArchive::Release::Components=main
  -o "APT::FTPArchive::Release::Architectures=${architectures[*]}")
# Written beside, lest the Release being written list itself.
apt-ftparchive "${release[@]}" release "$apt/dists/stable" >"$work/Release" 2>"$work/apt.log" ||
  fail "apt-ftparchive failed: $(tail -n 1 "$work/apt.log")"
mv -- "$work/Release" "$apt/dists/stable/Release"
sign --clearsign -o "$apt/dists/stable/InRelease" "$apt/dists/stable/Release"
sign --armor --detach-sign -o "$apt/dists/stable/Release.gpg" "$apt/dists/stable/Release"

mkdir -- "$new/rpm"
cp -- "${rpms[@]}" "$new/rpm/"
# Debian's rpm calls gpg2, which Debian does not have, and without _gpg_path
# may sign from another home than gpg's.
rpmsign=(--define "_gpg_name $key" --define "__gpg $(command -v gpg)"
  --define '_gpg_sign_cmd_extra_args --batch')
[[ -z ${GNUPGHOME:-} ]] || rpmsign+=(--define "_gpg_path $(cd -- "$GNUPGHOME" && pwd)")
rpmsign --addsign "${rpmsign[@]}" "$new"/rpm/*.rpm >"$work/rpm.log" 2>&1 ||
  fail "rpmsign could not sign with $key: $(grep -v GPG_TTY "$work/rpm.log" | tail -n 1)"
createrepo_c --quiet --no-database --general-compress-type gz "$new/rpm" >"$work/rpm.log" 2>&1 ||
  fail "createrepo_c failed: $(tail -n 1 "$work/rpm.log")"
sign --armor --detach-sign -o "$new/rpm/repodata/repomd.xml.asc" "$new/rpm/repodata/repomd.xml"

printf '%s\n' "Types: deb" "URIs: $url/apt" "Suites: stable" "Components: main" \
  "Signed-By: /etc/apt/keyrings/utter.asc" >"$new/utter.sources"
printf '%s\n' "[utter]" "name=utter" "baseurl=$url/rpm" "enabled=1" "gpgcheck=1" \
  "repo_gpgcheck=1" "gpgkey=$url/utter.asc" >"$new/utter.repo"

# Nothing goes out that the published key does not verify.
verify() {
  gpgv --keyring "$work/keyring.gpg" "$@" >"$work/gpg.log" 2>&1 ||
    fail "the signature $1 does not verify with utter.asc: $(tail -n 1 "$work/gpg.log")"
}
verify "$apt/dists/stable/InRelease"
verify "$apt/dists/stable/Release.gpg" "$apt/dists/stable/Release"
verify "$new/rpm/repodata/repomd.xml.asc" "$new/rpm/repodata/repomd.xml"
for version in "${versions[@]}"; do
  verify "$new/releases/$version/SHA256SUMS.asc" "$new/releases/$version/SHA256SUMS"
done
rpmkeys --dbpath "$work/rpmdb" --import "$new/utter.asc" 2>"$work/rpm.log" ||
  fail "rpmkeys could not import utter.asc: $(tail -n 1 "$work/rpm.log")"
for rpm in "$new"/rpm/*.rpm; do
  [[ $(rpmkeys --dbpath "$work/rpmdb" --checksig -- "$rpm") == *': digests signatures OK' ]] ||
    fail "${rpm##*/} is not signed by utter.asc"
done

if [[ -e $out ]]; then
  mv -- "$out" "$work/old"
fi
mv -- "$new" "$out"
mapfile -t sorted < <(printf '%s\n' "${versions[@]}" | sort -V)
printf 'publish: %s in %s, for %s, signed by %s\n' "${sorted[*]}" "$out" "${architectures[*]}" "$key"
