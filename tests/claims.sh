# shellcheck shell=bash
# SPDX-License-Identifier: ISC
# Sourced by the checks of the README and the manual page, after
# examples.sh: checks the statements of a page that no example of it shows.
# check_claims reads them from its standard input, each a record of lines
# ended by an empty line or the end:
#   words that the page says, on one line or more
#   $ COMMAND
#   writes BYTES
#   status N
# The page must say the words, as a reader sees them, where any run of
# white space is one space. The command is run by bash, with the built
# utter first on the PATH and POSIXLY_CORRECT unset, and must write the
# bytes, standard error included, as printf's %b reads them (nothing after
# "writes" is no byte at all), and end with the status, 141 for SIGPIPE.
#   check_claims PAGE TEXT DIRECTORY_OF_UTTER <CLAIMS
claims=0

flatten() { tr -s '[:space:]' ' ' <<<"$1" | sed 's/^ //; s/ $//'; }

check_claim() {
  local page=$1 text=$2 bin=$3 said=$4 command=$5 writes=$6 status=$7 actual ended expected
  claims=$((claims + 1))
  said=$(flatten "$said")
  if [[ -z $said || -z $command || $writes == -unsaid || ! $status =~ ^[0-9]+$ ]]; then
    printf '%s: a claim without its words, command, bytes or status: %s $ %s\n' "$page" \
      "$said" "$command" >&2
    failures=$((failures + 1))
    return
  fi
  if [[ " $text " != *" $said "* ]]; then
    printf '%s: a claim that the page does not make: %s\n' "$page" "$said" >&2
    failures=$((failures + 1))
    return
  fi
  actual=$(env -u POSIXLY_CORRECT PATH="$bin:$PATH" bash -c "$command" 2>&1; printf ' %d' $?)
  ended=${actual##* }
  actual=${actual% *}
  expected=$(printf '%bx' "$writes")
  expected=${expected%x}
  if [[ $actual != "$expected" || $ended != "$status" ]]; then
    printf '%s: not so: %s\n$ %s\n--- shown, status %s\n%s--- written, status %s\n%s---\n' \
      "$page" "$said" "$command" "$status" "$expected" "$ended" "$actual" >&2
    failures=$((failures + 1))
  fi
}

check_claims() {
  local page=$1 text bin=$3 line said='' command='' writes=-unsaid status=''
  text=$(flatten "$2")
  while IFS= read -r line || [[ -n $line ]]; do
    case $line in
      '')
        [[ -z $said$command ]] ||
          check_claim "$page" "$text" "$bin" "$said" "$command" "$writes" "$status"
        said='' command='' writes=-unsaid status=''
        ;;
      '$ '*) command=${line#'$ '} ;;
      writes) writes='' ;;
      'writes '*) writes=${line#writes } ;;
      'status '*) status=${line#status } ;;
      *) said+=" $line" ;;
    esac
  done
  [[ -z $said$command ]] || check_claim "$page" "$text" "$bin" "$said" "$command" "$writes" "$status"
}
