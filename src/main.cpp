// SPDX-License-Identifier: ISC
#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "options.h"

// What a backslash and the byte after it write. A byte without a row writes
// nothing, so the pair vanishes whole.
struct Escaped {
  char bytes[2];
  unsigned char length;
};

struct EscapeRow {
  char letter;
  Escaped escaped;
};

constexpr EscapeRow kEscapes[] = {
    {'\\', {{'\\'}, 1}}, {'a', {{'\a'}, 1}}, {'b', {{'\b'}, 1}},      {'f', {{'\f'}, 1}},
    {'n', {{'\n'}, 1}},  {'r', {{'\r'}, 1}}, {'t', {{'\t', ' '}, 2}}, {'v', {{'\v'}, 1}},
};

// The rows indexed by byte, so that an escape costs one load.
struct EscapeTable {
  Escaped by_byte[256];
};

static constexpr EscapeTable MakeEscapeTable() {
  EscapeTable table{};
  for (const EscapeRow &row : kEscapes)
    table.by_byte[static_cast<unsigned char>(row.letter)] = row.escaped;
  return table;
}

constexpr EscapeTable kEscapeTable = MakeEscapeTable();

// Output leaves in writes of this size, or of one byte more where an escape
// begun in the last byte ends, so that any output up to this size leaves in
// one write. Whether another writer's bytes can fall inside it is the file's
// to say: a pipe keeps them out only of writes up to PIPE_BUF.
constexpr size_t kBufferSize = 1 << 16;

[[noreturn]] static void FailWrite() {
  char prefix[] = "utter: write error: ", newline[] = "\n";
  char *reason = strerror(errno);
  iovec message[] = {{prefix, sizeof prefix - 1}, {reason, strlen(reason)}, {newline, 1}};
  (void)writev(2, message, 3); // nothing is left to tell
  _exit(1);
}

// Hands bytes to standard output whatever kind of file it is: the rest
// follows a short write, an interrupted write is tried again, and an output
// that would block (a pipe left non-blocking by the parent) is waited for.
// A write that takes nothing would only take nothing again, and is reported
// as a full device. Returns the buffer, empty again.
static char *Drain(char *buffer, const char *end) {
  for (const char *byte = buffer; byte < end;) {
    const ssize_t written = write(1, byte, end - byte);
    if (written > 0) {
      byte += written;
    } else if (written == 0) {
      errno = ENOSPC;
      FailWrite();
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd output = {1, POLLOUT, 0};
      while (poll(&output, 1, -1) < 0)
        if (errno != EINTR)
          FailWrite();
    } else if (errno != EINTR) {
      FailWrite();
    }
  }
  return buffer;
}

template <bool kInterpreted> static bool Stops(char byte) {
  return byte == '\0' || (kInterpreted && byte == '\\');
}

// Copies bytes until one that stops the copy or until room is used up, and
// returns how many it copied. Eight bytes a turn, which the compiler unrolls:
// -e's long words then take 7% less time than with a loop of one byte a turn
// (bench/README.md).
template <bool kInterpreted> static size_t Copy(const char *from, char *to, size_t room) {
  size_t n = 0;
  for (; n + 8 <= room; n += 8)
    for (size_t k = 0; k < 8; k++) {
      if (Stops<kInterpreted>(from[n + k]))
        return n + k;
      to[n + k] = from[n + k];
    }
  for (; n < room && !Stops<kInterpreted>(from[n]); n++)
    to[n] = from[n];
  return n;
}

// Both printers: the words from first, one space between each two, into a
// buffer of kBufferSize + 1 bytes that is drained only when it is full and
// more is due. The byte past full takes an escape begun in the last one.
// Returns the end of what is left, short of full, so that the caller can add
// a newline.
template <bool kInterpreted> static char *Print(int first, int count, char **words, char *buffer) {
  char *out = buffer;
  char *const full = buffer + kBufferSize;
  for (int i = first; i < count; i++) {
    const char *byte = words[i];
    for (;;) {
      const size_t copied = Copy<kInterpreted>(byte, out, out < full ? full - out : 0);
      out += copied;
      byte += copied;
      if (*byte == '\0')
        break;
      if (out >= full) {
        out = Drain(buffer, out);
        continue;
      }
      if (*++byte == '\0')
        break;
      const Escaped &escaped = kEscapeTable.by_byte[static_cast<unsigned char>(*byte++)];
      out[0] = escaped.bytes[0];
      out[1] = escaped.bytes[1];
      out += escaped.length;
    }
    if (out >= full)
      out = Drain(buffer, out);
    *out++ = ' ';
  }
  // Each word is followed by a space, and the last one's is taken back: no
  // drain comes between writing it and returning.
  return first < count ? out - 1 : out;
}

static char *PrintWords(int first, int count, char **words, char *buffer) {
  return Print<false>(first, count, words, buffer);
}

static char *PrintWords2(int first, int count, char **words, char *buffer) {
  return Print<true>(first, count, words, buffer);
}

int main(int argc, char **argv) {
  OptionScan scan;
  scan.in_order = getenv("POSIXLY_CORRECT") != nullptr;
  int escapes_at = 0, plain_at = 0, no_newline_at = 0;
  for (int letter; (letter = ScanOption(&scan, argc, argv, "neE")) != -1;) {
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
  const int first = escapes_at || plain_at || no_newline_at ? scan.index : 1;
  static char buffer[kBufferSize + 1];
  char *end = escapes_at > plain_at ? PrintWords2(first, argc, argv, buffer)
                                    : PrintWords(first, argc, argv, buffer);
  if (no_newline_at == 0)
    *end++ = '\n';
  Drain(buffer, end);
  // Some file systems report a failed write only when the file is closed.
  // Standard output need not even be open when nothing was due, and a write
  // to one that is not would have failed already.
  if (close(1) != 0 && errno != EBADF)
    FailWrite();
  _exit(0);
}
