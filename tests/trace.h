// SPDX-License-Identifier: ISC
#ifndef UTTER_TESTS_TRACE_H
#define UTTER_TESTS_TRACE_H

// What an option scan does with an argument vector: each result and the
// index after it, the index at the end and the final argument order, from
// the C library's getopt or from utter's own scanner.
#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "options.h"

struct Trace {
  std::vector<std::pair<int, int>> results; // each result, and the index after it
  int end_index = 0;
  std::vector<std::string> order;

  bool operator==(const Trace &other) const {
    return results == other.results && end_index == other.end_index && order == other.order;
  }
};

inline std::ostream &operator<<(std::ostream &out, const Trace &trace) {
  for (auto [result, index] : trace.results)
    out << result << "@" << index << " ";
  out << "end@" << trace.end_index << " [";
  for (const std::string &arg : trace.order)
    out << '"' << arg << "\" ";
  return out << "]";
}

enum class Scanner { kGetopt, kUtter };

inline Trace Traced(const std::vector<std::string> &args, bool posixly_correct, Scanner scanner) {
  std::vector<std::string> storage{"utter"};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &arg : storage)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int count = static_cast<int>(storage.size());
  size_t letters = 0; // no scan can return more results than this
  for (const std::string &arg : storage)
    letters += arg.size();
  if (posixly_correct)
    setenv("POSIXLY_CORRECT", "1", 1);
  else
    unsetenv("POSIXLY_CORRECT");
  optind = 0; // starts afresh and reads POSIXLY_CORRECT again
  opterr = 0;
  OptionScan scan;
  scan.in_order = posixly_correct;
  auto next = [&] {
    return scanner == Scanner::kGetopt ? getopt(count, argv.data(), "neE")
                                       : ScanOption(&scan, count, argv.data(), "neE");
  };
  auto index = [&] { return scanner == Scanner::kGetopt ? optind : scan.index; };
  Trace trace;
  for (int result; trace.results.size() <= letters && (result = next()) != -1;)
    trace.results.emplace_back(result, index());
  trace.end_index = index();
  unsetenv("POSIXLY_CORRECT");
  for (int i = 0; i < count; i++)
    trace.order.push_back(argv[i]);
  return trace;
}

#endif
