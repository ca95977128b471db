// Holds the option scanner against the C library's getopt (GNU here), which
// it must match in every result, every index and the final argument order.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "options.h"

namespace {

struct Trace {
  std::vector<std::pair<int, int>> results; // each result, and the index after it
  int end_index = 0;
  std::vector<std::string> order;

  bool operator==(const Trace &other) const {
    return results == other.results && end_index == other.end_index && order == other.order;
  }
};

std::ostream &operator<<(std::ostream &out, const Trace &trace) {
  for (auto [result, index] : trace.results)
    out << result << "@" << index << " ";
  out << "end@" << trace.end_index << " [";
  for (const std::string &arg : trace.order)
    out << '"' << arg << "\" ";
  return out << "]";
}

template <typename Next> Trace Scan(const std::vector<std::string> &args, Next next) {
  std::vector<std::string> storage{"utter"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &arg : storage)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  Trace trace;
  int count = static_cast<int>(storage.size());
  size_t letters = 0; // no scan can return more results than this
  for (const std::string &arg : storage)
    letters += arg.size();
  for (int result, index;
       trace.results.size() <= letters && (result = next(count, argv.data(), &index)) != -1;)
    trace.results.emplace_back(result, index);
  next(-1, nullptr, &trace.end_index);
  for (int i = 0; i < count; i++)
    trace.order.push_back(argv[i]);
  return trace;
}

Trace WithGetopt(const std::vector<std::string> &args, bool posixly_correct) {
  if (posixly_correct)
    setenv("POSIXLY_CORRECT", "1", 1);
  else
    unsetenv("POSIXLY_CORRECT");
  optind = 0; // starts afresh and reads POSIXLY_CORRECT again
  opterr = 0;
  Trace trace = Scan(args, [](int count, char **argv, int *index) {
    int result = count < 0 ? -1 : getopt(count, argv, "neE");
    *index = optind;
    return result;
  });
  unsetenv("POSIXLY_CORRECT");
  return trace;
}

Trace WithScanner(const std::vector<std::string> &args, bool in_order) {
  OptionScan scan;
  scan.in_order = in_order;
  return Scan(args, [&scan](int count, char **argv, int *index) {
    int result = count < 0 ? -1 : ScanOption(&scan, count, argv, "neE");
    *index = scan.index;
    return result;
  });
}

void ExpectSameAsGetopt(const std::vector<std::string> &args) {
  for (bool posixly_correct : {false, true})
    ASSERT_EQ(WithScanner(args, posixly_correct), WithGetopt(args, posixly_correct))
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
