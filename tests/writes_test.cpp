// SPDX-License-Identifier: ISC
// How utter hands its words to standard output. A line leaves in one write.
// A failed write gives one message and status 1, or, with SIGPIPE at its
// default, the end by that signal that commands in a pipeline are expected to
// meet; a write that was never needed cannot fail. An output that would
// block is waited for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"
#include "stdout_fails.h"

namespace {

const std::string kFull = "utter: write error: No space left on device\n";
const std::string kClosed = "utter: write error: Bad file descriptor\n";
const std::string kBrokenPipe = "utter: write error: Broken pipe\n";
const std::string kIoError = "utter: write error: I/O error\n"; // musl's wording
const std::string kIoErrorGlibc = "utter: write error: Input/output error\n";
const std::string k64(65536, 'x');
const std::string kLong(131071, 'x'); // the longest word the kernel passes
const int kBySigpipe = 128 + SIGPIPE;

struct Failure {
  Stdout stdout_to;
  bool sigpipe_ignored;
  std::vector<std::string> words;
  int status;
  std::string err;
  bool non_blocking = false;
};

std::string Describe(const Failure &failure) {
  const char *names[] = {"pipe",        "packets",     "slow reader",   "slow socket",
                         "late reader", "reader gone", "reader leaves", "closed",
                         "full",        "close fails", "takes nothing"};
  std::string line = std::string(names[static_cast<int>(failure.stdout_to)]) +
                     (failure.non_blocking ? ", non-blocking" : "") +
                     (failure.sigpipe_ignored ? ", SIGPIPE ignored:" : ":");
  return line + Shown(failure.words);
}

Outcome RunTo(Stdout stdout_to, const std::vector<std::string> &words) {
  RunOptions options;
  options.stdout_to = stdout_to;
  return RunUtter(words, options);
}

TEST(Writes, FailWithOneMessageAndStatusOneOrBySigpipeUnlessNothingWasDue) {
  const Failure failures[] = {
      {Stdout::kFull, false, {"hello"}, 1, kFull},
      {Stdout::kFull, false, {"-e", "hello"}, 1, kFull},
      {Stdout::kFull, false, {"-n", "x"}, 1, kFull},
      {Stdout::kFull, false, {}, 1, kFull},
      {Stdout::kFull, false, {kLong, kLong}, 1, kFull},
      {Stdout::kFull, false, {"-e", kLong, kLong}, 1, kFull},
      {Stdout::kClosed, false, {"hello"}, 1, kClosed},
      {Stdout::kClosed, false, {"-e", "hello"}, 1, kClosed},
      {Stdout::kClosed, false, {}, 1, kClosed},
      {Stdout::kClosed, false, {kLong}, 1, kClosed},
      {Stdout::kClosed, false, {"-e", kLong, kLong}, 1, kClosed},
      {Stdout::kReaderGone, true, {"hello"}, 1, kBrokenPipe},
      {Stdout::kReaderGone, true, {"-e", "hello"}, 1, kBrokenPipe},
      {Stdout::kReaderGone, true, {}, 1, kBrokenPipe},
      {Stdout::kReaderGone, false, {"hello"}, kBySigpipe, ""},
      {Stdout::kReaderGone, false, {"-e", "hello"}, kBySigpipe, ""},
      {Stdout::kReaderLeaves, true, {kLong, kLong}, 1, kBrokenPipe},
      {Stdout::kReaderLeaves, true, {"-e", kLong, kLong}, 1, kBrokenPipe},
      {Stdout::kReaderLeaves, false, {kLong, kLong}, kBySigpipe, ""},
      {Stdout::kReaderLeaves, false, {"-e", kLong, kLong}, kBySigpipe, ""},
      {Stdout::kReaderLeaves, true, {kLong, kLong}, 1, kBrokenPipe, true},
      {Stdout::kReaderLeaves, false, {"-e", kLong, kLong}, kBySigpipe, "", true},
      {Stdout::kClosed, false, {"-n", ""}, 0, ""},
      {Stdout::kFull, false, {"-ne", "\\c"}, 0, ""},
      {Stdout::kReaderGone, false, {"-n", "--"}, 0, ""},
      {Stdout::kReaderGone, true, {"-ne", "\\"}, 0, ""},
  };
  for (const Failure &failure : failures) {
    SCOPED_TRACE(Describe(failure));
    RunOptions options;
    options.stdout_to = failure.stdout_to;
    options.sigpipe_ignored = failure.sigpipe_ignored;
    options.non_blocking = failure.non_blocking;
    Outcome run = RunUtter(failure.words, options);
    EXPECT_EQ(run.status, failure.status);
    EXPECT_EQ(run.err, failure.err);
  }
}

// Any output up to 64 KiB leaves in one write, its newline included, so that
// a line reaches a pipe that other processes write to as well whole. Larger
// output leaves in pieces of 64 KiB, or one byte more where an escape begun
// in a piece's last byte ends.
TEST(Writes, LeaveWholeUpTo64KiBAndIn64KiBPiecesBeyond) {
  const struct {
    std::vector<std::string> words;
    std::vector<size_t> writes;
  } outputs[] = {
      {{"hello", "brave", "world"}, {18}},
      {{"-e", "a\\nb\\tc"}, {7}},
      {{}, {1}},
      {{"-n"}, {}},
      {{k64.substr(1)}, {65536}},
      {{"-n", k64}, {65536}},
      {{k64}, {65536, 1}},
      {{k64, "y"}, {65536, 3}},
      {{"-e", k64.substr(1) + "\\t"}, {65537, 1}},
      {{"-e", k64.substr(1) + "\\tzzz"}, {65537, 4}},
      {{"-e", k64.substr(1) + "\\t", "y"}, {65537, 3}},
      {{kLong, kLong}, {65536, 65536, 65536, 65536}},
  };
  for (const auto &output : outputs) {
    SCOPED_TRACE(Describe({Stdout::kPackets, false, output.words, 0, ""}));
    Outcome run = RunTo(Stdout::kPackets, output.words);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.writes, output.writes);
  }
}

