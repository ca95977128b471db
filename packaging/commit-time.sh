#!/bin/sh
# SPDX-License-Identifier: ISC
# Prints the time, in seconds since 1970, that the packages and tarballs of
# this tree are dated by unless SOURCE_DATE_EPOCH says otherwise: that of
# the last commit, or, in a tree unpacked from the source tarball, which has
# no history of its own even inside another repository, that of its files,
# which carry the commit's time.
#   packaging/commit-time.sh
cd "$(dirname "$0")/.." || exit 1
if [ -e .git ] && time=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$time" ]; then
  printf '%s\n' "$time"
else
  stat -c %Y CMakeLists.txt
fi
