#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Makes the patch after the version under way by CONTRIBUTING.md's
# next-version block in SCRATCH, a copy of the committed tree with a
# history of its own, and releases it for this machine and the other of the
# first two released machines, each passing tests/package.sh. Prints each
# release's directory.
#   tests/next_version.sh SCRATCH
# SCRATCH must be missing or empty; the builds' output is in SCRATCH/build/logs.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)

source "$tree/tests/lib.sh"

(($# == 1)) || fail "usage: tests/next_version.sh SCRATCH"
[[ ! -e $1 || -z $(ls -A "$1") ]] || fail "$1 is not empty"
command -v dpkg-parsechangelog >/dev/null || fail "no dpkg-parsechangelog: install dpkg-dev"
mkdir -p "$1/build/logs"
scratch=$(cd "$1" && pwd)
logs=$scratch/build/logs

# The old version's last commit and the new one's, on a day of one digit,
# which the manual page writes without a zero; each authored two days earlier,
# as after a rebase, since the packages are dated by the commit.
first=1790000000
second=1796293230
commit() { # time message
  GIT_AUTHOR_DATE="$(($1 - 172800)) +0000" GIT_COMMITTER_DATE="$1 +0000" git -C "$scratch" \
    -c user.name=utter -c user.email=utter@example.org commit -qm "$2"
}
git -C "$tree" archive HEAD | tar -x -C "$scratch"
git -C "$scratch" init -q
git -C "$scratch" add .
commit "$first" "the version under way"

old=$(sed -n 's/^project(utter VERSION \([0-9.]*\) .*/\1/p' "$scratch/CMakeLists.txt")
[[ $old =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "CMakeLists.txt's project() names no version: $old"
new=${old%.*}.$((${old##*.} + 1))
# No CHANGE, an entry of no change, a version that is not X.Y.Z and one
# that is not greater are refused, each for that alone, and change nothing.
refused() { # message argument...
  if (cd "$scratch" && bash packaging/next-version.sh "${@:2}") >"$logs/refused" 2>&1 ||
    [[ $(cat "$logs/refused") != "next-version: $1" ]] ||
    [[ -n $(git -C "$scratch" status --porcelain) ]]; then
    fail "next-version ${*:2} did not fail, changing nothing, with \"$1\" alone: $(cat "$logs/refused")"
  fi
}
refused 'usage: packaging/next-version.sh VERSION CHANGE..., each CHANGE an item of its entry' "$new"
refused 'an empty CHANGE' "$new" ' '
refused "${old%.*} is not a version X.Y.Z" "${old%.*}" change
refused "$old is not greater than $old, the version under way" "$old" change
(cd "$tree" && VERSION=$new CHANGE="The version after $old." \
  bash tests/commands.sh --run CONTRIBUTING.md next-version "$scratch") >"$logs/next-version" 2>&1 ||
  fail "the next-version block failed: $(cat "$logs/next-version")"
untracked=$(git -C "$scratch" ls-files --others --exclude-standard)
[[ -z $untracked ]] || fail "the next-version block left new files: $(paste -sd ' ' <<<"$untracked")"
git -C "$scratch" add -u
commit "$second" "$new"

# Nothing but version mentions changed, and in the changelog only the
# closing of the old entry and the new entry.
mapfile -t changed < <(git -C "$scratch" diff --name-only HEAD~1 HEAD)
for file in "${changed[@]}"; do
  [[ $file == packaging/changelog.in ]] && continue
  cmp -s <(git -C "$scratch" show "HEAD~1:$file" | sed "s/${old//./\\.}/$new/g") \
    <(git -C "$scratch" show "HEAD:$file") || fail "next-version changed more of $file than its version"
done
removed=$(git -C "$scratch" diff -U0 HEAD~1 HEAD -- packaging/changelog.in | sed -n 's/^-\([^-]\)/\1/p')
[[ $removed == ' -- @UTTER_MAINTAINER@  @UTTER_DATE@' ]] ||
  fail "next-version changed of the changelog not the close of $old's entry alone: $removed"
left=$(grep -rnF --exclude-dir=build --exclude-dir=.git --exclude=changelog.in "$old" "$scratch" ||
  true)
[[ -z $left ]] || fail "$old is still named: $(head -n 1 <<<"${left//"$scratch"\//}")"

release() { # name [preset], the cross preset building the machine NAME
  (cd "$scratch" && UTTER_MACHINE=$1 cmake --workflow --preset "${2:-$1}" --fresh) \
    >"$logs/$1" 2>&1 || fail "the $1 workflow failed: see $logs/$1"
}
release release
dirs=("$scratch/build/release")
for other in $(released | head -n 2); do
  [[ -e $scratch/build/release/utter-$new-$other-linux-musl.tar.gz ]] && continue
  release "$other" cross
  dirs+=("$scratch/build/$other")
done

# Each release passes the package check, of the version and date of the second
# commit; below the new changelog entry, the old version's keeps the first's.
for dir in "${dirs[@]}"; do
  bash "$scratch/tests/package.sh" "$dir" >/dev/null
done
debs=("${dirs[0]}"/utter_*.deb)
dpkg-deb --fsys-tarfile "${debs[0]}" | tar -xOf - ./usr/share/doc/utter/changelog.gz |
  gzip -dc >"$logs/changelog"
entries=$(dpkg-parsechangelog -l "$logs/changelog" --all --format rfc822 |
  sed -n 's/^\(Version\|Date\): //p' | paste -sd '|')
expected="$new|$(LC_ALL=C date -u -R -d "@$second")|$old|$(LC_ALL=C date -u -R -d "@$first")"
[[ $entries == "$expected"* ]] ||
  fail "the changelog has the versions and dates $entries, not $expected first"
printf '%s\n' "${dirs[@]}"
