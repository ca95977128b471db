#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks what packaging/publish.sh, under throwaway keys that a copy of
# this tree's README states, makes of release directories, build/release by
# default, over five publishes, a --refresh and a publish stopped between
# its renames; then that each bad input fails with its own message, leaving
# OUT and its directory as they were. Needs what publish.sh needs.
#   tests/publish_inputs.sh [DIST...]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
mapfile -t dists < <(realpath -m -- "${@:-$(dirname "$0")/../build/release}")
cd "$(dirname "$0")/.."
pass() {
  printf 'publish_inputs: %s%s\n' "${step:+$step: }" "$1"
}

work=$(mktemp -d)
export GNUPGHOME=$work/gnupg
# The agent that gpg starts would outlive the home that it serves.
trap 'gpgconf --kill all 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -m 700 "$GNUPGHOME"
# gpg signs with the first secret key when not told which: made first, the
# default key fails publish.sh's own check by utter.asc wherever it signs.
default=$(throwaway_key default)
key=$(throwaway_key test)
# A key whose public half alone is in the home, as the next key's may be: it
# must not be taken for a signing key.
other=$(throwaway_key other)
gpg --batch --yes --quiet --delete-secret-keys -- "$other"
stranger=$(throwaway_key stranger)
tree=$work/tree
publish_tree "$tree" "$key" "$default"
export UTTER_SIGNING_KEY=$key UTTER_URL=http://127.0.0.1:8000/
url=http://127.0.0.1:8000
# The apt source that the README's apt-repository block writes, which the
# keyring package must hold.
sources=$(UTTER_URL=$url bash -c "$(bash tests/commands.sh README.md apt-repository |
  sed -n '/^printf .*Types: deb/,/utter\.sources$/{s| *>/etc/apt/sources\.list\.d/utter\.sources$||;p}')")

publish() { # with env's arguments in changes, as the table of bad input gives them
  env "${changes[@]}" bash "$tree/packaging/publish.sh" "$@" >"$work/stdout" 2>"$work/stderr"
}
fingerprint() { # DIRECTORY [TEST...]: a sum of all that it holds, or that passes find's TESTs
  (cd "$1" && find . -mindepth 1 "${@:2}" -printf '%P %y %m %T@ %l\n' | LC_ALL=C sort &&
    find . -type f "${@:2}" -printf '%P\0' | LC_ALL=C sort -z | xargs -0r sha256sum --) | sha256sum
}
listed() { # DIST: the names that its SHA256SUMS lists
  awk '{ sub(/^\*/, "", $2); print $2 }' "$1/SHA256SUMS"
}
stamp() { # FIELD: the time that Release's FIELD states, in seconds
  date -d "$(sed -n "s/^$1: //p" "$out/apt/dists/stable/Release")" +%s
}

# What each DIST gives OUT, by version, file, RPM and architecture.
declare -A of_version=() copy_of=()
rpms=()
for dist in "${dists[@]}"; do
  version=$(version_of "$dist")
  of_version[$version]+="$dist"$'\n'
  while IFS= read -r name; do
    copy_of[releases/$version/$name]=$dist/$name
    case $name in
    *.deb) copy_of[apt/pool/main/u/utter/$name]=$dist/$name ;;
    *.rpm) rpms+=("$dist/$name") ;;
    esac
  done < <(listed "$dist")
done
mapfile -t architectures < <(printf '%s\n' "${!copy_of[@]}" | sed -n 's|^apt/pool/.*_\(.*\)\.deb$|\1|p' | LC_ALL=C sort -u)

mkdir "$work/site" "$work/rpmdb"
out=$work/site/out

