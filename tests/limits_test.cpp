// SPDX-License-Identifier: ISC
// utter at the kernel's limits: as many words as an argument vector holds,
// words as long as one can be, and the time that many words take.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run.h"

namespace {

const size_t kLongest = 131071; // a word and its zero byte fill 32 pages

// The kernel lets an argument vector take a quarter of the stack limit;
// make sure that is the 2 MiB these tests need.
void RaiseStackLimit() {
  rlimit stack;
  getrlimit(RLIMIT_STACK, &stack);
  const rlim_t wanted = 16 << 20;
  if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < wanted) {
    stack.rlim_cur = std::min(wanted, stack.rlim_max);
    setrlimit(RLIMIT_STACK, &stack);
  }
}

struct Huge {
  std::vector<std::string> words;
  std::string out; // what utter must write
};

// Words of one byte each, every tenth a \t, and the option after each, so
// that the scan moves every option past all the words before it: the case
// where a careless scanner takes quadratic time.
Huge Alternating(size_t count, const std::string &option) {
  Huge huge;
  for (size_t i = 0; i < count; i++) {
    const std::string word = i % 10 == 9 ? "\\t" : std::string(1, static_cast<char>('a' + i % 26));
    huge.words.insert(huge.words.end(), {word, option});
    huge.out += i ? " " : "";
    huge.out += option == "-e" && word == "\\t" ? "\t " : word;
  }
  huge.out += "\n";
  return huge;
}

// Fifteen of the longest words, which is all a 2 MiB vector holds.
Huge LongWords(const std::string &option) {
  const std::string unit = "text\\tmore\\\\\\n";
  const std::string unit_written = option == "-e" ? "text\t more\\\n" : unit;
  std::string word, written;
  for (size_t i = 0; i < kLongest / unit.size(); i++) {
    word += unit;
    written += unit_written;
  }
  word.append(kLongest % unit.size(), '.');
  written.append(kLongest % unit.size(), '.');
  Huge huge{{option}, written};
  huge.words.insert(huge.words.end(), 15, word);
  for (int i = 1; i < 15; i++)
    huge.out += " " + written;
  huge.out += "\n";
  return huge;
}

void ExpectWritten(const Huge &huge) {
  RaiseStackLimit();
  Outcome run = RunUtter(huge.words);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == huge.out) << run.out.size() << " of " << huge.out.size() << " bytes";
}

TEST(Limits, ManyAndLongestWordsArriveExactly) {
  ExpectWritten(Alternating(90000, "-E"));
  ExpectWritten(Alternating(90000, "-e"));
  ExpectWritten(LongWords("-E"));
  ExpectWritten(LongWords("-e"));
}

// The least processor time of a few runs: other processes on a busy machine
// stretch the time that passes, not the time that utter takes.
double Seconds(size_t count) {
  const std::vector<std::string> words = Alternating(count, "-e").words;
  double least = 1e9;
  for (int i = 0; i < 3; i++)
    least = std::min(least, RunUtter(words).cpu_seconds);
  return least;
}

// Four times the words must take well under sixteen times as long.
TEST(Limits, TimeGrowsWithTheInputNotFaster) {
  RaiseStackLimit();
  double small = Seconds(20000), large = Seconds(80000);
  EXPECT_LT(large / small, 8) << small << " s for 20,000 words, " << large << " s for 80,000";
}

} // namespace
