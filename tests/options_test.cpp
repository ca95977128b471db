// SPDX-License-Identifier: ISC
// Holds the option scanner against the C library's getopt (GNU here) on
// every short vector of a few tokens. Vectors of any length and any bytes
// are the fuzz target's (fuzz/), and vectors as long as the kernel takes
// the limits' (limits_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace.h"

namespace {

const std::vector<std::string> kTokens = {"-n",  "-e", "-E", "-x", "-nex", "--nex", "-Een", "-eE",
                                          "-ex", "--", "-",  "",   "hi",   "a\tb",  "\\"};

TEST(OptionScan, MatchesGetoptOnEveryShortVector) {
  std::vector<std::string> args;
  auto extend = [&](auto &self, size_t length) -> void {
    ASSERT_EQ(Mismatch(args), "");
    if (length == 4)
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

} // namespace
