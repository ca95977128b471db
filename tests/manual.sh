#!/usr/bin/env bash
# SPDX-License-Identifier: ISC
# Renders the manual page and checks what a reader sees, and that it is true.
# Every example, each .Dl line and each line of a literal display, comes out
# word for word (a word that mdoc takes for a macro vanishes from the page).
# Each "$ command" of a literal display is run, with the lines after it as
# its output, and so is each statement of the text of the form
#   .Ql utter ARGUMENTS
#   writes
#   .Ql OUTPUT
# which means OUTPUT and a newline, or OUTPUT alone when the next line says
# "without a newline"; "writes nothing" and "writes a newline alone" say so
# of the output as a whole. A statement under ENVIRONMENT is about
# POSIXLY_CORRECT being set. The table under "Escape sequences" has a row
# of each ESCAPE, as tests/CMakeLists.txt reads them from escapes.tsv,
# LETTER:BYTES:NAME with the letter and the bytes in hex, and no other; a
# row reads "NAME (0xBYTE ...)". The statements that none of these show are
# claims, checked as claims.sh says, from the table near the end, with
# stdout_fails on the PATH too. The footer names this version.
#   tests/manual.sh MANUAL VERSION DIRECTORY_OF_UTTER DIRECTORY_OF_STDOUT_FAILS ESCAPE...
set -euo pipefail
source "$(dirname "$0")/examples.sh"
source "$(dirname "$0")/claims.sh"
page=$1
version=$2
bin=$(cd "$3" && pwd)
fails=$(cd "$4" && pwd)
shift 4
rendered=$(mandoc -T ascii "$page" | col -b)
shown=0

unescape() { sed 's/\\&//g; s/\\e/\\/g; s/\\-/-/g'; }

while IFS= read -r example; do
  shown=$((shown + 1))
  if ! grep -qF -- "$example" <<<"$rendered"; then
    printf 'manual: not on the rendered page: %s\n' "$example" >&2
    failures=$((failures + 1))
  fi
