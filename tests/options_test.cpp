// SPDX-License-Identifier: ISC
// Holds the option scanner against the C library's getopt (GNU here), which
// it must match in every result, every index and the final argument order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "trace.h"

namespace {

void ExpectSameAsGetopt(const std::vector<std::string> &args) {
  for (bool posixly_correct : {false, true})
    ASSERT_EQ(Traced(args, posixly_correct, Scanner::kUtter),
              Traced(args, posixly_correct, Scanner::kGetopt))
        << (posixly_correct ? "with" : "without") << " POSIXLY_CORRECT";
}

const std::vector<std::string> kTokens = {"-n",  "-e", "-E", "-x", "-nex", "--nex", "-Een", "-eE",
                                          "-ex", "--", "-",  "",   "hi",   "a\tb",  "\\"};

TEST(OptionScan, MatchesGetoptOnEveryShortVector) {
  std::vector<std::string> args;
  auto extend = [&](auto &self, size_t length) -> void {
    ExpectSameAsGetopt(args);
    if (testing::Test::HasFatalFailure() || length == 4)
      return;
    for (const std::string &token : kTokens) {
      args.push_back(token);
      self(self, length + 1);
      args.pop_back();
      if (testing::Test::HasFatalFailure())
        return;
    }
  };
  extend(extend, 0);
}

TEST(OptionScan, MatchesGetoptOnLongRandomVectors) {
  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int round = 0; round < 5000 && !HasFatalFailure(); round++) {
    std::vector<std::string> args(random() % 64);
    for (std::string &arg : args) {
      arg = kTokens[random() % kTokens.size()];
      if (round % 2 == 1 && arg == "--")
        arg = "hi"; // lets half the scans run to the end of a long vector
    }
    ExpectSameAsGetopt(args);
  }
}

TEST(OptionScan, MatchesGetoptOnManyAlternatingWordsAndOptions) {
  std::vector<std::string> args;
  for (int i = 0; i < 20000; i++)
    args.push_back(i % 2 ? "-n" : std::to_string(i));
  ExpectSameAsGetopt(args);
}

} // namespace
