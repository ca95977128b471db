#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Publishes a release by packaging/publish.sh, signed by throwaway keys that
# a copy of the README states, serves it over HTTP on this machine, and takes
# utter from it by the README's blocks, as users would: on each suite of the
# table of machines, amd64 and arm64 by qemu, and with dnf. Then the next
# version goes out with the next key beside the release key, then with the
# next key alone; then the index expires. Each attack of a mirror that holds
# no key is first seen to succeed without its defence, then to fail.
#   tests/publish.sh DIST...
# The DISTs, release directories of one version, hold the amd64 and arm64
# .debs and the x86_64 RPM. Needs root and CONTRIBUTING.md's set-up.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
alone tests/publish.sh "$@"

(($# > 0)) || fail 'usage: tests/publish.sh DIST...'
# packaging/publish.sh refuses a DIST with no SHA256SUMS.
mapfile -t dists < <(realpath -- "$@")
version=$(version_of "${dists[@]}")
rpm=utter-$version-1.x86_64.rpm
arch-test arm64 >/dev/null 2>&1 ||
  fail "this kernel runs no arm64 program, even by qemu: register its interpreter by .ci/binfmt.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/utter-publish.XXXXXX")
export GNUPGHOME=$work/gnupg
remove_work() {
  kill -KILL -1 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf --one-file-system "$work"
}
trap remove_work EXIT
mkdir -m 700 "$GNUPGHOME"
mkdir "$work/logs" "$work/systems" "$work/roots" "$work/served" "$work/tmp"

# Trials run side by side; finish prints their logs in the order they started.
trials=()
trial() { # name function argument...
  "${@:2}" >"$work/logs/$1" 2>&1 &
  trials+=("$!:$1")
}
finish() {
  local entry
  for entry in "${trials[@]}"; do
    wait "${entry%%:*}" || fail "${entry#*:} failed: $(cat "$work/logs/${entry#*:}")"
    cat "$work/logs/${entry#*:}"
  done
  trials=()
}

make_system() { # name arch suite package,...
  TMPDIR=$work/tmp make_root "$work/systems/$1.tar" "$2" "$3" --include="$4" >"$work/logs/$1.system" 2>&1 ||
    fail "mmdebstrap made no $1 system: $(cat "$work/logs/$1.system")"
}
# The suites of the table of machines, newest last; a system is SUITE-ARCH or dnf.
mapfile -t suites < <(cmake -P cmake/targets.cmake suites | cut -f 1)
apt_systems=("${suites[@]/%/-amd64}" "${suites[@]/%/-arm64}")
for system in "${apt_systems[@]}"; do
  trial "$system" make_system "$system" "${system#*-}" "${system%-*}" gnupg
done
trial dnf make_system dnf amd64 "${suites[-1]}" dnf,rpm,gnupg

bash tests/next_version.sh "$work/next" >"$work/next.dirs" 2>"$work/logs/next" &
next_job=$!

key=$(throwaway_key test)
next_key=$(throwaway_key next)
mirror=$(throwaway_key mirror)
revoked=$(throwaway_key revoked)

publish_tree "$work/tree-ours" "$key" "$next_key"
publish_tree "$work/tree-mirror" "$mirror"
publish_tree "$work/tree-revoked" "$revoked"

# The server prints its port once it listens on it.
read -r _ _ _ _ _ port _ < <(python3 -u -m http.server --bind 127.0.0.1 --directory "$work/served" 0 \
  2>"$work/logs/http") || fail "the HTTP server does not listen: $(cat "$work/logs/http")"
url=http://127.0.0.1:$port

# Each repository is served at a directory of its own, which its files name.
publish() { # name tree key dist...
  UTTER_SIGNING_KEY=$3 UTTER_URL=$url/$1 bash "$work/tree-$2/packaging/publish.sh" \
    "$work/served/$1" "${@:4}" >"$work/logs/publish-$1" 2>&1 ||
    fail "packaging/publish.sh of $1 failed: $(cat "$work/logs/publish-$1")"
}
# The RPM is replaced in a repository whose metadata is then made anew and
# signed by our key, so that only the package itself is wrong.
replace_rpm() { # name rpm
  local rpms=$work/served/$1/rpm
  cp "$2" "$rpms/"
  { createrepo_c --quiet --no-database --general-compress-type gz "$rpms" >>"$work/logs/publish-$1" 2>&1 &&
    gpg --batch --yes -u "$key" --armor --detach-sign -o "$rpms/repodata/repomd.xml.asc" \
      "$rpms/repodata/repomd.xml" 2>>"$work/logs/publish-$1"; } ||
    fail "the repository $1 was not remade: $(cat "$work/logs/publish-$1")"
}

for name in main stale dnf-mirror packages swapped repomd rpm-other unsigned sums; do
  publish "$name" ours "$key" "${dists[@]}"
done
# The mirror's repositories: its own, whose RPM is served beside our index,
# under its own key, and under its own key beside ours.
for name in other substituted added; do
  publish "$name" mirror "$mirror" "${dists[@]}"
done
gpg --batch --armor --export "$key" "$mirror" >"$work/served/added/utter.asc"
publish revoked revoked "$revoked" "${dists[@]}"
gpg --batch --quiet --import <(sed 's/^://' "$GNUPGHOME/openpgp-revocs.d/$revoked.rev") 2>>"$work/logs/gpg"
gpg --batch --armor --export "$revoked" >"$work/served/revoked/utter.asc"
# Packages.gz, and the copy that apt fetches by its hash, of other bytes
# but the size that Release gives, so that apt must check the hash: its
# gzip header states another time.
index=$work/served/packages/apt/dists/stable/main/binary-amd64/Packages.gz
for file in "$index" "${index%/*}/by-hash/SHA256/$(sha256sum <"$index" | cut -d ' ' -f 1)"; do
  printf '\1' | dd of="$file" bs=1 seek=4 conv=notrunc status=none
done
sed -i 's|<revision>|<revision>1|' "$work/served/repomd/rpm/repodata/repomd.xml"
replace_rpm rpm-other "$work/served/other/rpm/$rpm"
replace_rpm unsigned "$work/served/main/releases/$version/$rpm"
# A changed sum must fail the README's check of the signature, even where
# the file that it names is not there and the sums alone would pass.
sed -i '1y/0123456789abcdef/123456789abcdef0/' "$work/served/sums/releases/$version/SHA256SUMS"

finish

# A fresh SYSTEM at ROOT with no archive but this machine's; for apt, with a
# release of REPOSITORY in /tmp/utter, which apt's unprivileged downloader writes.
with_release() { # system root repository
  local file log=$work/logs/${2##*/}.download
  rm -rf --one-file-system "$2"
  mkdir "$2"
  tar -xf "$work/systems/$1.tar" -C "$2"
  rm -f "$2/etc/apt/sources.list" "$2"/etc/apt/sources.list.d/*
  install -d -m 1777 "$2/tmp/utter"
  [[ $1 != dnf ]] || return 0
  for file in utter.asc "releases/$version/SHA256SUMS" "releases/$version/SHA256SUMS.asc" \
    "releases/$version/utter_${version}_${1#*-}.deb"; do
    in_root "$2" /usr/lib/apt/apt-helper download-file "$url/$3/$file" "/tmp/utter/${file##*/}" \
      >>"$log" 2>&1 || fail "$1: apt-helper downloaded no release from $3: $(cat "$log")"
  done
}
# A README block, with KEY for the release key's, in ROOT's /tmp/utter,
# with UTTER_URL the repository's, changed by the sed EDIT if one is given.
block() { # root repository key name [edit]
  if [[ -z ${5:-} ]]; then
    UTTER_URL=$url/$2 bash tests/commands.sh --run --root "$1" --key "$3" README.md "$4" /tmp/utter
  else
    in_root "$1" UTTER_URL="$url/$2" bash -euo pipefail -c \
      "cd /tmp/utter && $(bash tests/commands.sh --key "$3" README.md "$4" | sed -e "$5")"
  fi
}
installed() { # root package: its version, if it is installed
  if [[ $(manager_of "$1") == dnf ]]; then
    ! in_root "$1" rpm -q "$2" >/dev/null || in_root "$1" rpm -q --qf '%{VERSION}' "$2"
  else
    in_root "$1" dpkg-query -W -f="\${Version}" "$2" 2>/dev/null || true
  fi
}
manager_of() { # root
  if [[ -x $1/usr/bin/dnf ]]; then printf 'dnf\n'; else printf 'apt\n'; fi
}
declare -A keyring=([apt]=utter-archive-keyring [dnf]=utter-release)
declare -A ring=([apt]=/usr/share/keyrings/utter-archive-keyring.pgp [dnf]=/etc/pki/rpm-gpg/RPM-GPG-KEY-utter)
# utter VERSION runs at ROOT, with its keyring package NUMBER, of the KEYs.
holds() { # root name version number [key...]
  local manager
  manager=$(manager_of "$1")
  [[ $(installed "$1" utter) == "$3" && $(installed "$1" "${keyring[$manager]}") == "$4" ]] ||
    fail "$2: $manager left utter $(installed "$1" utter) and ${keyring[$manager]} $(installed "$1" "${keyring[$manager]}"), not $3 and $4"
  (($# == 4)) || [[ $(keys_in <"$1${ring[$manager]}") == "$(printf '%s\n' "${@:5}" | LC_ALL=C sort)" ]] ||
    fail "$2: ${ring[$manager]} holds $(keys_in <"$1${ring[$manager]}" | paste -sd ' '), not ${*:5}"
  smoke in_root "$1" utter
}

# A fresh system for NAME takes utter from REPOSITORY by the README's
# blocks. One that is stale takes utter but not its keyring package: the
# key that it was given is all that it will ever know.
installs() { # name repository
  local root=$work/roots/$1 log=$work/logs/$1.manager name system=${1%-stale} number=1 edit=
  local blocks=(verify apt-repository)
  [[ $1 != dnf* ]] || system=dnf blocks=(dnf-repository)
  [[ $1 != *-stale ]] || number='' edit='s/ utter-archive-keyring$//'
  with_release "$system" "$root" "$2"
  for name in "${blocks[@]}"; do
    block "$root" "$2" "$key" "$name" "$edit" </dev/null >"$log" 2>&1 ||
      fail "$1: the README's $name block failed: $(cat "$log")"
  done
  ! grep -E 'Importing GPG key|Is this ok' "$log" || fail "$1: dnf offered a key: $(cat "$log")"
  holds "$root" "$1" "$version" "$number"
}
# dnf leaves a gpg-agent running for each key ring that it checked
# repomd.xml by, which must end with it.
update() { # root name: apt-get update and upgrade, or dnf upgrade, logged in $work/logs/NAME.update
  local status=0 ring log=$work/logs/$2.update
  if [[ $(manager_of "$1") == apt ]]; then
    in_root "$1" bash -c 'apt-get update --error-on=any && apt-get upgrade -y' </dev/null >"$log" 2>&1
    return
  fi
  in_root "$1" dnf -y upgrade --refresh </dev/null >"$log" 2>&1 || status=$?
  for ring in "$1"/var/cache/dnf/*/pubring; do
    [[ ! -d $ring ]] || in_root "$1" gpgconf --homedir "${ring#"$1"}" --kill all || true
  done
  return "$status"
}
upgrade() { # name version number key...
  local root=$work/roots/$1 manager
  manager=$(manager_of "$root")
  update "$root" "$1" || fail "$1: the upgrade by $manager failed: $(cat "$work/logs/$1.update")"
  holds "$root" "$1" "${@:2}"
  printf 'publish: %s: upgraded by %s to utter %s and %s %s, and %s holds %s\n' "$1" "$manager" "$2" \
    "${keyring[$manager]}" "${3:-"(none)"}" "${ring[$manager]}" "${*:4}"
}
# A refusal must name what the manager found wrong: PATTERN, of its output.
refused() { # name what log pattern
  local line
  line=$(grep -m 1 -E "$4" "$3" | sed 's/^ *//') || fail "$1: refused $2, but not by /$4/: $(cat "$3")"
  printf 'publish: %s: refused %s: %s\n' "$1" "$2" "$line"
}
refuses_update() { # root name what pattern
  ! update "$1" "$2" || fail "$2: took $3: $(cat "$work/logs/$2.update")"
  refused "$2" "$3" "$work/logs/$2.update" "$4"
}
# The README's BLOCK, with KEY, by default the release key, refuses
# REPOSITORY on a fresh SYSTEM, where WHAT is wrong, and installs no utter.
refusal() { # system repository block what pattern [key]
  local root=$work/roots/$1-$2 log=$work/logs/$1-$2.manager
  with_release "$1" "$root" "$2"
  ! block "$root" "$2" "${6:-$key}" "$3" </dev/null >"$log" 2>&1 || fail "$1-$2: the $3 block took $4: $(cat "$log")"
  [[ -z $(installed "$root" utter) ]] || fail "$1-$2: the $3 block refused $4, yet utter is installed: $(cat "$log")"
  rm -rf --one-file-system "$root"
  refused "$1-$2" "$4 by the $3 block" "$log" "$5"
}
# A key that the mirror chose is taken by the blocks without their check,
# and refused by them as they stand.
# shellcheck disable=SC2016 # the block's own $key
unchecked='/--with-colons --list-keys/,/END {/d; s/VALIDSIG \.\* \$key\\\$/VALIDSIG/; s/--export "\$key"/--export/'
key_attack() { # system repository key what block...
  local root=$work/roots/$1-$2 log=$work/logs/$1-$2.manager name
  for name in "${@:5}"; do
    with_release "$1" "$root" "$2"
    block "$root" "$2" "$3" "$name" "$unchecked" </dev/null >"$log" 2>&1 ||
      fail "$1-$2: without its check of the key, the $name block refused $4 too: $(cat "$log")"
    refusal "$1" "$2" "$name" "$4, which it took without its check," '^utter\.asc: ' "$3"
  done
}
# Once the mirror serves its own key and signatures, a system that takes the
# key from the mirror, as utter.repo did before it named a file of its own,
# upgrades to what the mirror chose; one that took utter-release, to nothing.
dnf_mirror() {
  local log=$work/logs/dnf-mirror.update
  sed -i "s|^gpgkey=.*|gpgkey=$url/dnf-mirror/utter.asc|" "$work/roots/dnf-unchecked/etc/yum.repos.d/utter.repo"
  { update "$work/roots/dnf-unchecked" dnf-unchecked &&
    [[ $(installed "$work/roots/dnf-unchecked" utter) == "$next" ]]; } ||
    fail "dnf-unchecked: with its key from the mirror, dnf took not the mirror's $next: $(cat "$work/logs/dnf-unchecked.update")"
  printf 'publish: dnf-unchecked: with its key from the mirror, upgraded to the mirror'"'"'s %s\n' "$next"
  refuses_update "$work/roots/dnf-mirror" dnf-mirror "the mirror's own key and signatures" \
    'GPG signature verification error'
  same "dnf-mirror: utter, once dnf refused the mirror" "$(installed "$work/roots/dnf-mirror" utter)" "$version"
  ! grep -E 'Importing GPG key|Is this ok' "$log" || fail "dnf-mirror: dnf offered a key: $(cat "$log")"
}

for system in "${apt_systems[@]}"; do
  trial "$system" installs "$system" main
done
trial dnf installs dnf main
trial dnf-mirror installs dnf-mirror dnf-mirror
trial dnf-unchecked installs dnf-unchecked dnf-mirror
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-stale" installs "$system-stale" stale
  trial "$system-packages" refusal "$system" packages apt-repository 'a changed Packages.gz' \
    '(Packages(\.gz)?|by-hash/SHA256/[0-9a-f]+) +Hash Sum mismatch'
  trial "$system-sums" refusal "$system" sums verify 'a changed SHA256SUMS' 'BAD signature'
  trial "$system-substituted" key_attack "$system" substituted "$key" "a key of the mirror's own" \
    verify apt-repository
  trial "$system-added" key_attack "$system" added "$key" \
    "the release key with one of the mirror's beside it" verify apt-repository
  # apt itself refuses an index of a revoked key, as gpg does not a
  # signature: "The following signatures were invalid: REVKEYSIG".
  trial "$system-revoked" key_attack "$system" revoked "$revoked" 'a revoked key' verify
done
trial dnf-repomd refusal dnf repomd dnf-repository 'a changed repomd.xml' \
  'repomd.xml GPG signature verification error: Bad GPG signature'
trial dnf-rpm-other refusal dnf rpm-other dnf-repository 'an RPM signed by another key' \
  "Public key for $rpm is not installed"
trial dnf-unsigned refusal dnf unsigned dnf-repository 'an unsigned RPM' "Package $rpm is not signed"
finish

wait "$next_job" || fail "tests/next_version.sh failed: $(cat "$work/logs/next")"
mapfile -t next_dists <"$work/next.dirs"
next=$(version_of "${next_dists[@]}")
UTTER_NEXT_KEY=$next_key publish main ours "$key" "${dists[@]}" "${next_dists[@]}"
UTTER_NEXT_KEY=$next_key publish stale ours "$key" "${dists[@]}" "${next_dists[@]}"
rm -r "$work/served/dnf-mirror"
publish dnf-mirror mirror "$mirror" "${dists[@]}" "${next_dists[@]}"
cp "$work/served/main/releases/$next/utter_${next}_amd64.deb" \
  "$work/served/swapped/apt/pool/main/u/utter/utter_${version}_amd64.deb"

for system in "${apt_systems[@]}"; do
  trial "$system-upgrade" upgrade "$system" "$next" 2 "$key" "$next_key"
done
trial dnf-upgrade upgrade dnf "$next" 2 "$key" "$next_key"
trial dnf-mirror dnf_mirror
# The next version's package is larger, which apt tells before it hashes.
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-swapped" refusal "$system" swapped apt-repository 'a .deb swapped for another' \
    "utter_${version}_amd64.deb +(File has unexpected size|Hash Sum mismatch)"
  trial "$system-stale-upgrade" upgrade "$system-stale" "$next" '' "$key"
done
finish

publish main ours "$next_key" "${dists[@]}" "${next_dists[@]}"
publish stale ours "$next_key" "${dists[@]}" "${next_dists[@]}"
for system in "${apt_systems[@]}"; do
  trial "$system-key-change" upgrade "$system" "$next" 3 "$next_key"
  [[ $system != *-amd64 ]] || trial "$system-stale-key-change" refuses_update "$work/roots/$system-stale" \
    "$system-stale" "the index of the next key, which it was never given" "NO_PUBKEY ${next_key: -16}|Missing key $next_key"
done
trial dnf-key-change upgrade dnf "$next" 3 "$next_key"
finish

UTTER_SIGNING_KEY=$next_key UTTER_VALID_SECONDS=5 bash "$work/tree-ours/packaging/publish.sh" \
  --refresh "$work/served/main" >"$work/logs/refresh" 2>&1 || fail "--refresh failed: $(cat "$work/logs/refresh")"
cp -a "$work/served/main" "$work/served/frozen"
frozen=$work/served/frozen/apt/dists/stable
sed -i '/^Valid-Until: /d' "$frozen/Release"
gpg --batch --yes -u "$next_key" --clearsign -o "$frozen/InRelease" "$frozen/Release"
gpg --batch --yes -u "$next_key" --armor --detach-sign -o "$frozen/Release.gpg" "$frozen/Release"
sleep 6
expiry() { # system
  local root=$work/roots/$1 sources=$work/roots/$1/etc/apt/sources.list.d/utter.sources
  sed -i "s|$url/main/|$url/frozen/|" "$sources"
  update "$root" "$1-frozen" || fail "$1: an index with no term was refused: $(cat "$work/logs/$1-frozen.update")"
  printf 'publish: %s: took an index with no term, as old as the one that expired\n' "$1"
  sed -i "s|$url/frozen/|$url/main/|" "$sources"
  refuses_update "$root" "$1" 'an expired index' 'is expired|is no longer valid'
}
for system in "${suites[@]/%/-amd64}"; do
  trial "$system-expired" expiry "$system"
done
finish
