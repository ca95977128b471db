#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Run by CI in a fresh root of the other of Debian 12 and 13 than its own:
# .ci/fresh.sh, then the contributor's set-up, the README's other ways to
# install, the release checks of that suite, the other workflows, the
# static checks, and the format block, which must change nothing.
#   .ci/other.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/background.sh
source .ci/stages.sh
export DEBIAN_FRONTEND=noninteractive

installs() {
  bash tests/commands.sh --run PACKAGING.md install-prefix
  bash tests/install.sh --installed /usr/local
  unpacked=$(mktemp -d)
  bash packaging/source.sh "$unpacked" >/dev/null
  bash tests/commands.sh --run PACKAGING.md source-tarball "$unpacked"
}
release() {
  if [[ $(bash packaging/gather.sh --suite) == "$(. /etc/os-release && printf '%s' "$VERSION_CODENAME")" ]]; then
    bash tests/release.sh
  else
    bash tests/release.sh --elsewhere
    bash tests/release.sh --baseline
  fi
}
pie() {
  bash tests/commands.sh --run CONTRIBUTING.md arm-pie
  cmake --workflow --preset pie --fresh
}
native() {
  cmake --workflow --preset native --fresh
  bash tests/hardening.sh build/native/utter pie relro
}
fuzz() {
  cmake --preset fuzz --fresh -DUTTER_FUZZ_SECONDS=10
  cmake --build --preset fuzz
  ctest --preset fuzz
}
format() {
  find . -path ./build -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum >/tmp/tree
  bash tests/commands.sh --run CONTRIBUTING.md format
  sha256sum --quiet -c /tmp/tree
}

stage fresh bash .ci/fresh.sh
stage setup bash tests/commands.sh --run CONTRIBUTING.md setup
stage installs installs
stage without-rpmbuild bash tests/without_rpmbuild.sh
stage release release
stage pie pie
stage native native
stage distribution bash tests/distribution.sh
stage sanitize cmake --workflow --preset sanitize --fresh
stage fuzz fuzz
stage lint .ci/lint
stage format format
