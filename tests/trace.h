// SPDX-License-Identifier: ISC
#ifndef UTTER_TESTS_TRACE_H
#define UTTER_TESTS_TRACE_H

// What an option scan does with an argument vector, as a line to compare
// and show: each result and the index after it, the index at the end and
// the final argument order, each argument after its length, from the C
// library's getopt or from utter's own scanner.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "options.h"

using Trace = std::string;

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
  auto index = [&] { return std::to_string(scanner == Scanner::kGetopt ? optind : scan.index); };
  Trace trace;
  for (int result; letters-- > 0 && (result = next()) != -1;)
    trace += std::to_string(result) + "@" + index() + " ";
  trace += "end@" + index() + " [";
  unsetenv("POSIXLY_CORRECT");
  for (int i = 0; i < count; i++)
    trace += std::to_string(strlen(argv[i])) + ":" + argv[i] + " ";
  return trace + "]";
}

#endif
