#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Prints the lines of a document's block "```sh NAME". With --run, runs
# them by bash -e in DIRECTORY or here, and once they pass, adds the
# document and NAME to build/blocks-run, for tests/documents.sh; with
# --root, by in_root in ROOT, with UTTER_URL, in DIRECTORY or /root. With
# --key, the block takes FINGERPRINT in place of the release key's.
#   tests/commands.sh [--key FINGERPRINT] DOCUMENT NAME
#   tests/commands.sh --run [--root ROOT] [--key FINGERPRINT] DOCUMENT NAME [DIRECTORY]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
run=false
root=
key=
while true; do
  case $1 in
    --run) run=true ;;
    --root) root=$2 && shift ;;
    --key) key=$2 && shift ;;
    *) break ;;
  esac
  shift
done
document=$1
name=$2
# A block in a list item is indented, and so are its lines.
block=$(awk -v name="$name" '
  !inside && match($0, /^ *```sh /) && substr($0, RLENGTH + 1) == name {
    indent = RLENGTH - 6; inside = 1; found = 1; next
  }
  inside && $0 ~ /^ *```$/ { inside = 0 }
  inside { print substr($0, indent + 1) }
  END { exit !found }' "$document") || fail "$document has no block \"\`\`\`sh $name\""
[[ -z $key ]] || block=$(sed -E "s/\<[0-9A-F]{40}\>/$key/g" <<<"$block")
if $run; then
  tree=$(cd "$(dirname "$0")/.." && pwd)
  ran=$(realpath --relative-to="$tree" "$document")
  if [[ -n $root ]]; then
    # shellcheck disable=SC2016 # $1 and $2 are the inner bash's arguments
    in_root "$root" ${UTTER_URL+"UTTER_URL=$UTTER_URL"} \
      bash -c 'cd "$1" && bash -euo pipefail -c "$2"' - "${3:-/root}" "$block"
  else
    (cd "${3:-.}" && bash -euo pipefail -c "$block")
  fi
  mkdir -p "$tree/build"
  printf '%s %s\n' "$ran" "$name" >>"$tree/build/blocks-run"
  exit 0
fi
printf '%s\n' "$block"
