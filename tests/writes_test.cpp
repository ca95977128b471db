// Every way standard output can refuse utter's words. A failed write gives
// one message and status 1, or, with SIGPIPE at its default, the end by that
// signal that commands in a pipeline are expected to meet; a write that was
// never needed cannot fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"

namespace {

const std::string kFull = "utter: write error: No space left on device\n";
const std::string kClosed = "utter: write error: Bad file descriptor\n";
const std::string kBrokenPipe = "utter: write error: Broken pipe\n";
const std::string kLong(131071, 'x'); // the longest word the kernel passes
const int kBySigpipe = 128 + SIGPIPE;

struct Failure {
  Stdout stdout_to;
  bool sigpipe_ignored;
  std::vector<std::string> words;
  int status;
  std::string err;
};

std::string Describe(const Failure &failure) {
  const char *names[] = {"pipe", "slow reader", "reader gone", "reader leaves", "closed", "full"};
  std::string line = std::string(names[static_cast<int>(failure.stdout_to)]) +
                     (failure.sigpipe_ignored ? ", SIGPIPE ignored:" : ":");
  for (const std::string &word : failure.words)
    line += " " + (word.size() > 40 ? std::to_string(word.size()) + " bytes" : word);
  return line;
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
      {Stdout::kClosed, false, {"-n"}, 0, ""},
      {Stdout::kClosed, false, {"-n", ""}, 0, ""},
      {Stdout::kFull, false, {"-ne", "\\c"}, 0, ""},
      {Stdout::kReaderGone, false, {"-n", "--"}, 0, ""},
      {Stdout::kReaderGone, true, {"-ne", "\\"}, 0, ""},
  };
  for (const Failure &failure : failures) {
    SCOPED_TRACE(Describe(failure));
    Outcome run = RunUtter(failure.words, {false, failure.stdout_to, failure.sigpipe_ignored});
    EXPECT_EQ(run.status, failure.status);
    EXPECT_EQ(run.err, failure.err);
  }
}

TEST(Writes, ReachASlowReaderWhole) {
  std::string escaped(kLong.size() - 2, 'y');
  const std::vector<std::string> runs[] = {
      {"hello"}, {"-e", "a\\tb"}, {kLong, kLong}, {"-e", escaped + "\\t", kLong}};
  const std::string expected[] = {"hello\n", "a\t b\n", kLong + " " + kLong + "\n",
                                  escaped + "\t  " + kLong + "\n"};
  for (size_t i = 0; i < std::size(runs); i++) {
    Outcome run = RunUtter(runs[i], {false, Stdout::kSlowReader});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out == expected[i]) << "run " << i << ": " << run.out.size() << " bytes";
  }
}

} // namespace
