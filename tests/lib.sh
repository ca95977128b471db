# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the checks, for what they share:
#   fail MESSAGE          writes "NAME: MESSAGE", NAME the script's, exits 1
#   copy_tree DESTINATION a clone of this repository, or a copy without builds
#   throwaway_key NAME    a key "utter NAME" in GNUPGHOME, prints its fingerprint
#   smoke [COMMAND...]    fails unless utter, or COMMAND, writes a few words right
#   suite                 prints this system's Debian suite, as bookworm
#   same WHAT GOT EXPECTED fails, showing both, unless GOT is EXPECTED
#   installed_files KIND  mode and path under /usr of each file of install, deb or rpm
#   released              prints the machines of the release, in order
#   artifacts DIR [RPMS]  checks and prints DIR's SHA256SUMS: .debs, one
#                         .rpm or RPMS, one tarball, all that DIR holds
#   stack_fault WHAT SEGMENTS fails on no GNU_STACK or an executable one in
#                         the SEGMENTS of readelf -lW
#   publish_tree DIR KEY... packaging/ and a README stating the KEYs, the
#                         first for the release key's fingerprint, in DIR
#   keys_in               sorted fingerprints of the primary keys on stdin
#   version_of DIST...    prints the one version of the .debs in DIST
#   propagation           prints the --propagation that keeps mounts from
#                         the system, else fails: 77, or 1 if UTTER_REQUIRE_ALL
#   alone SCRIPT [ARGUMENT...]
#                         reruns SCRIPT as PID 1 of a PID and mount namespace,
#                         unless it is: all it starts and mounts ends with it
#   make_root DIR ARCH SUITE [OPTION...]
#                         a Debian root at DIR, directory or tarball, by
#                         mmdebstrap, once in UTTER_ROOT_CACHE (build/root-cache)
#   in_root DIR COMMAND... chroots into DIR, /proc and /dev mounted, to run
#                         COMMAND with only PATH, HOME and its NAME=VALUE words
fail() {
  local name=${0##*/}
  printf '%s: %s\n' "${name%.sh}" "$1" >&2
  exit 1
}

copy_tree() {
  if [[ -e .git ]]; then
    git clone -q . "$1"
  else
    mkdir "$1"
    tar --exclude=./build -cf - . | tar -x -C "$1"
  fi
}

throwaway_key() {
  gpg --batch --quiet --passphrase '' --quick-gen-key "utter $1 <$1@invalid>" rsa3072 sign never \
    2>/dev/null || fail "gpg made no key utter $1"
  gpg --batch --export -- "=utter $1 <$1@invalid>" | keys_in
}

smoke() {
  local cases=(
    'hello brave world' $'hello brave world\n'
    "-n -e 'a\\tb\\n'" $'a\t b\n'
    '-x -- hi' $'-x -- hi\n'
  ) i written
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    written=$(eval "${*:-utter} ${cases[i]}" && printf .) || fail "utter ${cases[i]} failed"
    [[ $written == "${cases[i + 1]}." ]] || fail "utter ${cases[i]} wrote ${written%.}"
  done
}

suite() { (. /etc/os-release && printf '%s\n' "${VERSION_CODENAME:-}"); }

same() {
  [[ $2 == "$3" ]] || fail "$(printf '%s:\n%s\nexpected:\n%s' "$1" "$2" "$3")"
}

installed_files() {
  local files=(
    '-rwxr-xr-x bin/utter'
    '-rw-r--r-- share/doc/utter/changelog.gz'
    '-rw-r--r-- share/doc/utter/copyright'
    '-rw-r--r-- share/man/man1/utter.1.gz'
  )
  case $1 in
    deb) files+=('-rw-r--r-- share/lintian/overrides/utter') ;;
    rpm)
      files+=('-rw-r--r-- share/licenses/utter/COPYRIGHT.musl' '-rw-r--r-- share/licenses/utter/LICENSE')
      ;;
  esac
  printf '%s\n' "${files[@]}" | LC_ALL=C sort -k 2
}

released() {
  cmake -P "${BASH_SOURCE[0]%/*}/../cmake/targets.cmake" all machine released |
    awk -F '\t' '$2 == "yes" { print $1 }'
}

