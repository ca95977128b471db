#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Prints the Debian packages that every workflow and check needs beyond
# those of .ci/packages-test, one a line: the list in .ci/packages, then the
# cross compiler and musl of each machine in cmake/targets.cmake. A cross
# package that apt does not know, as Debian 12 has not every machine's musl,
# is left out and named on standard error: that machine is then not built
# there. With architectures, prints instead the Debian architectures that
# the cross packages are of, but this system's own.
# Needs CMake, which .ci/packages-test installs.
#   .ci/packages.sh [architectures]
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t cross < <(cmake -P cmake/targets.cmake all packages | tr ',' '\n' | sort -u)
if [[ ${1:-} == architectures ]]; then
  printf '%s\n' "${cross[@]}" | sed -n 's/.*://p' | sort -u | grep -vx "$(dpkg --print-architecture)"
  exit 0
fi
cat .ci/packages
unknown=()
for package in "${cross[@]}"; do
  if apt-cache show --no-all-versions "$package" >/dev/null 2>&1; then
    printf '%s\n' "$package"
  else
    unknown+=("$package")
  fi
done
((${#unknown[@]} == 0)) ||
  printf 'packages: left out, as this system'\''s archive has none: %s\n' "${unknown[*]}" >&2
