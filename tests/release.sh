#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks the release on a system that makes it, every machine of
# cmake/targets.cmake taken from the table: gathers it into build/dist and
# checks what was gathered; makes one machine's release again by the
# commands that show how, and the release of a plain configure given each
# released machine's compiler, each of which must be the one gathered;
# stops a build for each machine that its compiler would make for a later
# processor, by the baseline check, and has the package check refuse a
# binary of an older ARM built for a later one and one laid out for smaller
# pages than its machine's; packages what the compiler of each unreleased
# machine builds, run on that machine's oldest processor; runs the tests of
# every released machine's binary and of its static PIE under qemu, on the
# oldest processor its packages admit; and gathers the release twice more,
# to compare them byte for byte. The test workflow must have run. With
# --elsewhere, on a system that does not make the release, checks instead
# that packaging/gather.sh stops there before it builds anything, and says
# what is missing and where the release is made.
#   tests/release.sh [--elsewhere]
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/logs

fail() {
  printf 'release: %s\n' "$1" >&2
  exit 1
}

if [[ ${1:-} == --elsewhere ]]; then
  log=build/logs/gather-elsewhere
  rm -rf build/dist
  if bash packaging/gather.sh >"$log" 2>&1; then
    fail "gathered the release on a system that does not make it"
  fi
  if ! grep -q '^gather: built nothing, as this system lacks' "$log" ||
    ! grep -q '^  for ' "$log" || ! grep -q '^gather: the release is made on Debian' "$log" ||
    [[ -e build/dist ]]; then
    fail "gather failed, but not before it built anything: $(cat "$log")"
  fi
  printf 'release: not made here: %s\n' "$(sed -n 's/^  //p' "$log" | paste -sd ';')"
  exit 0
fi
# Every artifact that a build made is the one gathered.
gathered() { # build-dir
  ! grep -vxF -f build/dist/SHA256SUMS "$1/SHA256SUMS" >&2 ||
    fail "$1 made other bytes than the release gathered: the lines above"
}
# A release of the machine's compiler, in build/cxx-NAME.
configure() { # name gnu-triplet cmake-option...
  CXX=$2-g++ cmake --preset release -B "build/cxx-$1" -G 'Unix Makefiles' "${@:3}" >/dev/null
}
# A binary of the machine that the package check must refuse, made by
# make's target/fast, which skips the baseline check that could stop it.
refused() { # machine gnu-triplet name cmake-option reason
  configure "refused-$3" "$2" "$4"
  cmake --build "build/cxx-refused-$3" --target utter/fast >/dev/null
  refusal=$(bash tests/elf.sh "build/cxx-refused-$3/utter" "$1" 2>&1 || true)
  [[ $refusal == *"$5"* ]] || fail "tests/elf.sh did not refuse the $1 binary built with $4"
}

bash tests/commands.sh --run CONTRIBUTING.md gather
bash tests/gathered.sh
bash tests/commands.sh --run CONTRIBUTING.md release-arm >/dev/null
gathered build/arm
bash tests/commands.sh --run PACKAGING.md by-compiler >/dev/null
gathered build/by-compiler

rows=$(cmake -P cmake/targets.cmake all machine gnu_triplet released later arm page_kib run_oldest qemu)
while IFS=$'\t' read -r machine gnu released later arm page _ qemu; do
  [[ $released == yes ]] || continue
  configure "$machine" "$gnu"
  cmake --build "build/cxx-$machine" >/dev/null
  (cd "build/cxx-$machine" && cpack >/dev/null)
  gathered "build/cxx-$machine"

  # Each of the row's later macros, defined as a later processor's
  # compiler defines it, stops the build with an error of its own.
  if [[ $later != - ]]; then
    IFS=, read -ra conditions <<<"$later"
    flags=()
    for condition in "${conditions[@]}"; do
      if [[ $condition == *'>'* ]]; then
        flags+=("-U${condition%>*}" "-D${condition%>*}=$((${condition#*>} + 1))")
      else
        flags+=("-D$condition")
      fi
    done
    configure "raised-$machine" "$gnu" "-DCMAKE_CXX_FLAGS=${flags[*]}"
    log=build/logs/raised-$machine
    if cmake --build "build/cxx-raised-$machine" >"$log" 2>&1 ||
      [[ -e build/cxx-raised-$machine/utter ]]; then
      fail "$machine built with ${flags[*]}, and the baseline check let it"
    fi
    stopped=$(grep -cE 'baseline\.h:[0-9:]+ error: #error "built for a later processor' "$log" || true)
    ((stopped == ${#conditions[@]})) || {
      cat "$log" >&2
      fail "$machine built with ${flags[*]}: the baseline check stopped $stopped of ${#conditions[@]}"
    }
  fi

  if ((page > 4)); then
    refused "$machine" "$gnu" "$machine-pages" -DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,max-page-size=0x1000 \
      "less than $page KiB"
  fi
  # A later ARM is that of an unreleased row that qemu runs the same way.
  if [[ $arm != - ]]; then
    later_arm=$(awk -F '\t' -v arm="$arm" -v qemu="$qemu" \
      '$3 == "no" && $5 != "-" && $5 != arm && $8 == qemu { print $5; exit }' <<<"$rows")
    [[ -n $later_arm ]] || fail "no unreleased row of a later ARM than $machine's to build it for"
    refused "$machine" "$gnu" "$machine-$later_arm" "-DCMAKE_CXX_FLAGS=-march=arm$later_arm-a" \
      "later than ARM$arm"
  fi
done <<<"$rows"
printf 'release: a plain release with each machine'\''s compiler is the one gathered, and a later processor is refused\n'

# An unreleased machine still builds with its own compiler, for that
# system, and runs on its oldest processor.
while IFS=$'\t' read -r machine gnu released _ _ _ run _; do
  [[ $released == no ]] || continue
  configure "$machine" "$gnu"
  cmake --build "build/cxx-$machine" >/dev/null
  UTTER_RUN_UNDER=$run bash tests/package.sh "build/cxx-$machine"
done <<<"$rows"

# Each release under qemu, and its static PIE, built beside it.
for machine in $(bash packaging/presets.sh); do
  ctest --preset "$machine"
  cmake --preset "$machine" -B "build/$machine-pie" -DUTTER_PIE=ON >/dev/null
  cmake --build "build/$machine-pie" >/dev/null
  UTTER_VARIANT=-pie ctest --preset "$machine" -R '/Cases\.|^package$'
done
bash tests/reproducible.sh
