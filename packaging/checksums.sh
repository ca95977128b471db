#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Writes DIR/SHA256SUMS, which `sha256sum -c` reads, for the FILEs in DIR,
# or every file there but SHA256SUMS itself, in order of name.
#   packaging/checksums.sh DIR [FILE...]
set -euo pipefail
cd "$1"
shift
files=("$@")
if ((${#files[@]} == 0)); then
  mapfile -t files < <(find . -type f ! -name SHA256SUMS -printf '%P\n')
fi
# With no file, sha256sum would read its standard input instead.
((${#files[@]} > 0)) || {
  printf 'checksums: no file to sum in %s\n' "$PWD" >&2
  exit 1
}
mapfile -t files < <(printf '%s\n' "${files[@]}" | LC_ALL=C sort)
sha256sum -- "${files[@]}" >SHA256SUMS