stack_fault() {
  local stack
  stack=$(sed -nE 's/^ *GNU_STACK( +0x[0-9a-f]+){5} (.*) 0x[0-9a-f]+$/\2/p' <<<"$2")
  [[ -n $stack ]] || fail "$1 has no GNU_STACK header to keep its stack from being executable"
  [[ $stack != *E* ]] || fail "$1 has an executable stack: GNU_STACK $stack"
}

artifacts() {
  local listed
  (cd "$1" && sha256sum --quiet -c SHA256SUMS >/dev/null 2>&1) || fail "$1/SHA256SUMS does not match"
  listed=$(awk '{ print $2 }' "$1/SHA256SUMS")
  [[ $listed == "$(cd "$1" && LC_ALL=C ls -- *.deb *.rpm *.tar.gz 2>/dev/null)" &&
    $(grep -c '\.deb$' <<<"$listed") -ge 1 && $(grep -c '\.rpm$' <<<"$listed") == "${2:-1}" &&
    $(grep -c '\.tar\.gz$' <<<"$listed") == 1 ]] ||
    fail "$1/SHA256SUMS lists not a .deb or more, ${2:-1} .rpm and one tarball, all there are: $listed"
  printf '%s\n' "$listed"
}

publish_tree() {
  mkdir "$1"
  cp -r packaging "$1/"
  { sed -E "s/\<[0-9A-F]{40}\>/$2/g" README.md && printf '%s\n' "${@:3}"; } >"$1/README.md"
}

keys_in() {
  gpg --batch --with-colons --show-keys 2>/dev/null | awk -F: '$1 == "pub" { getline; print $10 }' |
    LC_ALL=C sort
}

version_of() {
  local versions
  versions=$(find "$@" -maxdepth 1 -name 'utter_*_*.deb' -printf '%f\n' |
    sed 's/^utter_\([^_]*\)_.*/\1/' | LC_ALL=C sort -u)
  [[ -n $versions && $versions != *$'\n'* ]] ||
    fail "$* hold no .deb, or .debs of more than one version: ${versions//$'\n'/, }"
  printf '%s\n' "$versions"
}

propagation() {
  local why='/ is no mount point here, as in a chroot, and a mount is shared with the system outside, which would see the mounts made here'
  if mountpoint -q /; then
    printf 'private\n'
  elif ! grep -q ' shared:' /proc/self/mountinfo; then
    printf 'unchanged\n'
  elif [[ ${UTTER_REQUIRE_ALL:-} == 1 ]]; then
    fail "not run, where every check must: $why"
  else
    printf '%s: skipped: %s\n' "$(basename "$0" .sh)" "$why" >&2
    return 77
  fi
}

alone() {
  local how
  (($$ != 1)) || return 0
  how=$(propagation) || exit
  # unshare ignores SIGTERM, but dies as this shell does, which any signal
  # kills. LeakSanitizer reads the /proc of its own PID namespace.
  setpriv --pdeathsig KILL unshare --pid --fork --kill-child --mount-proc --propagation "$how" \
    bash "$@"
  exit
}

make_root() {
  local how cached
  how=$(propagation) || return
  mkdir -p "${UTTER_ROOT_CACHE:=$PWD/build/root-cache}"
  # A root under qemu is made on the processor that QEMU_CPU names.
  cached=$UTTER_ROOT_CACHE/$(printf '%s\n' "${@:2}" "${QEMU_CPU:-}" | sha256sum | cut -c 1-16).tar
  # apt fails to download where mmdebstrap inherits the lock, as under CTest.
  (
    flock 9
    [[ -f $cached ]] || { unshare --mount --propagation "$how" mmdebstrap --quiet --variant=apt \
      --architectures="$2" "${@:4}" "$3" "$cached.new.tar" 9>&- && mv "$cached.new.tar" "$cached"; }
  ) 9>"$cached.lock" || return
  if [[ $1 == *.tar ]]; then
    cp "$cached" "$1"
  else
    mkdir -p "$1" && tar -xf "$cached" -C "$1"
  fi
}

in_root() {
  local how
  how=$(propagation) || return
  # shellcheck disable=SC2016 # the inner bash's own arguments
  unshare --mount --propagation "$how" bash -c '
    mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
      exec chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "${@:2}"' \
    - "$@"
}
