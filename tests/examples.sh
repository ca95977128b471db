#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Runs the examples of the README and the manual page against the built
# utter: a line "$ command" of a console block or a literal display, then
# all that it writes, standard error too, run by bash with utter and
# stdout_fails first on the PATH and POSIXLY_CORRECT unset. A display's
# lines must come out on the rendered page (mdoc drops a word that it takes
# for a macro), the footer must name VERSION, and the escape table must
# have a row "NAME (0xBYTE ...)" of each ESCAPE and no other. Each
# statement below stands in README.md or utter.1 as a reader sees it, white
# space squeezed, and is shown by the example of the command after it:
# theirs, or one with its output that no reader would run. A pipe's reader
# has gone when the shell gave its reading end to a process it waited for.
#   tests/examples.sh README MANUAL VERSION DIRECTORY_OF_UTTER DIRECTORY_OF_STDOUT_FAILS ESCAPE...
set -euo pipefail
readme=$1
page=$2
version=$3
path=$(cd "$4" && pwd):$(cd "$5" && pwd):$PATH
shift 5
rendered=$(mandoc -T ascii "$page" | col -bx)
failures=0
declare -A text=() ran=()

flatten() { tr -s '[:space:]' ' ' <<<"$1" | sed 's/^ //; s/ $//'; }
text[README.md]=$(flatten "$(<"$readme")")
text[utter.1]=$(flatten "$rendered")

failed() {
  printf '%s\n' "$1" >&2
  failures=$((failures + 1))
}

rows=$(diff --unchanged-line-format= --old-line-format='utter.1: the escape table has %L' \
  --new-line-format='utter.1: the escape table lacks %L' <(sed -n '/^\.Ss Escape sequences/,/^\.El/{
    /^\.It /!d; /^\.It Sy /d; s/\\e/\\/g; s/^\.It Li \(.*\) Ta /\1 /; p; }' "$page" | LC_ALL=C sort) \
  <(for escape in "$@"; do
    IFS=: read -r letter bytes name <<<"$escape"
    bytes=${bytes^^}
    printf '\\%b %s (0x%s)\n' "\\x$letter" "$name" "${bytes// / 0x}"
  done | LC_ALL=C sort)) || failed "$rows"

# The awk's records: kind, place and two more fields, each ended by a zero byte.
while IFS= read -r -d '' kind && IFS= read -r -d '' place && IFS= read -r -d '' a &&
  IFS= read -r -d '' b; do
  case $kind in
    example)
      actual=$(env -u POSIXLY_CORRECT PATH="$path" bash -c "$a" 2>&1; printf x)
      ran[$a]=$place
      if [[ ${actual%x} != "$b" ]]; then
        ran[$a]=failed
        printf -v actual '%s: example failed: $ %s\n--- shown\n%s--- written\n%s---' "$place" \
          "$a" "$b" "${actual%x}"
        failed "$actual"
      fi
      ;;
    shown)
      grep -qF -- "$a" <<<"$rendered" || failed "$place: not on the rendered page: $a"
      ;;
    statement)
      document=${a%%: *}
      words=$(flatten "${a#*: }")
      if [[ " ${text[$document]:-} " != *" $words "* ]]; then
        failed "$document: not said: $words"
      elif [[ -z ${ran[$b]:-} ]]; then
        failed "$document: shown by no example, as \$ $b: $words"
      elif [[ ${ran[$b]} == failed ]]; then
        failed "$document: not so, as its example shows: $words"
      fi
      ;;
  esac
