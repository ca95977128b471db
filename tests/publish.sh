#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Publishes a release by packaging/publish.sh, signed by a key made for the
# run, serves it over HTTP on this machine, and takes utter from it as its
# users would, by the README's blocks: on fresh Debian 12 and 13 systems,
# amd64 and arm64, the latter run by qemu through binfmt_misc, it checks the
# release's signature and installs from the apt repository, and dnf, on
# Debian 13, installs into an empty root; then the next version, made by
# tests/next_version.sh, is published beside it, and apt-get upgrade and
# dnf upgrade must bring it. Last, apt and dnf, each on its first contact
# with the repository, must refuse one that was changed after it was
# signed, signed by another key, or that holds a package that its key did
# not sign, each with its own error, and install nothing; and the README's
# check of a release must refuse a SHA256SUMS changed after it was signed. Every system is
# made once by mmdebstrap and unpacked anew for each trial; all that the
# test makes goes when it ends.
#   tests/publish.sh DIST...
# Each DIST is a release directory of the same version, as the release or
# gathered; together they hold the amd64 and arm64 .debs and the x86_64 RPM.
# Needs root; of .ci/packages, mmdebstrap, arch-test, gnupg, python3, rpm,
# createrepo-c, apt-utils and qemu-user-static, with its interpreters
# registered (.ci/binfmt.sh); and what tests/next_version.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/background.sh

fail() {
  printf 'publish: %s\n' "$1" >&2
  exit 1
}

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

# The systems, apt and what it needs, as fresh as mmdebstrap makes them:
# each made once, beside the rest.
declare -A system_job
make_system() { # name arch suite [mmdebstrap-option...]
  TMPDIR=$work/tmp mmdebstrap --quiet --variant=apt --architectures="$2" "${@:4}" "$3" \
    "$work/systems/$1.tar"
}
label_of() { # system
  local suite=${1%-*}
  suite=${suite/bookworm/12}
  printf 'Debian %s %s' "${suite/trixie/13}" "${1#*-}"
}
apt_systems=(bookworm-amd64 trixie-amd64 bookworm-arm64 trixie-arm64)
for system in "${apt_systems[@]}"; do
  background make_system "$system" "${system#*-}" "${system%-*}" >"$work/logs/$system" 2>&1
  system_job[$system]=$job
done
background make_system dnf amd64 trixie --include=dnf,rpm >"$work/logs/dnf" 2>&1
system_job[dnf]=$job

# The next version is built from the committed tree, beside the systems.
background bash tests/next_version.sh "$work/next" >"$work/next.dirs" 2>"$work/logs/next"
next_job=$job

