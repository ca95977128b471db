#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks what packaging/publish.sh makes of release directories, build/release
# by default, with a throwaway key: the layout that apt and dnf are pointed
# at, signatures that the published key verifies, the release's files byte
# for byte, RPM copies that are signed and that rpmsign --delsign turns back
# into the release's RPMs byte for byte, as rpm 4.20 of Debian 13, where the
# release is made, does, and a second publish over the first. Then that each bad input, as a missing key
# or a file that does not match its sum, fails with its own message and
# leaves OUT and the directory that holds it as they were. Needs no apt or
# dnf client, only what publish.sh needs.
#   tests/publish_inputs.sh [DIST...]
set -euo pipefail
dists=()
for dist in "$@"; do
  dists+=("$(realpath -- "$dist")")
done
cd "$(dirname "$0")/.."
((${#dists[@]} > 0)) || dists=("$PWD/build/release")

fail() {
  printf 'publish_inputs: %s\n' "$1" >&2
  exit 1
}
pass() {
  printf 'publish_inputs: %s%s\n' "${again:-}" "$1"
}

for dist in "${dists[@]}"; do
  [[ -f $dist/SHA256SUMS ]] || fail "no release in $dist: make one with cmake --workflow --preset release --fresh"
done
work=$(mktemp -d)
export GNUPGHOME=$work/gnupg
# The agent that gpg starts would outlive the home that it serves.
trap 'gpgconf --kill all 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$GNUPGHOME"
fingerprint_of() { # USER-ID: the fingerprint of its key
  gpg --batch --with-colons --list-keys -- "=$1" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}
for user in 'utter test <test@invalid>' 'utter other <other@invalid>'; do
  gpg --batch --quiet --passphrase '' --quick-gen-key "$user" rsa3072 sign never 2>/dev/null
done
key=$(fingerprint_of 'utter test <test@invalid>')
# A key whose public half alone is in the home: it must not be exported, nor
# taken for a signing key.
other=$(fingerprint_of 'utter other <other@invalid>')
gpg --batch --yes --quiet --delete-secret-keys -- "$other"
export UTTER_SIGNING_KEY=$key UTTER_URL=http://127.0.0.1:8000/
url=http://127.0.0.1:8000

publish() {
  bash packaging/publish.sh "$@" >"$work/stdout" 2>"$work/stderr"
}
# DIRECTORY: a sum of the names, types, modes, times and contents of all
# that it holds.
fingerprint() {
  (cd "$1" && find . -mindepth 1 -printf '%P %y %m %T@ %l\n' | LC_ALL=C sort &&
    find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0r sha256sum --) | sha256sum
}
listed() { # DIST: the names that its SHA256SUMS lists
  awk '{ sub(/^\*/, "", $2); print $2 }' "$1/SHA256SUMS"
}
version_of() { # DIST: the version in the names of its .deb files
  listed "$1" | sed -n 's/^utter_\([^_]*\)_.*\.deb$/\1/p' | head -n 1
}

# Each version, with the DISTs that hold it, and each architecture of a .deb.
declare -A of_version=()
expected=(utter.asc utter.repo utter.sources apt/dists/stable/InRelease apt/dists/stable/Release
  apt/dists/stable/Release.gpg rpm/repodata/repomd.xml rpm/repodata/repomd.xml.asc)
architectures=()
for dist in "${dists[@]}"; do
  version=$(version_of "$dist")
  [[ -n $version ]] || fail "$dist holds no .deb to take a version from"
  of_version[$version]+="$dist"$'\n'
  expected+=("releases/$version/SHA256SUMS" "releases/$version/SHA256SUMS.asc")
  while IFS= read -r name; do
    expected+=("releases/$version/$name")
    case $name in
    *.deb)
      architecture=${name##*_}
      architecture=${architecture%.deb}
      architectures+=("$architecture")
      expected+=("apt/pool/main/u/utter/$name" "apt/dists/stable/main/binary-$architecture/Packages"
        "apt/dists/stable/main/binary-$architecture/Packages.gz")
      ;;
    *.rpm) expected+=("rpm/$name") ;;
    esac
  done < <(listed "$dist")
done
mapfile -t expected < <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort -u)
mapfile -t architectures < <(printf '%s\n' "${architectures[@]}" | LC_ALL=C sort -u)

mkdir "$work/site" "$work/rpmdb"
out=$work/site/out
publish "$out" "${dists[@]}" || fail "publish failed: $(cat "$work/stderr")"
pass "$(cat "$work/stdout")"

# What a publish in OUT must hold, whatever was there before.
check_publish() {
  local held listing beside apt=$out/apt architecture binary name rpm version dist
  beside=$(find "$work/site" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd ' ')
  [[ $beside == out ]] || fail "publish left beside OUT: $beside"
  [[ -z $(find "$out" ! -type f ! -type d) ]] || fail "OUT holds what is neither file nor directory"
  # createrepo_c's own files are named by their sums.
  held=$(cd "$out" && find . -type f -printf '%P\n' | grep -v '^rpm/repodata/[0-9a-f]*-[a-z]*\.xml\.gz$' |
    LC_ALL=C sort)
  [[ $held == "$(printf '%s\n' "${expected[@]}")" ]] ||
    fail "OUT differs from the layout: $(diff <(printf '%s\n' "${expected[@]}") - <<<"$held" | grep '^[<>]' |
      paste -sd ' ')"
  grep -q '<location href="repodata/[0-9a-f]*-primary\.xml\.gz"/>' "$out/rpm/repodata/repomd.xml" ||
    fail "repomd.xml names no primary.xml.gz"
  pass "OUT holds the layout: ${#expected[@]} files beside createrepo_c's, and nothing beside OUT"

  [[ $(cat "$out/utter.sources") == "Types: deb
URIs: $url/apt
Suites: stable
Components: main
Signed-By: /etc/apt/keyrings/utter.asc" ]] || fail "utter.sources is $(cat "$out/utter.sources")"
  [[ $(cat "$out/utter.repo") == "[utter]
name=utter
baseurl=$url/rpm
enabled=1
gpgcheck=1
repo_gpgcheck=1
gpgkey=$url/utter.asc" ]] || fail "utter.repo is $(cat "$out/utter.repo")"
  pass "utter.sources and utter.repo point at $url, given with a slash at its end"

  [[ $(gpg --batch --with-colons --show-keys "$out/utter.asc" 2>/dev/null | awk -F: '$1 == "pub" { getline; print $10 }') == \
    "$key" ]] || fail "utter.asc holds other keys than $key, or none"
  gpg --batch --dearmor <"$out/utter.asc" >"$work/keyring.gpg"
  verify() { # SIGNATURE [FILE]
    gpgv --keyring "$work/keyring.gpg" "$@" >"$work/gpgv" 2>&1 ||
      fail "${1#"$out"/} does not verify with utter.asc: $(cat "$work/gpgv")"
  }
  verify "$apt/dists/stable/InRelease"
  gpgv --keyring "$work/keyring.gpg" --output "$work/inrelease" "$apt/dists/stable/InRelease" 2>/dev/null
  cmp -s "$work/inrelease" "$apt/dists/stable/Release" || fail "InRelease signs other text than Release"
  verify "$apt/dists/stable/Release.gpg" "$apt/dists/stable/Release"
  verify "$out/rpm/repodata/repomd.xml.asc" "$out/rpm/repodata/repomd.xml"
  for version in "${!of_version[@]}"; do
    verify "$out/releases/$version/SHA256SUMS.asc" "$out/releases/$version/SHA256SUMS"
  done
  pass "utter.asc holds $key alone, and gpgv verifies with it InRelease, Release.gpg, repomd.xml.asc and SHA256SUMS.asc of ${!of_version[*]}"

  release=$apt/dists/stable/Release
  for field in 'Suite: stable' 'Codename: stable' 'Components: main' \
    "Architectures: ${architectures[*]}"; do
    grep -qxF "$field" "$release" || fail "Release says no $field: $(cat "$release")"
  done
  grep -q '^Date: ' "$release" || fail "Release has no date"
  for architecture in "${architectures[@]}"; do
    binary=$apt/dists/stable/main/binary-$architecture
    cmp -s <(gzip -dc "$binary/Packages.gz") "$binary/Packages" ||
      fail "Packages.gz of $architecture is not its Packages"
    for name in Packages Packages.gz; do
      sed -n '/^SHA256:$/,/^[^ ]/p' "$release" |
        grep -qx " $(sha256sum <"$binary/$name" | cut -d ' ' -f 1) *$(stat -c %s "$binary/$name") main/binary-$architecture/$name" ||
        fail "Release has not the SHA256 and size of binary-$architecture/$name"
    done
    listing=$(awk '/^Filename: / { name = $2 } /^SHA256: / { print $2 "  " name }' "$binary/Packages" |
      LC_ALL=C sort)
    [[ $listing == "$(for dist in "${dists[@]}"; do
      grep "  utter_[^_]*_${architecture}\.deb$" "$dist/SHA256SUMS" | sed 's|  |  pool/main/u/utter/|'
    done | LC_ALL=C sort -u)" ]] || fail "Packages of $architecture lists $listing"
  done
  pass "Release is of suite stable, for ${architectures[*]}, with the sums of each Packages, which lists each .deb with its SHA256"

  for dist in "${dists[@]}"; do
    version=$(version_of "$dist")
    while IFS= read -r name; do
      cmp -s "$dist/$name" "$out/releases/$version/$name" || fail "releases/$version/$name is not $dist's"
      if [[ $name == *.deb ]]; then
        cmp -s "$dist/$name" "$apt/pool/main/u/utter/$name" || fail "the pool's $name is not $dist's"
      fi
    done < <(listed "$dist")
  done
  for version in "${!of_version[@]}"; do
    mapfile -t holders <<<"${of_version[$version]%$'\n'}"
    if ((${#holders[@]} == 1)); then
      cmp -s "${holders[0]}/SHA256SUMS" "$out/releases/$version/SHA256SUMS" ||
        fail "releases/$version/SHA256SUMS is not ${holders[0]}'s"
    else
      [[ $(listed "$out/releases/$version") == "$(for dist in "${holders[@]}"; do listed "$dist"; done |
        LC_ALL=C sort -u)" ]] || fail "releases/$version/SHA256SUMS lists not the files of ${holders[*]}"
    fi
    (cd "$out/releases/$version" && sha256sum --quiet -c SHA256SUMS) ||
      fail "releases/$version/SHA256SUMS does not match"
  done
  pass "each release's files and its SHA256SUMS are byte for byte its directory's, and so are the pool's .deb files"

  rm -rf "$work/rpmdb"
  rpmkeys --dbpath "$work/rpmdb" --import "$out/utter.asc"
  for dist in "${dists[@]}"; do
    while IFS= read -r name; do
      [[ $name == *.rpm ]] || continue
      rpm=$out/rpm/$name
      [[ $(rpmkeys --dbpath "$work/rpmdb" --checksig -- "$rpm") == "$rpm: digests signatures OK" ]] ||
        fail "rpm/$name is not signed by utter.asc: $(rpmkeys --dbpath "$work/rpmdb" -Kv -- "$rpm")"
      [[ $(rpmkeys --dbpath "$work/rpmdb" --checksig -- "$dist/$name") == "$dist/$name: digests OK" ]] ||
        fail "$dist/$name is signed, or broken"
      cp "$rpm" "$work/delsigned.rpm"
      # The lead, which rpm reads no more, takes the number of the target's
      # machine when rpmsign writes the RPM anew.
      rpmsign --target "$(rpm -qp --qf '%{ARCH}' -- "$dist/$name")" --delsign "$work/delsigned.rpm" >/dev/null
      cmp -s "$work/delsigned.rpm" "$dist/$name" ||
        fail "rpmsign --delsign of rpm/$name gives not $dist's RPM back, byte for byte, as rpm 4.20 does"
    done < <(listed "$dist")
  done
  pass "each RPM's copy is signed by utter.asc, the release's RPM is not, and rpmsign --delsign gives the release's back byte for byte"
}

check_publish
publish "$out" "${dists[@]}" "${dists[@]}" || fail "publishing again failed: $(cat "$work/stderr")"
pass "published again over OUT, with each directory given twice"
again='again: ' check_publish
mkdir "$work/next"
UTTER_NEXT_KEY=$other publish "$work/next/out" "${dists[0]}" ||
  fail "publish with UTTER_NEXT_KEY failed: $(cat "$work/stderr")"
[[ $(gpg --batch --with-colons --show-keys "$work/next/out/utter.asc" 2>/dev/null |
  awk -F: '$1 == "pub" { getline; print $10 }' | LC_ALL=C sort) == "$(printf '%s\n' "$key" "$other" | LC_ALL=C sort)" ]] ||
  fail "utter.asc holds not $key and UTTER_NEXT_KEY's $other"
gpg --batch --dearmor <"$work/next/out/utter.asc" >"$work/next.gpg"
gpgv --keyring "$work/next.gpg" "$work/next/out/apt/dists/stable/InRelease" 2>/dev/null ||
  fail "InRelease does not verify with utter.asc of two keys"
pass "with UTTER_NEXT_KEY, utter.asc holds that key too, beside the one that signs"

# Bad input. Each DIST made here is a copy of the first with one fault.
dist=${dists[0]}
version=$(version_of "$dist")
mapfile -t names < <(listed "$dist")
deb=$(listed "$dist" | grep '\.deb$' | head -n 1)
tarball=$(listed "$dist" | grep -- '-linux-.*\.tar\.gz$' | head -n 1)
[[ -n $deb && -n $tarball ]] || fail "$dist holds no .deb or no binary tarball"
faulty() { # NAME: a copy of DIST's release files in $work/faulty/NAME
  mkdir -p "$work/faulty/$1"
  (cd "$dist" && cp -- SHA256SUMS "${names[@]}" "$work/faulty/$1/")
}
faulty unsummed
rm "$work/faulty/unsummed/SHA256SUMS"
faulty lacking
rm "$work/faulty/lacking/$tarball"
faulty altered
printf 'x' >>"$work/faulty/altered/$deb"
faulty rebuilt
printf 'x' >>"$work/faulty/rebuilt/$tarball"
bash packaging/checksums.sh "$work/faulty/rebuilt" "${names[@]}"
faulty versions
mv "$work/faulty/versions/$tarball" "$work/faulty/versions/${tarball/"$version"/0.0.1}"
bash packaging/checksums.sh "$work/faulty/versions"
faulty stranger
printf 'notes\n' >"$work/faulty/stranger/notes.txt"
bash packaging/checksums.sh "$work/faulty/stranger"
mkdir "$work/bin"
ln -s /usr/bin/* "$work/bin/"
rm "$work/bin/createrepo_c"

bad=$work/bad
mkdir "$bad"
# WHAT MESSAGE [VARIABLE=VALUE | -u VARIABLE]... -- [DIST...]: publish.sh
# in the environment so changed must exit 1, with MESSAGE at the start of its
# one line, and leave OUT as it was, in each of its states: an earlier
# publish, none, or, with STRAY set, a directory of something else.
refused() {
  local what=$1 message=$2 state before status states said
  shift 2
  local changes=()
  while [[ $1 != -- ]]; do
    changes+=("$1")
    shift
  done
  shift
  states=(earlier none) said='an earlier publish, and none'
  [[ -z ${STRAY:-} ]] || states=(stray) said='another directory'
  for state in "${states[@]}"; do
    rm -rf "$bad/out"
    case $state in
    earlier) cp -a "$out" "$bad/out" ;;
    stray) mkdir "$bad/out" && printf 'kept\n' >"$bad/out/notes.txt" ;;
    esac
    before=$(fingerprint "$bad")
    status=0
    env "${changes[@]}" bash packaging/publish.sh "$bad/out" "$@" >"$work/stdout" 2>"$work/stderr" ||
      status=$?
    ((status == 1)) || fail "$what, OUT $state: exit $status, not 1: $(cat "$work/stderr")"
    [[ $(wc -l <"$work/stderr") == 1 && $(cat "$work/stderr") == "$message"* ]] ||
      fail "$what, OUT $state: said $(cat "$work/stderr"), not $message"
    [[ ! -s $work/stdout ]] || fail "$what, OUT $state: wrote $(cat "$work/stdout")"
    [[ $(fingerprint "$bad") == "$before" ]] ||
      fail "$what, OUT $state: OUT, or the directory that holds it, changed: $(ls -A "$bad")"
  done
  pass "$what: refused, $(cat "$work/stderr"), and OUT as it was: $said"
}
refused 'no DIST' 'usage: ' --
refused 'no createrepo_c' "publish: this system lacks createrepo_c (Debian's package createrepo-c)" \
  PATH="$work/bin" -- "$dist"
refused 'UTTER_SIGNING_KEY unset' 'publish: no signing key: set UTTER_SIGNING_KEY' \
  -u UTTER_SIGNING_KEY -- "$dist"
refused 'UTTER_SIGNING_KEY empty' 'publish: no signing key: set UTTER_SIGNING_KEY' \
  UTTER_SIGNING_KEY= -- "$dist"
refused 'a key with no secret in the home' "publish: no secret key $other in the GnuPG home $GNUPGHOME" \
  UTTER_SIGNING_KEY="$other" -- "$dist"
refused 'UTTER_NEXT_KEY unknown' "publish: UTTER_NEXT_KEY=${key//?/0} names no one key" \
  UTTER_NEXT_KEY="${key//?/0}" -- "$dist"
refused 'UTTER_URL unset' 'publish: no UTTER_URL: set it' -u UTTER_URL -- "$dist"
refused 'no SHA256SUMS' "publish: $work/faulty/unsummed has no SHA256SUMS" -- "$work/faulty/unsummed"
refused 'a listed file missing' \
  "publish: $work/faulty/lacking/SHA256SUMS lists $tarball, which $work/faulty/lacking lacks" \
  -- "$work/faulty/lacking"
refused 'a file that does not match its sum' \
  "publish: $work/faulty/altered/$deb does not match its sum in $work/faulty/altered/SHA256SUMS" \
  -- "$work/faulty/altered"
refused 'two files of one name and version' \
  "publish: $dist and $work/faulty/rebuilt hold different files named $tarball, of version $version" \
  -- "$dist" "$work/faulty/rebuilt"
refused 'files of two versions' "publish: $work/faulty/versions holds files of two versions" \
  -- "$work/faulty/versions"
refused 'a file of no release' \
  "publish: $work/faulty/stranger/SHA256SUMS lists notes.txt, which is no file of a release of utter" \
  -- "$work/faulty/stranger"
STRAY=1 refused 'OUT of something else' "publish: $bad/out holds something other than an earlier publish" \
  -- "$dist"
