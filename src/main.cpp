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

constexpr size_t kBufferSize = 1 << 16;

[[noreturn]] static void FailWrite() {
  (void)fprintf(stderr, "utter: write error: %s\n", strerror(errno)); // nothing is left to tell
  exit(1);
}

// The printers write through a buffer of their own, handed to standard
// output in large pieces: a byte costs a store, and memory stays the same
// whatever the size of the words. A failed write ends utter at once.
static void Drain(const char *buffer, size_t length) {
  if (fwrite(buffer, 1, length, stdout) != length)
    FailWrite();
}

// Returns the length of the buffer once it has room for two more bytes,
// the most that one byte of a word can stand for (\t).
static size_t MakeRoom(const char *buffer, size_t length) {
  if (length <= kBufferSize - 2)
    return length;
  Drain(buffer, length);
  return 0;
}

static void PrintWords(int first, int count, char **words, char *buffer) {
  size_t length = 0;
  for (int i = first; i < count; i++) {
    for (const char *byte = words[i]; *byte != '\0'; byte++) {
      length = MakeRoom(buffer, length);
      buffer[length++] = *byte;
    }
    if (i < count - 1) {
      length = MakeRoom(buffer, length);
      buffer[length++] = ' ';
    }
  }
  Drain(buffer, length);
}

static void PrintWords2(int first, int count, char **words, char *buffer) {
  size_t length = 0;
  for (int i = first; i < count; i++) {
    for (const char *byte = words[i]; *byte != '\0'; byte++) {
      length = MakeRoom(buffer, length);
      if (*byte != '\\')
        buffer[length++] = *byte;
      else if (*++byte == '\0')
        break;
      else
        for (const char *escaped = EscapeBytes(*byte); *escaped != '\0'; escaped++)
          buffer[length++] = *escaped;
    }
    if (i < count - 1) {
      length = MakeRoom(buffer, length);
      buffer[length++] = ' ';
    }
  }
  Drain(buffer, length);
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
  // Static rather than on the stack beside the words, where the printers'
  // loops measured clearly slower.
  static char buffer[kBufferSize];
  if (escapes_at > plain_at)
    PrintWords2(first, count, words, buffer);
  else
    PrintWords(first, count, words, buffer);
  if ((no_newline_at == 0 && putchar('\n') == EOF) || fflush(stdout) == EOF)
    FailWrite();
  exit(0);
}