check_publish() { # NUMBER: what any publish leaves in OUT, with keyring packages NUMBER
  local number=$1 held layout apt=$out/apt architecture binary name rpm version
  local deb=$apt/pool/main/u/utter-archive-keyring/utter-archive-keyring_${number}_all.deb
  local release=$out/rpm/utter-release-$number-1.noarch.rpm
  [[ $(ls -A "$work/site") == out ]] || fail "publish left beside OUT: $(ls -A "$work/site")"
  [[ -z $(find "$out" ! -type f ! -type d) ]] || fail "OUT holds what is neither file nor directory"
  # createrepo_c's own files, and apt's by-hash copies, are named by their sums.
  held=$(cd "$out" && find . -type f -printf '%P\n' | grep -v -e '^rpm/repodata/[0-9a-f]*-[a-z]*\.xml\.gz$' \
    -e '^apt/dists/stable/main/binary-[^/]*/by-hash/SHA256/[0-9a-f]\{64\}$' | LC_ALL=C sort)
  layout=$({
    printf '%s\n' utter.asc apt/dists/stable/{InRelease,Release,Release.gpg} rpm/repodata/repomd.xml{,.asc} \
      "${!copy_of[@]}" "${deb#"$out"/}" "${release#"$out"/}"
    printf 'releases/%s/SHA256SUMS\n' "${!of_version[@]}" | sed 'p; s/$/.asc/'
    printf 'apt/dists/stable/main/binary-%s/Packages\n' "${architectures[@]}" | sed 'p; s/$/.gz/'
    printf 'rpm/%s\n' "${rpms[@]##*/}"
  } | LC_ALL=C sort -u)
  same "the files in OUT" "$held" "$layout"
  pass "OUT holds the layout: $(wc -l <<<"$layout") files beside createrepo_c's and the by-hash copies, and nothing beside OUT"

  # What the keyring packages hold and say of it, beside their versions and
  # keys, which tests/publish.sh sees on the systems that install them.
  same "the keyring packages" "$({
    dpkg-deb -I "$deb" conffiles
    dpkg-deb -c "$deb" | awk '$6 !~ /\/$/ { print $1, $2, $6 }'
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/apt/sources.list.d/utter.sources
    rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH}\n[%{FILEMODES:perms} %{FILEUSERNAME}/%{FILEGROUPNAME} %{FILENAMES} (%{FILEFLAGS:fflags})\n]' \
      -- "$release" 2>/dev/null
    rpm2cpio "$release" | cpio -i --quiet --to-stdout ./etc/yum.repos.d/utter.repo
  } 2>&1)" "$(printf '%s\n' /etc/apt/sources.list.d/utter.sources \
    '-rw-r--r-- root/root ./etc/apt/sources.list.d/utter.sources' \
    '-rw-r--r-- root/root ./usr/share/keyrings/utter-archive-keyring.pgp' "$sources" "utter-release $number 1 noarch" \
    '-rw-r--r-- root/root /etc/pki/rpm-gpg/RPM-GPG-KEY-utter ()' '-rw-r--r-- root/root /etc/yum.repos.d/utter.repo (cn)' \
    '[utter]' 'name=utter' "baseurl=$url/rpm" 'enabled=1' 'gpgcheck=1' 'repo_gpgcheck=1' \
    'gpgkey=file:///etc/pki/rpm-gpg/RPM-GPG-KEY-utter' 'metadata_expire=6h' 'skip_if_unavailable=False')"
  for name in "$deb" "$release"; do
    [[ ! -f $work/kept/${name##*/} ]] || cmp -s "$work/kept/${name##*/}" "$name" ||
      fail "${name##*/} is not the earlier publish's of its version, byte for byte"
  done
  rm -rf "$work/kept" && mkdir "$work/kept" && cp "$deb" "$release" "$work/kept/"
  pass "the keyring packages, of version $number, kept byte for byte while it stays, point at $url, given with a slash at its end"

  for field in 'Suite: stable' 'Codename: stable' 'Components: main' \
    "Architectures: ${architectures[*]}" 'Acquire-By-Hash: yes'; do
    grep -qxF "$field" "$apt/dists/stable/Release" || fail "Release says no $field: $(cat "$apt/dists/stable/Release")"
  done
  (($(stamp Valid-Until) == $(stamp Date) + ${UTTER_VALID_SECONDS:-604800})) ||
    fail "Release is not valid for ${UTTER_VALID_SECONDS:-604800} seconds from its Date: $(grep -E '^(Date|Valid-Until):' "$apt/dists/stable/Release")"
  # apt checks each sum and size that Release and Packages give, but takes
  # a file itself where its by-hash copy is missing, and a .deb of another
  # architecture than its own in silence.
  same "the files that Release lists" "$(sed -n '/^SHA256:$/,/^[^ ]/s/^ [0-9a-f]* *[0-9]* //p' \
    "$apt/dists/stable/Release" | LC_ALL=C sort)" "$(cd "$apt/dists/stable" && LC_ALL=C ls -d main/binary-*/Packages*)"
  for architecture in "${architectures[@]}"; do
    binary=$apt/dists/stable/main/binary-$architecture
    [[ $(LC_ALL=C ls "$binary/by-hash/SHA256") == "$(sha256sum "$binary"/Packages* | cut -d ' ' -f 1 | LC_ALL=C sort)" ]] ||
      fail "binary-$architecture/by-hash/SHA256 holds not the copies of Packages and Packages.gz alone"
    same "the .debs that Packages of $architecture lists" "$(sed -n 's|^Filename: pool/main/u/utter/||p' \
      "$binary/Packages" | LC_ALL=C sort)" "$(cd "$apt/pool/main/u/utter" && LC_ALL=C ls -- *_"$architecture.deb")"
  done
  pass "Release is of suite stable, for ${architectures[*]}, valid for ${UTTER_VALID_SECONDS:-604800} seconds, with SHA256 sums alone of each Packages, which by-hash copies and which lists the pool's .deb files of its architecture"

  for name in "${!copy_of[@]}"; do
    cmp -s "${copy_of[$name]}" "$out/$name" || fail "$name is not ${copy_of[$name]}"
  done
  for version in "${!of_version[@]}"; do
    mapfile -t holders <<<"${of_version[$version]%$'\n'}"
    # Of one DIST, it is that DIST's, byte for byte; of several, their lines.
    cmp -s "$out/releases/$version/SHA256SUMS" <(LC_ALL=C sort -u -k 2 -- "${holders[@]/%//SHA256SUMS}") ||
      fail "releases/$version/SHA256SUMS is not the lines of ${holders[*]}'s, in the order of their names"
  done
  pass "each release's files and its SHA256SUMS are byte for byte its directory's, and so are the pool's .deb files"

  for rpm in "${rpms[@]}"; do
    [[ $(rpmkeys --dbpath "$work/rpmdb" --checksig -- "$rpm") == "$rpm: digests OK" ]] || fail "$rpm is signed, or broken"
    [[ -n $delsigned ]] || continue
    cp "$out/rpm/${rpm##*/}" "$work/delsigned.rpm"
    # The lead, which rpm reads no more, takes the number of the target's
    # machine when rpmsign writes the RPM anew.
    rpmsign --target "$(rpm -qp --qf '%{ARCH}' -- "$rpm")" --delsign "$work/delsigned.rpm" >/dev/null
    cmp -s "$work/delsigned.rpm" "$rpm" ||
      fail "rpmsign --delsign of rpm/${rpm##*/} gives not $rpm back, byte for byte, as rpm 4.20 does"
  done
  pass "the release's RPMs are not signed$delsigned"
}
rpm_version=$(rpm --version | sed -n 's/^RPM version \([0-9.]*\).*/\1/p')
delsigned=", and rpmsign --delsign gives the release's back byte for byte"
if ! printf '4.20\n%s\n' "$rpm_version" | sort -V -C; then
  delsigned=
  why="rpm ${rpm_version:-of no version} is older than 4.20, whose rpmsign --delsign gives an RPM back byte for byte"
  [[ ${UTTER_REQUIRE_ALL:-} != 1 ]] || fail "not run, where every check must: $why"
  printf 'publish_inputs: skipped, the RPMs that rpmsign --delsign gives back: %s\n' "$why"
fi

# Publishes over the first, with the directories given twice.
more=()
for step in 'first 1' 'again 1' "next 2 $other" "again 2 $other" 'back 3'; do
  read -r step number next <<<"$step"
  UTTER_NEXT_KEY=$next publish "$out" "${dists[@]}" "${more[@]}" || fail "$step publish failed: $(cat "$work/stderr")"
  pass "$(cat "$work/stdout")"
  check_publish "$number"
  more=("${dists[@]}")
done

# Release's Date is in seconds, and must be later once refreshed.
sleep 1
step=refreshed
date=$(stamp Date)
unchanged=(-type f ! -regex '\./apt/dists/stable/\(In\)?Release\(\.gpg\)?')
before=$(fingerprint "$out" "${unchanged[@]}")
UTTER_URL='' publish --refresh "$out" || fail "--refresh failed: $(cat "$work/stderr")"
pass "$(cat "$work/stdout")"
[[ $(fingerprint "$out" "${unchanged[@]}") == "$before" ]] || fail "--refresh changed other files than the index"
(($(stamp Date) > date)) || fail "--refresh did not give Release a later Date"
pass "--refresh, without UTTER_URL, changed Release, InRelease and Release.gpg alone, and gave a later Date"
check_publish 3

step=stopped
# shellcheck disable=SC2317 # run by publish.sh, which takes it exported
mv() {
  command mv "$@" || return
  [[ ${!#} != */old ]] || kill -TERM $$
}
before=$(fingerprint "$out")
! (export -f mv && publish "$out" "${dists[@]}") || fail "publish was not stopped after moving OUT away"
unset -f mv
[[ $(fingerprint "$out") == "$before" && $(ls -A "$work/site") == out ]] ||
  fail "OUT is not the earlier publish, or something is beside it: $(ls -A "$work/site")"
pass "a publish stopped after moving OUT away put it back, and left nothing beside it"
step=

# Bad input. Each DIST made here is a copy of the first with one fault.
dist=${dists[0]}
version=$(version_of "$dist")
mapfile -t names < <(listed "$dist")
deb=$(listed "$dist" | grep '\.deb$' | head -n 1)
tarball=$(listed "$dist" | grep -- '-linux-.*\.tar\.gz$' | head -n 1)
[[ -n $deb && -n $tarball ]] || fail "$dist holds no .deb or no binary tarball"
faulty() { # NAME COMMAND...: a copy of DIST's release files in $work/faulty/NAME, changed there by COMMAND
  mkdir -p "$work/faulty/$1"
  (cd "$dist" && cp -- SHA256SUMS "${names[@]}" "$work/faulty/$1/")
  (cd "$work/faulty/$1" && "${@:2}")
}
faulty unsummed rm SHA256SUMS
faulty lacking rm -- "$tarball"
faulty altered truncate -s +1 -- "$deb"
faulty rebuilt truncate -s +1 -- "$tarball"
bash packaging/checksums.sh "$work/faulty/rebuilt" "${names[@]}"
faulty versions mv -- "$tarball" "${tarball/"$version"/0.0.1}"
bash packaging/checksums.sh "$work/faulty/versions"
faulty stranger touch notes.txt
bash packaging/checksums.sh "$work/faulty/stranger"
mkdir "$work/bin"
ln -s /usr/bin/* "$work/bin/"
rm "$work/bin/createrepo_c"

bad=$work/bad
mkdir "$bad"
# Each line is STATES|WHAT|MESSAGE|CHANGES|ARGUMENTS: publish.sh with the
# ARGUMENTS, OUT for $bad/out, under env's CHANGES, exits 1 with as many lines
# of error as MESSAGE, starting with it, and leaves OUT as it was in each STATE.
while IFS='|' read -r states what message changes arguments; do
  read -ra states <<<"${states:-earlier none}"
  read -ra changes <<<"$changes"
  read -ra arguments <<<"$arguments"
  arguments=("${arguments[@]/#OUT/$bad/out}")
  message=$(printf '%b' "$message")
  for state in "${states[@]}"; do
    rm -rf "$bad/out" "$bad/real"
    case $state in
    earlier) cp -a "$out" "$bad/out" ;;
    empty) mkdir "$bad/out" ;;
    stray) mkdir "$bad/out" && printf 'kept\n' >"$bad/out/notes.txt" ;;
    # What looks like a publish at first sight, but has no apt/.
    halfway) mkdir "$bad/out" && printf 'kept\n' >"$bad/out/notes.txt" && cp "$out/utter.asc" "$bad/out/" ;;
    link) cp -a "$out" "$bad/real" && ln -s real "$bad/out" ;;
    file) printf 'kept\n' >"$bad/out" ;;
    esac
    before=$(fingerprint "$bad")
    status=0
    publish "${arguments[@]}" || status=$?
    ((status == 1)) || fail "$what, OUT $state: exit $status, not 1: $(cat "$work/stderr")"
    [[ $(wc -l <"$work/stderr") == $(wc -l <<<"$message") && $(cat "$work/stderr") == "$message"* ]] ||
      fail "$what, OUT $state: said $(cat "$work/stderr"), not $message"
    [[ ! -s $work/stdout ]] || fail "$what, OUT $state: wrote $(cat "$work/stdout")"
    [[ $(fingerprint "$bad") == "$before" ]] ||
      fail "$what, OUT $state: OUT, or the directory that holds it, changed: $(ls -A "$bad")"
  done
  pass "$what: refused, $(cat "$work/stderr"), and OUT as it was: ${states[*]}"
done <<EOF
|no DIST|usage: UTTER_SIGNING_KEY=FINGERPRINT UTTER_URL=ADDRESS packaging/publish.sh OUT DIST...\nusage: UTTER_SIGNING_KEY=FINGERPRINT packaging/publish.sh --refresh OUT||OUT
|no createrepo_c|publish: this system lacks createrepo_c (Debian's package createrepo-c)|PATH=$work/bin|OUT $dist
|UTTER_SIGNING_KEY unset|publish: no signing key: set UTTER_SIGNING_KEY|-u UTTER_SIGNING_KEY|OUT $dist
|UTTER_SIGNING_KEY empty|publish: no signing key: set UTTER_SIGNING_KEY|UTTER_SIGNING_KEY=|OUT $dist
|a key with no secret in the home|publish: UTTER_SIGNING_KEY=$other names no one secret key in the GnuPG home $GNUPGHOME|UTTER_SIGNING_KEY=$other|OUT $dist
|a key that the README does not state|publish: README.md does not state the fingerprint $stranger: put it there before signing with it|UTTER_SIGNING_KEY=$stranger|OUT $dist
|UTTER_NEXT_KEY unknown|publish: UTTER_NEXT_KEY=${key//?/0} names no one key|UTTER_NEXT_KEY=${key//?/0}|OUT $dist
|UTTER_VALID_SECONDS of none|publish: UTTER_VALID_SECONDS is no number of seconds: 0|UTTER_VALID_SECONDS=0|OUT $dist
|UTTER_URL unset|publish: no UTTER_URL: set it|-u UTTER_URL|OUT $dist
|UTTER_URL with no scheme|publish: UTTER_URL is no address of the form SCHEME://HOST/PATH without spaces: 127.0.0.1/utter|UTTER_URL=127.0.0.1/utter|OUT $dist
|OUT in no directory|publish: no directory $bad/none to hold $bad/none/out||$bad/none/out $dist
link|OUT a symbolic link|publish: $bad/out is a symbolic link: give the directory itself||OUT $dist
file|OUT a file|publish: $bad/out is not a directory||OUT $dist
|no SHA256SUMS|publish: $work/faulty/unsummed has no SHA256SUMS||OUT $work/faulty/unsummed
|a listed file missing|publish: $work/faulty/lacking/SHA256SUMS lists $tarball, which $work/faulty/lacking lacks||OUT $work/faulty/lacking
|a file that does not match its sum|publish: $work/faulty/altered/$deb does not match its sum in $work/faulty/altered/SHA256SUMS||OUT $work/faulty/altered
|two files of one name and version|publish: $dist and $work/faulty/rebuilt hold different files named $tarball, of version $version||OUT $dist $work/faulty/rebuilt
|files of two versions|publish: $work/faulty/versions holds files of two versions||OUT $work/faulty/versions
|a file of no release|publish: $work/faulty/stranger/SHA256SUMS lists notes.txt, which is no file of a release of utter||OUT $work/faulty/stranger
stray halfway|OUT of something else|publish: $bad/out holds something other than an earlier publish||OUT $dist
none|--refresh of no OUT|publish: no directory $bad/out to refresh||--refresh OUT
empty stray halfway|--refresh of something else|publish: $bad/out holds something other than an earlier publish||--refresh OUT
EOF
