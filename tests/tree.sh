# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the checks that build the release in a tree of their own.
# copy_tree DESTINATION: a clone of this repository there, or, in a tree
# without git, such as one unpacked from the source tarball, a copy of it
# without its builds.
copy_tree() {
  if [[ -e .git ]]; then
    git clone -q . "$1"
  else
    mkdir "$1"
    tar --exclude=./build -cf - . | tar -x -C "$1"
  fi
}
