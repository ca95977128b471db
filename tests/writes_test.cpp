// SPDX-License-Identifier: ISC
// How utter hands its words to standard output of every kind, and how it
// fails there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string kFull = "utter: write error: No space left on device\n";
const std::string kClosed = "utter: write error: Bad file descriptor\n";
const std::string kBrokenPipe = "utter: write error: Broken pipe\n";
// EIO as musl words it, and as glibc does, which counts as the same.
const std::string kIoError = "utter: write error: I/O error\n";
const std::string kIoErrorGlibc = "utter: write error: Input/output error\n";
const std::string k64(65536, 'x');
const std::string kLong(131071, 'x'); // the longest word the kernel passes
const int kBySigpipe = 128 + SIGPIPE;

std::string Describe(const RunOptions &options, const std::vector<std::string> &words) {
  const char *names[] = {"pipe",        "packets",     "slow reader",   "slow socket",
                         "late reader", "reader gone", "reader leaves", "closed",
                         "full",        "close fails", "takes nothing"};
  return std::string(names[static_cast<int>(options.stdout_to)]) +
         (options.non_blocking ? ", non-blocking" : "") +
         (options.sigpipe_ignored ? ", SIGPIPE ignored:" : ":") + Shown(words);
}

// As the manual's EXIT STATUS has it. Output of one piece leaves in the last
// write, whichever printer made it: -e matters only where writes come amid
// the words.
TEST(Writes, FailWithOneMessageAndStatusOneOrBySigpipeUnlessNothingWasDue) {
  const struct {
    RunOptions options;
    std::vector<std::string> words;
    int status;
    std::string err;
    std::string out = ""; // what went out before the failure, where it says
  } failures[] = {
      {{Stdout::kFull}, {"hello"}, 1, kFull},
      {{Stdout::kFull}, {"-n", "x"}, 1, kFull},
      {{Stdout::kFull}, {}, 1, kFull},
      {{Stdout::kFull}, {kLong, kLong}, 1, kFull},
      {{Stdout::kFull}, {"-e", kLong, kLong}, 1, kFull},
      {{Stdout::kClosed}, {"hello"}, 1, kClosed},
      {{Stdout::kClosed}, {}, 1, kClosed},
      {{Stdout::kClosed}, {kLong}, 1, kClosed},
      {{Stdout::kClosed}, {"-e", kLong, kLong}, 1, kClosed},
      {{Stdout::kReaderGone, true}, {"hello"}, 1, kBrokenPipe},
      {{Stdout::kReaderGone, true}, {}, 1, kBrokenPipe},
      {{Stdout::kReaderGone}, {"hello"}, kBySigpipe, ""},
      {{Stdout::kReaderLeaves, true}, {kLong, kLong}, 1, kBrokenPipe},
      {{Stdout::kReaderLeaves, true}, {"-e", kLong, kLong}, 1, kBrokenPipe},
      {{Stdout::kReaderLeaves}, {kLong, kLong}, kBySigpipe, ""},
      {{Stdout::kReaderLeaves}, {"-e", kLong, kLong}, kBySigpipe, ""},
      {{Stdout::kReaderLeaves, true, true}, {kLong, kLong}, 1, kBrokenPipe},
      {{Stdout::kReaderLeaves, false, true}, {"-e", kLong, kLong}, kBySigpipe, ""},
      {{Stdout::kCloseFails}, {"hello"}, 1, kIoError, "hello\n"},
      {{Stdout::kCloseFails}, {k64}, 1, kIoError, k64 + "\n"},
      {{Stdout::kTakesNothing}, {"hello"}, 1, kFull},
      {{Stdout::kTakesNothing}, {kLong, kLong}, 1, kFull},
      {{Stdout::kTakesNothing}, {"-e", kLong, kLong}, 1, kFull},
      {{Stdout::kClosed}, {"-n", ""}, 0, ""},
      {{Stdout::kFull}, {"-ne", "\\c"}, 0, ""},
      {{Stdout::kReaderGone}, {"-n", "--"}, 0, ""},
      {{Stdout::kReaderGone, true}, {"-ne", "\\"}, 0, ""},
      {{Stdout::kTakesNothing}, {"-n"}, 0, ""},
  };
  std::string cannot;
  for (const auto &failure : failures) {
    SCOPED_TRACE(Describe(failure.options, failure.words));
    Outcome run = RunUtter(failure.words, failure.options);
    if (run.status == CANNOT_FAIL) {
      cannot += run.err;
      continue;
    }
    EXPECT_EQ(run.status, failure.status);
    EXPECT_EQ(run.err == kIoErrorGlibc ? kIoError : run.err, failure.err);
    EXPECT_TRUE(failure.out.empty() || run.out == failure.out) << run.out.size() << " bytes";
  }
  const char *required = getenv("UTTER_REQUIRE_ALL");
  if (!cannot.empty() && required != nullptr && std::string(required) == "1")
    FAIL() << cannot << "UTTER_REQUIRE_ALL=1: every check must run here";
  if (!cannot.empty())
    GTEST_SKIP() << cannot;
}

// As the manual's Output section has it, the newline in the last write.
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
    SCOPED_TRACE(Describe({Stdout::kPackets}, output.words));
    Outcome run = RunUtter(output.words, {Stdout::kPackets});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.writes, output.writes);
  }
}

// The slow readers meet short and interrupted writes (StopAndContinue). On a
// non-blocking output utter must wait without spinning, or it spends most of
// the 300 ms before a late reader's first read trying again.
TEST(Writes, ReachASlowOrLateReaderWhole) {
  const RunOptions readers[] = {
      {Stdout::kSlowReader},
      {Stdout::kSlowSocket},
      {Stdout::kSlowReader, false, true},
      {Stdout::kLateReader, false, true},
  };
  const struct {
    std::vector<std::string> words;
    std::string out;
  } wholes[] = {
      {{kLong, kLong}, kLong + " " + kLong + "\n"},
      {{"-e", kLong.substr(2) + "\\t", kLong}, kLong.substr(2) + "\t  " + kLong + "\n"},
  };
  for (const RunOptions &options : readers)
    for (const auto &whole : wholes) {
      SCOPED_TRACE(Describe(options, whole.words));
      Outcome run = RunUtter(whole.words, options);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(run.out == whole.out) << run.out.size() << " bytes";
      EXPECT_TRUE(options.stdout_to != Stdout::kLateReader || run.cpu_seconds < 0.15)
          << run.cpu_seconds << " s of processor time";
    }
}

} // namespace
