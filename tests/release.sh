#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Checks the whole release where it is made, as CONTRIBUTING.md's section
# CI says. With --elsewhere, that gather stops on a system that does not
# make it; with --baseline or --refused, only the baseline check or the ELF
# check's refusals, of MACHINE or of every (released) row.
#   tests/release.sh [--elsewhere | --baseline [MACHINE] | --refused [MACHINE]]
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/logs

source tests/lib.sh

if [[ ${1:-} == --elsewhere ]]; then
  log=build/logs/gather-elsewhere
  rm -rf build/dist
  ! bash packaging/gather.sh >"$log" 2>&1 || fail "gathered the release on a system that does not make it"
  if ! grep -q '^gather: built nothing, as this system lacks' "$log" ||
    ! grep -q '^  for ' "$log" || ! grep -q '^gather: the release is made on Debian' "$log" ||
    [[ -e build/dist ]]; then
    fail "gather failed, but not before it built anything: $(cat "$log")"
  fi
  printf 'release: not made here: %s\n' "$(sed -n 's/^  //p' "$log" | paste -sd ';')"
  exit 0
fi

# A flag that makes the compiler define MACRO, one of a row's later macros,
# as for a later processor; nothing for a macro that it knows no flag for.
later_flag() { # macro
  local name=${1//_/}
  case $1 in
    __riscv_vector) printf '%s' -march=rv64gcv ;;
    __riscv_*) printf '%s' "-march=rv64gc_${1#__riscv_}" ;;
    __ARM_FEATURE_ATOMICS) printf '%s' -march=armv8-a+lse ;;
    __ARM_FEATURE_QRDMX) printf '%s' -march=armv8-a+rdma ;;
    '__ARM_ARCH>5') printf '%s' -march=armv6 ;;
    '__ARM_ARCH>7') printf '%s' -march=armv8-a+simd ;;
    '__ARM_ARCH>8') printf '%s' -march=armv9-a ;;
    '__ARM_ARCH_ISA_THUMB>1') printf '%s' -march=armv6t2 ;;
    _ARCH_PWR9) printf '%s' -mcpu=power9 ;;
    __*__) printf '%s' "-m${name,,}" ;;
  esac
}
# For a later macro, an operation in an instruction that the oldest lacks,
# which later_flag makes the compiler emit: a probe of a row's first later
# macro here must die of SIGILL under its run_oldest, lest the oldest be a
# later one; that the oldest runs the rest, the row's own tests there show.
later_instructions='
__POPCNT__            popcnt __builtin_popcountll(wide)
__ARM_FEATURE_ATOMICS ldadd  __atomic_fetch_add(&wide, 1, __ATOMIC_RELAXED)
__ARM_ARCH>5          rev    __builtin_bswap32(narrow)
__ARM_ARCH>7          lda    __atomic_load_n(&narrow, __ATOMIC_ACQUIRE)
__SSE__               movaps (floats + floats)[3]
_ARCH_PWR9            cnttzd __builtin_ctzll(wide)
__riscv_zbb           cpop   __builtin_popcountll(wide)
'
# The probe of later_instructions for one machine, in its baseline build.
oldest() { # machine compiler oldest run_oldest later-macro...
  local dir=build/baseline-$1 log=build/logs/oldest-$1 flag instruction operation status run macro
  [[ $3 != - ]] || return 0
  for macro in "${@:5}"; do
    read -r _ instruction operation < <(awk -v macro="$macro" '$1 == macro' \
      <<<"$later_instructions") && break
  done
  [[ -n ${instruction:-} ]] ||
    fail "oldest: $1 names $3, but none of its later macros has a probe in tests/release.sh"
  flag=$(later_flag "$macro")
  read -ra run <<<"$4"
  printf '%s\n' 'volatile unsigned long long wide = 0x8000000000000010, result;' \
    'volatile unsigned narrow = 0x01020304;' 'typedef float quad __attribute__((vector_size(16)));' \
    'volatile quad floats = {1, 2, 3, 4};' "int main() { result = $operation; }" >"$dir/later.cpp"
  "$2" -O2 -static "$flag" "$dir/later.cpp" -o "$dir/later" >"$log" 2>&1 ||
    fail "oldest: $2 did not build $1's probe with $flag: $(cat "$log")"
  status=0
  (ulimit -c 0 && "${run[@]}" "$dir/later"; exit) >"$log" 2>&1 || status=$?
  [[ $status -gt 128 && $(kill -l "$status") == ILL ]] ||
    fail "oldest: $4 ran $1's probe with $flag, $instruction, and ended with $status: $(cat "$log")"
  printf 'release: oldest: %s dies of SIGILL on the probe of %s, with %s\n' "$4" "$instruction" "$flag"
}
# The baseline check of one machine, by its own compiler: it passes by
# default, and each later macro's flag stops it with that macro's error. A
# flag unknown to the compiler is passed over, but not where the release is made.
baseline() { # machine
  local gnu oldest later run cxx dir log macro flag condition stopped=() macros=()
  IFS=$'\t' read -r _ gnu oldest later run < <(cmake -P cmake/targets.cmake all machine \
    gnu_triplet oldest later run_oldest | awk -F '\t' -v machine="$1" '$1 == machine') || true
  [[ -n $gnu ]] || fail "baseline: no row of cmake/targets.cmake is named $1"
  cxx=$gnu-g++
  if ! command -v "$cxx" >/dev/null; then
    [[ $(g++ -dumpmachine 2>/dev/null) == "$gnu" ]] || fail "baseline: no compiler for $1, $cxx"
    cxx=g++
  fi
  IFS=, read -ra macros <<<"${later#-}"
  dir=build/baseline-$1
  log=build/logs/baseline-$1
  cmake --preset release --fresh -B "$dir" -G 'Unix Makefiles' -DCMAKE_CXX_COMPILER="$cxx" \
    -DUTTER_MUSL=OFF >/dev/null
  cmake --build "$dir" --target baseline >"$log" 2>&1 ||
    fail "baseline: $1's check stops the build of $cxx with no flag: $(cat "$log")"
  for macro in "${macros[@]}"; do
    flag=$(later_flag "$macro")
    [[ -n $flag ]] ||
      fail "baseline: $1's later macros have $macro, for which tests/release.sh has no flag"
    if ! "$cxx" "$flag" -c -x c++ /dev/null -o /dev/null 2>/dev/null; then
      [[ $suite != "$release_suite" ]] ||
        fail "baseline: $cxx does not know $flag, on $release_suite, which makes the release"
      printf 'release: skipped: %s with %s, which %s does not know, and so cannot emit\n' \
        "$macro" "$flag" "$cxx"
      continue
    fi
    condition="defined($macro)"
    [[ $macro != *'>'* ]] || condition="${macro%>*} > ${macro#*>}"
    cmake -B "$dir" "-DCMAKE_CXX_FLAGS=$flag" >/dev/null
    if cmake --build "$dir" --target baseline --clean-first >"$log" 2>&1; then
      fail "baseline: $1 built with $flag, which defines $macro, and the check let it"
    fi
    grep -qF "#error \"built for a later processor than $oldest, the oldest of $1: $condition\"" \
      "$log" || fail "baseline: $1 built with $flag was stopped, but not for $condition: $(cat "$log")"
    stopped+=("$flag")
  done
  printf 'release: baseline: %s builds %s for %s, and is stopped with %s\n' "$cxx" "$1" "$oldest" \
    "${stopped[*]:-no flag, as its row names nothing later}"
  oldest "$1" "$cxx" "$oldest" "$run" "${macros[@]}"
}
release_suite=$(bash packaging/gather.sh --suite)
suite=$(suite)
all=$(cmake -P cmake/targets.cmake all machine)
if [[ ${1:-} == --baseline ]]; then
  for machine in ${2:-$all}; do
    baseline "$machine"
  done
  exit 0
