#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Builds the release of every machine that cmake/targets.cmake releases by
# the cross workflow, afresh in build/NAME, and gathers their artifacts, the
# source tarball and one SHA256SUMS into build/dist, to attach to a release.
# It is made on the newest Debian suite that a released row names, whose
# compilers and musl give its bytes; on a system that lacks any of them, or
# rpmbuild, it builds nothing and says what is missing. With --suite,
# prints that suite's code name; with MACHINEs, gathers only theirs.
#   packaging/gather.sh [--suite | MACHINE...]
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
read -r suite debian < <(awk -F '\t' 'NR == FNR { if ($2 == "yes") named[$1]; next }
  $1 in named { newest = $1 " " $2 } END { print newest }' \
  <(cmake -P cmake/targets.cmake all suite released) <(cmake -P cmake/targets.cmake suites))
[[ -n $suite ]] || fail "no released machine in cmake/targets.cmake"
if [[ ${1:-} == --suite ]]; then
  printf '%s\n' "$suite"
  exit 0
fi
dist=build/dist

missing=()
released=()
rpmbuild --version >/dev/null 2>&1 ||
  missing+=("for the RPMs, rpmbuild (the package rpm on Debian and Ubuntu, rpm-build on Fedora)")
while IFS=$'\t' read -r machine gnu musl packages _; do
  (($# == 0)) || [[ " $* " == *" $machine "* ]] || continue
  released+=("$machine")
  lacks=()
  command -v "$gnu-g++" >/dev/null || lacks+=("$gnu-g++")
  [[ -e /usr/lib/$musl/musl-gcc.specs ]] || lacks+=("/usr/lib/$musl/musl-gcc.specs")
  ((${#lacks[@]} == 0)) ||
    missing+=("for $machine, ${lacks[*]} (the packages ${packages//,/, })")
done < <(cmake -P cmake/targets.cmake all machine gnu_triplet musl_triplet packages released |
  awk -F '\t' '$5 == "yes"')
(($# == 0 || ${#released[@]} == $#)) || fail "not every one of $* is a released machine"
if ((${#missing[@]} > 0)); then
  printf 'gather: built nothing, as this system lacks what the release needs:\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  fail "the release is made on Debian $debian ($suite), which has all of it: see .ci/packages.sh"
fi
rm -rf "$dist"
mkdir -p "$dist"
for machine in "${released[@]}"; do
  printf 'gather: %s\n' "$machine"
  UTTER_MACHINE=$machine cmake --workflow --preset cross --fresh >"build/$machine.log" 2>&1 ||
    fail "the cross workflow of $machine failed: $(cat "build/$machine.log")"
  artifacts "build/$machine" | sed "s|^|build/$machine/|" | xargs -d '\n' cp -t "$dist" --
done

bash packaging/source.sh "$dist" >/dev/null

bash packaging/checksums.sh "$dist"
printf 'gather: %d artifacts in %s\n' "$(wc -l <"$dist/SHA256SUMS")" "$dist"