const struct {
  std::vector<std::string> words;
  std::string out;
} kWhole[] = {
    {{kLong, kLong}, kLong + " " + kLong + "\n"},
    {{"-e", kLong.substr(2) + "\\t", kLong}, kLong.substr(2) + "\t  " + kLong + "\n"},
};

// Checks that the words reach a reader as slow or late as stdout_to says
// whole. A late reader is waited for without spinning: a writer that tried
// again and again would spend most of the 300 ms before the first read.
void ExpectWhole(Stdout stdout_to, bool non_blocking) {
  for (const auto &whole : kWhole) {
    SCOPED_TRACE(Describe({stdout_to, false, whole.words, 0, "", non_blocking}));
    RunOptions options;
    options.stdout_to = stdout_to;
    options.non_blocking = non_blocking;
    Outcome run = RunUtter(whole.words, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == whole.out) << run.out.size() << " bytes";
    if (stdout_to == Stdout::kLateReader) {
      EXPECT_LT(run.cpu_seconds, 0.15);
    }
  }
}

// A parent may leave standard output non-blocking. utter then waits until
// the reader takes more.
TEST(Writes, WaitOutANonBlockingOutput) {
  ExpectWhole(Stdout::kLateReader, true);
  ExpectWhole(Stdout::kSlowReader, true);
}

// A reader that takes little at a time, while utter is stopped and continued
// as a shell's job control may do it, meets writes that return having taken
// only part of their bytes, and on a socket with a send timeout, writes that
// fail with EINTR having taken nothing: the rest must follow all the same.
TEST(Writes, ReachASlowReaderWhole) {
  ExpectWhole(Stdout::kSlowReader, false);
  ExpectWhole(Stdout::kSlowSocket, false);
}

// Some file systems report a failed write only when the file is closed: the
// bytes written before it have gone out, and the failure is still reported.
// A write that returns 0 has taken nothing and would take nothing again: it
// is reported as a full device, since trying it once more could go on
// forever. Where nothing is due, neither is reached.
TEST(Writes, ReportAFailedCloseAfterWhatWentOutAndAWriteThatTakesNothing) {
  const struct {
    Stdout stdout_to;
    std::vector<std::string> words;
    int status;
    std::string out;
  } failures[] = {
      {Stdout::kCloseFails, {"hello"}, 1, "hello\n"},
      {Stdout::kCloseFails, {"-e", "a\\tb"}, 1, "a\t b\n"},
      {Stdout::kCloseFails, {k64}, 1, k64 + "\n"},
      {Stdout::kTakesNothing, {"hello"}, 1, ""},
      {Stdout::kTakesNothing, {"-e", "a\\tb"}, 1, ""},
      {Stdout::kTakesNothing, {kLong, kLong}, 1, ""},
      {Stdout::kTakesNothing, {"-e", kLong, kLong}, 1, ""},
      {Stdout::kTakesNothing, {"-n"}, 0, ""},
  };
  for (const auto &failure : failures) {
    SCOPED_TRACE(Describe({failure.stdout_to, false, failure.words, failure.status, ""}));
    Outcome run = RunTo(failure.stdout_to, failure.words);
    // Where UTTER_REQUIRE_ALL is 1, as CI has it on a system where every
    // check can run, a check that cannot run fails instead of being skipped.
    const char *required = getenv("UTTER_REQUIRE_ALL");
    if (run.status == kCannotFail) {
      if (required != nullptr && std::string(required) == "1")
        FAIL() << run.err << "UTTER_REQUIRE_ALL=1: this check must run here";
      GTEST_SKIP() << run.err;
    }
    EXPECT_EQ(run.status, failure.status);
    if (failure.status == 0)
      EXPECT_EQ(run.err, "");
    else if (failure.stdout_to == Stdout::kTakesNothing)
      EXPECT_EQ(run.err, kFull);
    else
      EXPECT_TRUE(run.err == kIoError || run.err == kIoErrorGlibc) << run.err;
    EXPECT_TRUE(run.out == failure.out) << run.out.size() << " bytes";
  }
}

} // namespace
