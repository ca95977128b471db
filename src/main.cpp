#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "options.h"

struct Escape {
  char letter;
  const char *bytes;
};

constexpr Escape kEscapes[] = {
    {'\\', "\\"}, {'a', "\a"}, {'b', "\b"},  {'f', "\f"},
    {'n', "\n"},  {'r', "\r"}, {'t', "\t "}, {'v', "\v"},
};

static const char *EscapeBytes(char letter) {
  for (const Escape &escape : kEscapes)
    if (escape.letter == letter)
      return escape.bytes;
  return "";
}

// Both printers return 0, or the error number of the first write that
// failed, taken before any later call can change errno.
static int PrintWords(int first, int count, char **words) {
  for (int i = first; i < count; i++)
    if (fputs(words[i], stdout) == EOF || (i < count - 1 && putchar(' ') == EOF))
      return errno;
  return 0;
}

static int PrintWords2(int first, int count, char **words) {
  for (int i = first; i < count; i++) {
    for (const char *byte = words[i]; *byte != '\0'; byte++) {
      if (*byte != '\\') {
        if (putchar(*byte) == EOF)
          return errno;
      } else if (*++byte == '\0') {
        break;
      } else if (fputs(EscapeBytes(*byte), stdout) == EOF) {
        return errno;
      }
    }
    if (i < count - 1 && putchar(' ') == EOF)
      return errno;
  }
  return 0;
}

int main(int count, char **words) {
  OptionScan scan;
  scan.in_order = getenv("POSIXLY_CORRECT") != nullptr;
  int escapes_at = 0, plain_at = 0, no_newline_at = 0;
  for (int letter; (letter = ScanOption(&scan, count, words, "neE")) != -1;) {
    if (letter == 'e')
      escapes_at = scan.index;
    else if (letter == 'E')
      plain_at = scan.index;
    else if (letter == 'n')
      no_newline_at = scan.index;
  }
  // Without a recognised letter every argument is a word, in the order the
  // scan left them. Escapes need an -e later than any -E: the letters of a
  // group before its last share one position, and a tie is plain.
  int first = escapes_at || plain_at || no_newline_at ? scan.index : 1;
  int error =
      escapes_at > plain_at ? PrintWords2(first, count, words) : PrintWords(first, count, words);
  if (error == 0 && no_newline_at == 0 && putchar('\n') == EOF)
    error = errno;
  if (error == 0 && fflush(stdout) == EOF)
    error = errno;
  if (error != 0) {
    fprintf(stderr, "utter: write error: %s\n", strerror(error));
    exit(1);
  }
  exit(0);
}
