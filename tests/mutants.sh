#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Makes each change of tests/mutants.tsv in a copy of the tree, and checks
# that the check beside it fails on it: a check that passes whatever the
# code does guards nothing. A row is a name, a file, a sed expression that
# changes it, the command that must fail on the change and an extended
# regular expression that its output must show, tab-separated; lines
# starting with # are comments. A copy is the working tree as git sees it,
# committed or not, without build/ (in a tree without git, all but build/),
# made a repository of one commit dated as HEAD's, since the checks that
# clone the tree take what is committed. Each distinct command must pass on
# an unchanged copy, and each row's fail on its change, showing its pattern,
# as many at once as nproc says. Each run's output is kept in build/mutants/;
# it exits 1 if any row is not caught.
#   tests/mutants.sh [ROW-PATTERN]   only the rows whose names ROW-PATTERN,
#                                    an extended regular expression, matches
set -euo pipefail
cd "$(dirname "$0")/.."
only=${1:-}
logs=$PWD/build/mutants
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$logs"
mkdir -p "$logs" "$work/tree"

names=() files=() edits=() commands=() patterns=()
while IFS=$'\t' read -r name file edit command pattern; do
  [[ -n $name && $name != '#'* ]] || continue
  [[ $name =~ $only ]] || continue
  [[ -n $pattern && " ${names[*]} " != *" $name "* ]] || {
    printf 'mutants: the row %s has not five fields, or its name is taken\n' "$name" >&2
    exit 2
  }
  names+=("$name") files+=("$file") edits+=("$edit") commands+=("$command") patterns+=("$pattern")
done <tests/mutants.tsv
((${#names[@]} > 0)) || {
  printf 'mutants: no row matches %s\n' "$only" >&2
  exit 2
}
mapfile -t distinct < <(printf '%s\n' "${commands[@]}" | awk '!seen[$0]++')

# The copies share the Debian roots that their checks make, each made once.
export UTTER_ROOT_CACHE=${UTTER_ROOT_CACHE:-$work/roots}
export GIT_AUTHOR_DATE GIT_COMMITTER_DATE
if [[ -e .git ]]; then
  git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    [[ -e $file || -L $file ]] && printf '%s\0' "$file"
  done | tar --null -T - -cf - | tar -x -C "$work/tree"
  GIT_AUTHOR_DATE=$(git log -1 --format=%ad --date=raw)
  GIT_COMMITTER_DATE=$(git log -1 --format=%cd --date=raw)
else
  tar --exclude=./build -cf - . | tar -x -C "$work/tree"
  GIT_AUTHOR_DATE="$(sh packaging/commit-time.sh) +0000"
  GIT_COMMITTER_DATE=$GIT_AUTHOR_DATE
fi

# JOB: unchanged-N runs the Nth distinct command unchanged, a row's name its
# command on its change, as $work/JOB.* say; each leaves its status and
# seconds in $logs/JOB.status.
run() {
  local job=$1 copy=$work/$1 status=0 start=$SECONDS file
  cp -a "$work/tree" "$copy"
  if [[ -f $work/$job.file ]]; then
    file=$copy/$(cat "$work/$job.file")
    cp "$file" "$work/$job.before"
    sed -i -e "$(cat "$work/$job.edit")" "$file"
    if cmp -s "$file" "$work/$job.before"; then
      printf 'the edit changes nothing\n' >"$logs/$job.log"
      printf 'unchanged\n' >"$logs/$job.status"
      rm -rf "$copy"
      return
    fi
  fi
  (cd "$copy" && git init -q && git add -A &&
    git -c user.name=utter -c user.email=utter@example.org commit -qm mutant &&
    bash -euo pipefail -c "$(cat "$work/$job.command")") </dev/null >"$logs/$job.log" 2>&1 || status=$?
  printf '%s %s\n' "$status" $((SECONDS - start)) >"$logs/$job.status"
  rm -rf "$copy"
}
export -f run
export work logs
for i in "${!distinct[@]}"; do
  printf '%s\n' "${distinct[i]}" >"$logs/unchanged-$i.command"
  cp "$logs/unchanged-$i.command" "$work/unchanged-$i.command"
done
for i in "${!names[@]}"; do
  printf '%s\n' "${commands[i]}" >"$work/${names[i]}.command"
  printf '%s' "${files[i]}" >"$work/${names[i]}.file"
  printf '%s\n' "${edits[i]}" >"$work/${names[i]}.edit"
done
{
  for i in "${!distinct[@]}"; do printf 'unchanged-%d\n' "$i"; done
  printf '%s\n' "${names[@]}"
} | xargs -P "$(nproc)" -I {} bash -c 'run {}'

declare -A index_of=()
for i in "${!distinct[@]}"; do
  index_of[${distinct[i]}]=$i
done
caught=0
for i in "${!names[@]}"; do
  read -r status took <"$logs/${names[i]}.status"
  read -r clean _ <"$logs/unchanged-${index_of[${commands[i]}]}.status"
  if [[ $status == unchanged ]]; then
    verdict='NOT CAUGHT: its edit changes nothing'
  elif [[ $clean != 0 ]]; then
    verdict="NOT CAUGHT: the command fails on the unchanged tree too ($clean)"
  elif [[ $status == 0 ]]; then
    verdict='NOT CAUGHT: the command passes on the change'
  elif ! grep -qE -- "${patterns[i]}" "$logs/${names[i]}.log"; then
    verdict="NOT CAUGHT: it fails ($status), but shows no ${patterns[i]}"
  else
    verdict=caught
    caught=$((caught + 1))
  fi
  printf 'mutants: %-28s %5s s  %s\n' "${names[i]}" "${took:-}" "$verdict"
done
rm -f "$logs"/*.status
printf 'mutants: %d of %d rows caught, in %d s\n' "$caught" "${#names[@]}" "$SECONDS"
((caught == ${#names[@]}))