done < <(awk -v readme="$readme" -v page="$page" '
  function out(kind, a, b) {
    printf "%s%c%s:%d%c%s%c%s%c", kind, 0, name, kind == "example" ? at : FNR, 0, a, 0, b, 0
  }
  function finish(i) {
    if (command == "") return
    if (mode != "table" || expected != "") out("example", command, expected)
    for (i = 1; i <= statements; i++) out("statement", said[i], command)
    command = expected = ""
    statements = 0
  }
  FNR == 1 {
    finish()
    mode = FILENAME == page ? "mdoc" : FILENAME == readme ? "markdown" : "table"
    name = mode == "table" ? "tests/examples.sh" : FILENAME
    sub(/.*\//, "", name)
    literal = mode == "table"
  }
  # \e is a backslash, which awks differ on as the replacement of gsub.
  function backslashes(s, t, i) {
    while ((i = index(s, "\\e")) > 0) { t = t substr(s, 1, i); s = substr(s, i + 2) }
    return t s
  }
  mode == "mdoc" { gsub(/\\&/, ""); gsub(/\\-/, "-"); $0 = backslashes($0) }
  mode == "markdown" && /^```/ { finish(); literal = $0 == "```console"; next }
  mode == "mdoc" && /^\.Bd -literal/ { literal = 1; next }
  mode == "mdoc" && /^\.Ed/ { finish(); literal = 0; next }
  mode == "mdoc" && literal { out("shown", $0) }
  mode == "table" && /^(README\.md|utter\.1): / { finish(); said[++statements] = $0; next }
  mode == "table" && command == "" && /^  / { said[statements] = said[statements] $0; next }
  literal && /^\$ / {
    finish()
    command = substr($0, 3)
    at = FNR
    next
  }
  literal { if (command != "") expected = expected $0 "\n"; next }
  END { finish() }' "$readme" "$page" - <<'STATEMENTS'
README.md: `utter` writes its words, its command-line arguments, to standard output, separated by
  single spaces and followed by a newline.
utter.1: The utter utility writes its words to standard output, separated by single spaces and
  followed by a newline.
$ utter hello brave world
README.md: It writes the bytes of each word as they are and never reads them as characters, so no
  locale changes them.
utter.1: The bytes of a word pass through unchanged and are never read as characters.
$ LC_ALL=C.UTF-8 utter $'\xff\xc3' | od -An -tx1
README.md: `-n` leaves out the final newline.
utter.1: -n Do not write the final newline.
$ utter -n 'no newline,'; utter ' then one'
README.md: `-e` interprets escapes: `\n` writes a newline, `\t` a tab and a space.
utter.1: -e Interpret the escape sequences described below in every word.
$ utter -e 'a\tb' 'c\n' | od -An -c
README.md: `-E` writes the words unchanged, as without either;
utter.1: -E Write the words unchanged, as by default.
utter.1: Of -e and -E, the one given later wins.
$ utter 'a\nb'; utter -e -E 'a\nb'
README.md: the later of `-e` and `-E` wins:
$ utter -E -e 'one\ntwo'
utter.1: Option letters may stand alone or be grouped in one argument, as in -en.
$ utter -en 'a\nb'; utter c
utter.1: Later is measured by argument: the last letter of an argument stands at the next
  argument, every other letter at its own, and a tie between the two goes to plain output.
$ utter -Een 'a\nb'; utter -eEn 'a\nb'; utter -E -ex 'a\nb'
utter.1: A letter other than n, e and E is dropped silently; the others of its argument still count.
utter.1: An argument of two hyphens followed by letters is a group like any other, whose first
  letter, the hyphen, is unrecognised: there are no long options.
utter.1: With no words, it writes a newline alone.
$ utter --n hi; utter --version; utter --help; utter --x
utter.1: An argument of a lone hyphen is a word.
utter.1: An argument of two hyphens, --, ends the options and is not written.
$ utter -e -- -n; utter -- -e; utter - x
utter.1: Options may follow words: they are moved ahead of the words.
utter.1: The options keep their order, and so do the words.
utter.1: When no letter is recognised at all, every argument is written, the options and any --
  first, then the words.
$ utter b -E a -e '1\n2'; utter b -x a -y; utter a -x -- b
utter.1: Any other pair writes nothing, and the bytes after it are written as usual.
utter.1: A backslash that ends a word writes nothing.
utter.1: Each word is read by itself, so a sequence never spans two words.
utter.1: There are no octal, hexadecimal or \c escapes.
$ utter -e 'a\qb' 'c\' 'nd' '\x41' 'a\cb'
utter.1: POSIXLY_CORRECT When set, to any value, the empty one too, the options end at the first
  word, and later arguments are words even if they begin with a hyphen.
$ POSIXLY_CORRECT= utter hi -e
README.md: The status is 0 when standard output took every byte; when a write fails, `utter`
  writes a line to standard error and the status is 1.
utter.1: utter exits 0 when standard output took every byte and closing it reported no failure.
utter.1: If a write fails, or closing standard output reports a failed write, as some network file
  systems do, it writes one line to standard error, in the C library's words, and exits 1.
$ utter -n >/dev/full && utter word >/dev/full || utter status $?
utter.1: A failed close counts even where nothing was written, as under -n with no words,
$ stdout_fails close utter -n 2>&1 | cut -d : -f 1,2; printf 'status %d\n' "${PIPESTATUS[0]}"
utter: write error
status 1
utter.1: unless standard output was not open at all: then no output was lost.
$ utter -n >&- && utter word >&- || utter status $?
utter.1: A write that takes no byte at all, as a device may answer, is reported as that error,
$ stdout_fails write utter hi; printf 'status %d\n' $?
utter: write error: No space left on device
status 1
utter.1: When the reader of a pipe has gone and SIGPIPE is not ignored, utter ends by that signal.
$ exec 3> >(:); wait $!; env --default-signal=PIPE utter hi >&3; printf 'status %d\n' $?
status 141
utter.1: Where it is ignored, the write fails instead, with the message and status above.
$ exec 3> >(:); wait $!; env --ignore-signal=PIPE utter hi >&3; printf 'status %d\n' $?
utter: write error: Broken pipe
status 1
STATEMENTS
)
footer=$(tail -n 1 <<<"$rendered")
[[ $footer == "utter $version"[[:space:]]* ]] ||
  failed "utter.1: the footer \"$footer\" does not name utter $version"
printf 'examples: %d failed\n' "$failures"
((failures == 0))