gpg_key() { # name email: a new key, whose fingerprint it prints
  gpg --batch --passphrase '' --quick-gen-key "$1 <$2>" rsa3072 sign never 2>>"$work/logs/gpg" ||
    fail "gpg made no key: $(cat "$work/logs/gpg")"
  gpg --with-colons --list-keys "$2" 2>>"$work/logs/gpg" | awk -F: '$1 == "fpr" { print $10; exit }'
}
key=$(gpg_key 'utter test' test@invalid)
other=$(gpg_key 'utter other' other@invalid)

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
publish() { # name key dist...
  UTTER_SIGNING_KEY=$2 UTTER_URL=$url/$1 bash packaging/publish.sh "$work/served/$1" "${@:3}" \
    >"$work/logs/publish-$1" 2>&1 ||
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

publish main "$key" "${dists[@]}"
publish packages "$key" "${dists[@]}"
# One letter of the first Description changed, in Packages and Packages.gz
# alike, whose size Release gives: one that keeps it is taken, so that apt
# must check the hash.
index=$work/served/packages/apt/dists/stable/main/binary-amd64/Packages
size=$(stat -c %s "$index.gz")
changed=false
for letter in {a..z}; do
  sed "0,/^Description: /s/^Description: ./Description: $letter/" "$index" >"$work/Packages"
  ! cmp -s "$work/Packages" "$index" || continue
  (($(gzip -9n <"$work/Packages" | wc -c) == size)) || continue
  mv "$work/Packages" "$index"
  gzip -9n <"$index" >"$index.gz"
  changed=true
  break
done
$changed || fail "no letter in place of the first of Packages' Description keeps Packages.gz at $size bytes"
publish other "$other" "${dists[@]}"
cp "$work/served/main/utter.asc" "$work/served/other/utter.asc"
publish swapped "$key" "${dists[@]}"
publish repomd "$key" "${dists[@]}"
sed -i 's|<revision>|<revision>1|' "$work/served/repomd/rpm/repodata/repomd.xml"
publish rpm-other "$key" "${dists[@]}"
cp "$(file_in "utter-$version-1.x86_64.rpm" "${dists[@]}")" "$work/utter-$version-1.x86_64.rpm"
# Debian's rpm names a gpg2 that Debian has not.
rpmsign --define "__gpg $(command -v gpg)" --define "_gpg_name $other" \
  --addsign "$work/utter-$version-1.x86_64.rpm" >"$work/logs/rpmsign" 2>&1 ||
  fail "rpmsign failed: $(cat "$work/logs/rpmsign")"
replace_rpm rpm-other "$work/utter-$version-1.x86_64.rpm"
publish unsigned "$key" "${dists[@]}"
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
check_utter() { # root utter label
  local written
  written=$(in_root "$1" "$2" hello brave world) ||
    fail "$3: utter failed: $written"
  [[ $written == 'hello brave world' ]] || fail "$3: utter hello brave world wrote $written"
}
apt_version() { # root label
  in_root "$1" dpkg-query -W -f="\${Version}" utter 2>/dev/null || fail "$2: dpkg-query knows no utter"
}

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

apt_install() { # system
  local root=$work/roots/$1 label arch=${1#*-} log=$work/logs/$1.manager
  label=$(label_of "$1")
  unpack "$1" "$root"
  download "$root" "$url/main" utter.asc utter.sources "releases/$version/SHA256SUMS" \
    "releases/$version/SHA256SUMS.asc" "releases/$version/utter_${version}_$arch.deb" \
    >"$log" 2>&1 || fail "$label: apt-helper downloaded no release: $(cat "$log")"
  bash tests/commands.sh --run --root "$root" README.md verify /tmp/utter </dev/null >"$log" 2>&1 ||
    fail "$label: the README's verify block failed: $(cat "$log")"
  bash tests/commands.sh --run --root "$root" README.md apt-repository /tmp/utter </dev/null \
    >"$log" 2>&1 || fail "$label: the README's apt-repository block failed: $(cat "$log")"
  [[ $(apt_version "$root" "$label") == "$version" ]] ||
    fail "$label: apt installed utter $(apt_version "$root" "$label"), not $version"
  check_utter "$root" utter "$label"
}
apt_upgrade() { # system
  local root=$work/roots/$1 label log=$work/logs/$1.manager
  label=$(label_of "$1")
  in_root "$root" bash -c 'apt-get update && apt-get upgrade -y' </dev/null >"$log" 2>&1 ||
    fail "$label: apt-get update && apt-get upgrade -y failed: $(cat "$log")"
  [[ $(apt_version "$root" "$label") == "$next" ]] ||
    fail "$label: apt-get upgrade left utter $(apt_version "$root" "$label"), not $next: $(cat "$log")"
  check_utter "$root" utter "$label"
  printf 'publish: %s: verified SHA256SUMS, installed %s by apt, upgraded to %s\n' "$label" \
    "$version" "$next"
}
# A refusal must name what the manager found wrong: PATTERN, of its output.
apt_refusal() { # system repository what pattern
  local root=$work/roots/$1-$2 label log=$work/logs/$1-$2.manager line
  label=$(label_of "$1")
  unpack "$1" "$root"
  download "$root" "$url/$2" utter.asc utter.sources >"$log" 2>&1 ||
    fail "$label: apt-helper downloaded nothing from $2: $(cat "$log")"
  if bash tests/commands.sh --run --root "$root" README.md apt-repository /tmp/utter </dev/null \
    >"$log" 2>&1; then
    fail "$label: apt did not refuse $3, but installed utter: $(cat "$log")"
  fi
  line=$(grep -m 1 -E "$4" "$log" | sed 's/^ *//') ||
    fail "$label: apt refused $3, but not by /$4/: $(cat "$log")"
  ! in_root "$root" dpkg-query -W utter >/dev/null 2>&1 ||
    fail "$label: apt refused $3, yet utter is installed: $(cat "$log")"
  rm -rf --one-file-system "$root"
  printf 'publish: %s: apt refused %s: %s\n' "$label" "$3" "$line"
}

# A SHA256SUMS whose first sum is changed, as it would be beside a file
# that someone swapped, must fail the README's check of its signature, even
# where the file that it names is not there and the sums alone would pass.
verify_refusal() { # system
  local root=$work/roots/$1-sums label log=$work/logs/$1-sums.manager line
  label=$(label_of "$1")
  unpack "$1" "$root"
  download "$root" "$url/main" utter.asc "releases/$version/SHA256SUMS" \
    "releases/$version/SHA256SUMS.asc" "releases/$version/utter_${version}_amd64.deb" \
    >"$log" 2>&1 || fail "$label: apt-helper downloaded no release: $(cat "$log")"
  sed -i '1y/0123456789abcdef/123456789abcdef0/' "$root/tmp/utter/SHA256SUMS"
  if bash tests/commands.sh --run --root "$root" README.md verify /tmp/utter </dev/null \
    >"$log" 2>&1; then
    fail "$label: the README's verify block passed a changed SHA256SUMS: $(cat "$log")"
  fi
  line=$(grep -m 1 -E 'BAD signature|Message has been manipulated' "$log" | sed 's/^ *//') ||
    fail "$label: the README's verify block failed on a changed SHA256SUMS, but not for its signature: $(cat "$log")"
  rm -rf --one-file-system "$root"
  printf 'publish: %s: the README'"'"'s verify block refused a changed SHA256SUMS: %s\n' "$label" "$line"
}

# Every dnf trial has a root of its own, empty at first, and a directory of
# repository files of its own, both in the one Debian 13 system with dnf.
dnf_root=$work/roots/dnf
# dnf leaves a gpg-agent running for each key ring that it checked
# repomd.xml by, which is stopped as dnf ends.
dnf_in() { # trial dnf-argument...
  local status=0 ring
  in_root "$dnf_root" dnf --installroot="/trials/$1/root" --setopt=reposdir="/trials/$1/repos" \
    --setopt=skip_if_unavailable=0 --releasever=13 -y "${@:2}" || status=$?
  for ring in "$dnf_root/trials/$1/root/var/cache/dnf/"*/pubring; do
    [[ ! -d $ring ]] || in_root "$dnf_root" gpgconf --homedir "${ring#"$dnf_root"}" --kill all || true
  done
  return "$status"
}
dnf_version() { # trial
  in_root "$dnf_root" rpm --root "/trials/$1/root" -q --qf '%{VERSION}' utter 2>/dev/null ||
    fail "dnf on Debian 13 amd64: rpm knows no utter in its root"
}
dnf_start() { # trial repository
  mkdir -p "$dnf_root/trials/$1/root" "$dnf_root/trials/$1/repos"
  in_root "$dnf_root" /usr/lib/apt/apt-helper download-file "$url/$2/utter.repo" \
    "/trials/$1/repos/utter.repo" >"$work/logs/dnf-$1.manager" 2>&1 ||
    fail "dnf on Debian 13 amd64: apt-helper downloaded no utter.repo: $(cat "$work/logs/dnf-$1.manager")"
}
dnf_install() {
  local log=$work/logs/dnf-main.manager
  dnf_start main main
  dnf_in main install utter </dev/null >"$log" 2>&1 ||
    fail "dnf on Debian 13 amd64: dnf install utter failed: $(cat "$log")"
  [[ $(dnf_version main) == "$version" ]] ||
    fail "dnf on Debian 13 amd64: dnf installed utter $(dnf_version main), not $version"
  check_utter "$dnf_root" /trials/main/root/usr/bin/utter 'dnf on Debian 13 amd64'
}
# dnf takes the metadata that it keeps as good for days: --refresh fetches
# it anew, as it would be by then.
dnf_upgrade() {
  local log=$work/logs/dnf-main.manager
  dnf_in main --refresh upgrade </dev/null >"$log" 2>&1 ||
    fail "dnf on Debian 13 amd64: dnf upgrade failed: $(cat "$log")"
  [[ $(dnf_version main) == "$next" ]] ||
    fail "dnf on Debian 13 amd64: dnf upgrade left utter $(dnf_version main), not $next: $(cat "$log")"
  check_utter "$dnf_root" /trials/main/root/usr/bin/utter 'dnf on Debian 13 amd64'
  printf 'publish: dnf on Debian 13 amd64: installed %s, upgraded to %s\n' "$version" "$next"
}
dnf_refusal() { # repository what pattern
  local log=$work/logs/dnf-$1.manager line
  dnf_start "$1" "$1"
  if dnf_in "$1" install utter </dev/null >"$log" 2>&1; then
    fail "dnf on Debian 13 amd64: dnf did not refuse $2, but installed utter: $(cat "$log")"
  fi
  line=$(grep -m 1 -E "$3" "$log") ||
    fail "dnf on Debian 13 amd64: dnf refused $2, but not by /$3/: $(cat "$log")"
  ! in_root "$dnf_root" rpm --root "/trials/$1/root" -q utter >/dev/null 2>&1 ||
    fail "dnf on Debian 13 amd64: dnf refused $2, yet utter is installed: $(cat "$log")"
  printf 'publish: dnf on Debian 13 amd64: refused %s: %s\n' "$2" "$line"
}

unpack dnf "$dnf_root"
for system in "${apt_systems[@]}"; do
  trial "$system" apt_install "$system"
done
trial dnf dnf_install
for system in trixie-amd64 bookworm-amd64; do
  trial "$system-packages" apt_refusal "$system" packages 'a changed Packages file' \
    'Packages(\.gz)? +Hash Sum mismatch'
  trial "$system-other" apt_refusal "$system" other 'a repository signed by another key' \
    "NO_PUBKEY ${other: -16}|Missing key $other"
  trial "$system-sums" verify_refusal "$system"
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
publish main "$key" "${dists[@]}" "${next_dists[@]}"
# The next version's package, under the name of this one's.
deb=$work/served/swapped/apt/pool/main/u/utter/utter_${version}_amd64.deb
[[ -f $deb ]] || fail "packaging/publish.sh put no ${deb##*/} in ${deb%/*}"
cp "$(file_in "utter_${next}_amd64.deb" "${next_dists[@]}")" "$deb"

for system in "${apt_systems[@]}"; do
  trial "$system-upgrade" apt_upgrade "$system"
done
trial dnf-upgrade dnf_upgrade
# The next version's package is larger, which apt tells before it hashes.
for system in trixie-amd64 bookworm-amd64; do
  trial "$system-swapped" apt_refusal "$system" swapped 'a .deb swapped for another' \
    "utter_${version}_amd64.deb +(File has unexpected size|Hash Sum mismatch)"
done
finish