done < <(awk '
  /^\.Bd -literal/ { literal = 1; next }
  /^\.Ed/ { literal = 0; next }
  literal { print; next }
  /^\.Dl / { sub(/^\.Dl /, ""); print }' "$page" | unescape)

# Each example or statement as three fields ended by a zero byte: the
# variable it is run with, if any, the command, and what it writes.
while IFS= read -r -d '' variable && IFS= read -r -d '' command &&
  IFS= read -r -d '' expected; do
  if [[ $command == unreadable:* ]]; then
    printf 'manual: a statement that does not say what it writes: %s\n' "${command#*:}" >&2
    failures=$((failures + 1))
    continue
  fi
  check_example "$bin" "$command" "$expected" ${variable:+"$variable"}
done < <(awk '
  function emit(variable, command, expected) {
    printf "%s%c%s%c%s%c", variable, 0, command, 0, expected, 0
  }
  function finish() {
    if (command != "") emit("", command, expected)
    command = expected = ""
  }
  /^\.Sh / { section = $2 }
  /^\.Bd -literal/ { literal = 1; next }
  /^\.Ed/ { finish(); literal = 0; next }
  literal && /^\$ / { finish(); command = substr($0, 3); next }
  literal { if (command != "") expected = expected $0 "\n"; next }
  state == "writes" {
    state = ""
    if ($0 == "writes") { state = "output"; next }
    if ($0 ~ /^writes nothing/) { emit(variable, statement, ""); next }
    if ($0 ~ /^writes a newline alone/) { emit(variable, statement, "\n"); next }
    emit("", "unreadable:" statement, "")
  }
  state == "output" {
    state = ""
    if ($0 !~ /^\.Ql /) { emit("", "unreadable:" statement, ""); next }
    output = substr($0, 5)
    sub(/ [.,;:]$/, "", output)
    state = "newline"
    next
  }
  state == "newline" {
    state = ""
    emit(variable, statement, output ($0 ~ /^without a newline/ ? "" : "\n"))
  }
  /^\.Ql utter( |$)/ {
    statement = substr($0, 5)
    variable = section == "ENVIRONMENT" ? "POSIXLY_CORRECT=1" : ""
    state = "writes"
  }' "$page" | unescape)

# Each row of the table as the pair and what it writes, ended by zero bytes.
escapes=0
declare -A rows=()
for escape in "$@"; do
  IFS=: read -r letter bytes name <<<"$escape"
  bytes=${bytes^^}
  printf -v letter '%b' "\\x$letter"
  rows[\\$letter]="$name (0x${bytes// / 0x})"
done
while IFS= read -r -d '' pair && IFS= read -r -d '' writes; do
  escapes=$((escapes + 1))
  if [[ -z ${rows[$pair]:-} ]]; then
    printf 'manual: the escape table has a second row of %s, or one that the list has not\n' "$pair" >&2
    failures=$((failures + 1))
  elif [[ $writes != "${rows[$pair]}" ]]; then
    printf 'manual: the escape table has %s writing "%s", the list "%s"\n' "$pair" "$writes" \
      "${rows[$pair]}" >&2
    failures=$((failures + 1))
  fi
  unset 'rows[$pair]'
done < <(awk '
  /^\.S[hs] / { escapes = $0 == ".Ss Escape sequences" }
  escapes && /^\.Bl -column/ { table = 1; next }
  /^\.El/ { table = 0 }
  !table || !/^\.It / || /^\.It Sy / { next }
  /^\.It Li .* Ta / {
    at = index($0, " Ta ")
    printf "%s%c%s%c", substr($0, 8, at - 8), 0, substr($0, at + 4), 0
    next
  }
  { printf "%s%c%c", $0, 0, 0 }' "$page" | unescape)
for pair in "${!rows[@]}"; do
  printf 'manual: the escape table has no row of %s\n' "$pair" >&2
  failures=$((failures + 1))
done

# The statements that no example or statement of that form shows, in the
# words of the rendered page. A pipe whose reader has gone is one whose
# reading end the shell gave to a process that it then waited for.
check_claims manual "$rendered" "$bin:$fails" <<'CLAIMS'
The utter utility writes its words to standard output, separated by single
spaces and followed by a newline.
$ utter a '' b
writes a  b\n
status 0

It writes nothing else: no space after the last word, and no newline within
or between words unless a word holds one.
$ utter a 'b c'; utter $'d\ne' f
writes a b c\nd\ne f\n
status 0

The bytes of a word pass through unchanged and are never read as characters
of any character set.
$ LC_ALL=C.UTF-8 utter $'\xff\xc3' $'\xc3\xa9'; LC_ALL=C utter $'\xff\xc3' $'\xc3\xa9'
writes \xff\xc3 \xc3\xa9\n\xff\xc3 \xc3\xa9\n
status 0

With no words, utter writes a newline alone.
$ utter -e --
writes \n
status 0

-n Do not write the final newline.
$ utter -n hi; utter -n a b
writes hia b
status 0

-e Interpret the escape sequences described below in every word.
$ utter -e '\a' 'x\by'
writes \a x\by\n
status 0

-E Write the words unchanged. This is also what happens when neither -e nor
-E is given.
$ utter -E 'a\nb' '\t'; utter 'a\nb' '\t'
writes a\\nb \\t\na\\nb \\t\n
status 0

Option letters may stand alone or be grouped in one argument, as in -en.
$ utter -en 'x\ty'; utter -e -n 'x\ty'
writes x\t yx\t y
status 0

Of -e and -E, the one given later wins.
$ utter -e -E -e '\t'; utter -E -e -E '\t'
writes \t \n\\t\n
status 0

Later is measured by position among the arguments: a letter that ends its
argument counts as standing at the argument after it, and every other letter
of a group counts as standing at its own argument.
$ utter -e -Ex '\t'; utter -xE -e '\t'
writes \\t\n\t \n
status 0

So the letters of a group before its last share one position, and a tie
between -e and -E goes to plain output.
$ utter -eEx '\t'; utter -Eex '\t'
writes \\t\n\\t\n
status 0

For example, -Ee interprets escapes and -eE does not, while -Een and -eEn
both write the words unchanged,
$ utter -Ee 'a\nb'; utter -eE 'a\nb'; utter -Een 'a\nb'; utter -eEn 'a\nb'
writes a\nb\na\\nb\na\\nba\\nb
status 0

Likewise -E -ex writes the words unchanged:
$ utter -E -ex 'a\nb'
writes a\\nb\n
status 0

A letter other than n, e and E is dropped without a message; the other
letters of its argument still count.
$ utter -xn hi; utter -ex 'a\tb'
writes hia\t b\n
status 0

If no letter is recognised at all, every argument is a word, including the
unrecognised ones,
$ utter -x -- -y
writes -x -- -y\n
status 0

An argument of a lone hyphen is a word.
$ utter - -n x
writes - x
status 0

An argument of two hyphens, --, ends the options and is not written, unless
no letter was recognised, in which case it is written as a word.
$ utter -e -- -n; utter -- -e
writes -n\n-- -e\n
status 0

An argument of two hyphens followed by letters is a group like any other,
whose first letter, the hyphen, is unrecognised.
$ utter --n hi; utter --x
writes hi--x\n
status 0

Options may follow words: they are moved ahead of the words,
$ utter 'a\tb' -e
writes a\t b\n
status 0

The options keep their order, and so do the words.
$ utter b -E a -e '\t'; utter b -x a -y
writes b a \t \n-x -y b a\n
status 0

When no letter is recognised, the arguments are moved all the same, and then
every one of them is written: first the options and any --, then the words:
$ utter a -y -- b -x
writes -y -- a b -x\n
status 0

Any other pair of a backslash and a byte writes nothing at all, and the bytes
after it are written as usual.
$ utter -e '\q\0z' 'a\yb'
writes z ab\n
status 0

A backslash that ends a word writes nothing.
$ utter -e 'a\' 'b\'
writes a b\n
status 0

Each word is read by itself, so a sequence never spans two words.
$ utter -e 'x\' 'ty'
writes x ty\n
status 0

POSIXLY_CORRECT When set, to any value, the empty one too, the options end at
the first word, and later arguments are words even if they begin with a
hyphen:
$ POSIXLY_CORRECT= utter hi -n -e; POSIXLY_CORRECT=no utter -n hi -e
writes hi -n -e\nhi -e
status 0

utter exits 0 when standard output took every byte, or none where there was
nothing to write, and closing it reported no failure.
$ utter hi >/dev/null && utter -n >/dev/full
writes
status 0

If a write fails, or closing standard output reports a failed write, as some
network file systems do, it writes one line to standard error, such as utter:
write error: No space left on device and exits 1.
$ utter hi >/dev/full
writes utter: write error: No space left on device\n
status 1

A failed close counts even where nothing was written, as under -n with no
words,
$ stdout_fails close utter -n 2>&1 | cut -d : -f 1,2; exit "${PIPESTATUS[0]}"
writes utter: write error\n
status 1

unless standard output was not open at all:
$ utter -n >&-
writes
status 0

A write that takes no byte at all, as a device may answer, is reported as that
error,
$ stdout_fails write utter hi
writes utter: write error: No space left on device\n
status 1

When the reader of a pipe has gone and SIGPIPE is not ignored, utter ends by
that signal, as other commands in a pipeline do.
$ exec 3> >(:); wait $!; env --default-signal=PIPE utter hi >&3
writes
status 141

Where SIGPIPE is ignored, the write fails instead, with the message and
status above.
$ exec 3> >(:); wait $!; env --ignore-signal=PIPE utter hi >&3
writes utter: write error: Broken pipe\n
status 1

Under -e, \t writes a tab and a space, not a tab alone.
$ utter -e '\t'
writes \t \n
status 0

There are no octal, hexadecimal or \c escapes: the backslash and the byte
after it vanish and the rest is written, so `\x41' writes `41' and `a\cb'
writes `ab'.
$ utter -e '\x41' 'a\cb' '\0101'
writes 41 ab 101\n
status 0

There are no long options. --help and --version are groups of letters like
any other, whose hyphen and other unknown letters are dropped:
$ utter --hex 'a\tb'
writes a\t b\n
status 0
CLAIMS

footer=$(tail -n 1 <<<"$rendered")
if [[ $footer != "utter $version"[[:space:]]* ]]; then
  printf 'manual: the footer "%s" does not name utter %s\n' "$footer" "$version" >&2
  failures=$((failures + 1))
fi
printf 'manual: %d examples shown, %d run, %d escapes, %d claims, %d failed\n' "$shown" \
  "$examples" "$escapes" "$claims" "$failures"
((shown > 0 && examples > 0 && failures == 0))