fi
# Every artifact that a build made is the one gathered.
gathered() { # build-dir
  ! grep -vxF -f build/dist/SHA256SUMS "$1/SHA256SUMS" >&2 ||
    fail "$1 made other bytes than the release gathered: the lines above"
}
# A release of the machine's compiler, in build/cxx-NAME.
configure() { # name gnu-triplet cmake-option...
  CXX=$2-g++ cmake --preset release --fresh -B "build/cxx-$1" -G 'Unix Makefiles' "${@:3}" >/dev/null
}
# A binary of the machine that the package check must refuse, made by
# make's target/fast, which skips the baseline check that could stop it.
refused() { # machine gnu-triplet name cmake-option reason
  configure "refused-$3" "$2" "$4"
  cmake --build "build/cxx-refused-$3" --target utter/fast >/dev/null
  refusal=$(bash tests/elf.sh "build/cxx-refused-$3/utter" "$1" 2>&1 || true)
  [[ $refusal == *"$5"* ]] ||
    fail "tests/elf.sh passed the $1 binary built with $4, which it must refuse for \"$5\": $refusal"
  printf 'release: refused: the %s binary built with %s, %s\n' "$1" "$4" "$5"
}
# Those of a machine: one laid out for 4 KiB pages where the pages may be
# larger, and a later ARM's code, by each of the row's later macros.
refusals() { # machine gnu-triplet later arm page-KiB
  local macros macro
  if (($5 > 4)); then
    refused "$1" "$2" "$1-pages" -DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,max-page-size=0x1000 \
      "less than $5 KiB"
  fi
  [[ $4 != - ]] || return 0
  IFS=, read -ra macros <<<"${3#-}"
  for macro in "${macros[@]}"; do
    refused "$1" "$2" "$1-${macro//[^A-Za-z0-9]/}" "-DCMAKE_CXX_FLAGS=$(later_flag "$macro")" \
      "later than ARM$4"
  done
}

