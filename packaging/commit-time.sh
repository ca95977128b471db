#!/bin/sh
# SPDX-License-Identifier: ISC
# Prints the time in seconds that this tree's packages are dated by unless
# SOURCE_DATE_EPOCH says otherwise: the last commit's, or, in a tree
# unpacked from the source tarball, which has no history of its own even
# inside another repository, its files', which carry it.
#   packaging/commit-time.sh
cd "$(dirname "$0")/.." || exit 1
if [ -e .git ] && time=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$time" ]; then
  printf '%s\n' "$time"
else
  stat -c %Y CMakeLists.txt
fi
