// SPDX-License-Identifier: ISC
#ifndef UTTER_TESTS_TRACE_H
#define UTTER_TESTS_TRACE_H

// Holds utter's option scanner against the C library's getopt on an
// argument vector, with POSIXLY_CORRECT unset and set. Each scan is traced
// as a line to compare and show: each result and the index after it, the
// index at the end and the final argument order, each argument after its
// length.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "options.h"

inline std::string Traced(const std::vector<std::string> &args, bool posixly_correct,
                          bool by_getopt) {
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
    return by_getopt ? getopt(count, argv.data(), "neE")
                     : ScanOption(&scan, count, argv.data(), "neE");
  };
  auto index = [&] { return std::to_string(by_getopt ? optind : scan.index); };
  std::string trace;
  for (int result; letters-- > 0 && (result = next()) != -1;)
    trace += std::to_string(result) + "@" + index() + " ";
  trace += "end@" + index() + " [";
  unsetenv("POSIXLY_CORRECT");
  for (int i = 0; i < count; i++)
    trace += std::to_string(strlen(argv[i])) + ":" + argv[i] + " ";
  return trace + "]";
}

// How the two scans differ, or nothing where they agree.
inline std::string Mismatch(const std::vector<std::string> &args) {
  for (bool posixly_correct : {false, true}) {
    const std::string scanner = Traced(args, posixly_correct, false);
    const std::string getopt = Traced(args, posixly_correct, true);
    if (scanner != getopt)
      return (posixly_correct ? "with" : "without") + std::string(" POSIXLY_CORRECT\n  scanner: ") +
             scanner + "\n  getopt:  " + getopt + "\n";
  }
  return "";
}

#endif