rows=$(cmake -P cmake/targets.cmake all machine gnu_triplet released later arm page_kib)
machines=$(awk -F '\t' '$3 == "yes" { print $1 }' <<<"$rows")
if [[ ${1:-} == --refused ]]; then
  while IFS=$'\t' read -r machine gnu released later arm page; do
    if [[ $machine == "${2:-$machine}" && ( -n ${2:-} || $released == yes ) ]]; then
      refusals "$machine" "$gnu" "$later" "$arm" "$page"
    fi
  done <<<"$rows"
  exit 0
fi
# Gather and the release workflow start afresh, whatever an earlier
# configure left: the plain releases below must then be what they made.
leftover=(-DUTTER_PIE=ON -DCMAKE_CXX_FLAGS_RELEASE=-O1)
cmake --preset release "${leftover[@]}" >/dev/null
for machine in $machines; do
  UTTER_MACHINE=$machine cmake --preset cross "${leftover[@]}" >/dev/null
done
bash tests/commands.sh --run CONTRIBUTING.md gather
bash tests/gathered.sh
bash tests/commands.sh --run CONTRIBUTING.md release-arm >/dev/null
gathered build/arm
bash tests/commands.sh --run PACKAGING.md by-compiler >/dev/null
gathered build/by-compiler
cmake --workflow --preset release --fresh >/dev/null
gathered build/release

while IFS=$'\t' read -r machine gnu released later arm page; do
  configure "$machine" "$gnu"
  cmake --build "build/cxx-$machine" >/dev/null
  # An unreleased machine still builds with its own compiler, for that
  # system, and runs on its oldest processor.
  if [[ $released == no ]]; then
    bash tests/package.sh "build/cxx-$machine"
    continue
  fi
  (cd "build/cxx-$machine" && cpack >/dev/null)
  gathered "build/cxx-$machine"
  refusals "$machine" "$gnu" "$later" "$arm" "$page"
done <<<"$rows"
for machine in $all; do
  baseline "$machine"
done
printf 'release: a plain release with each machine'\''s compiler is the one gathered, and a later processor is refused\n'

# Each release under qemu, and its static PIE, built beside it.
for machine in $machines; do
  UTTER_MACHINE=$machine bash tests/ctest.sh cross '^package$' '/Cases\.' '^Properties\.' '^Writes\.'
  UTTER_MACHINE=$machine cmake --preset cross --fresh -B "build/$machine-pie" -DUTTER_PIE=ON >/dev/null
  cmake --build "build/$machine-pie" >/dev/null
  UTTER_MACHINE=$machine UTTER_VARIANT=-pie ctest --preset cross -R '/Cases\.|^package$'
done
bash tests/reproducible.sh
