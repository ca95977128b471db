#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Makes a gzipped tar of MEMBERs of DIR at OUT that is the same to the byte
# wherever and whenever it is made, whoever owns the files and whatever
# their modes and times.
#   SOURCE_DATE_EPOCH=TIME packaging/tarball.sh OUT DIR MEMBER...
set -euo pipefail
: "${SOURCE_DATE_EPOCH:?the time to date the members}"
tar --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  --mode=u=rwX,go=rX --format=gnu -C "$2" -cf - "${@:3}" | gzip -9n >"$1"
