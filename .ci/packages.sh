#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Prints the Debian packages that every check needs beyond
# .ci/packages-test: .ci/packages, then the cross compiler and musl of each
# machine in cmake/targets.cmake but this system's. A musl that apt lacks,
# as Debian 12 for riscv64, is left out, and its machine not built. With
# architectures, prints the Debian architectures of the cross packages.
# Needs CMake and apt's lists.
#   .ci/packages.sh [architectures]
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/lib.sh
own=$(dpkg --print-architecture)
mapfile -t cross < <(cmake -P cmake/targets.cmake all debian_arch packages |
  awk -F '\t' -v own="$own" '$1 != own { print $2 }' | tr ',' '\n' | sort -u)
if [[ ${1:-} == architectures ]]; then
  printf '%s\n' "${cross[@]}" | sed -n 's/.*://p' | sort -u | grep -vx "$own"
  exit 0
fi
cat .ci/packages
# One call, since apt-cache may read its whole cache anew at each. It names
# a package of this system's own architecture without the architecture.
policy=$(apt-cache policy "${cross[@]}" 2>/dev/null || true)
for package in "${cross[@]}"; do
  candidate=$(awk -v name="${package%:"$own"}:" '
    $0 == name { found = 1; next }
    found && $1 == "Candidate:" { print $2; exit }' <<<"$policy")
  if [[ -n $candidate && $candidate != '(none)' ]]; then
    printf '%s\n' "$package"
  else
    [[ $package == musl-dev:* ]] || fail "this system's archive has no $package"
    printf 'packages: left out, as this system'\''s archive has none: %s\n' "$package" >&2
  fi
done
