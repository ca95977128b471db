// SPDX-License-Identifier: ISC
// Holds utter's option scanner against the C library's getopt on argument
// vectors made from arbitrary bytes, each zero byte of the input ending a
// word, with POSIXLY_CORRECT unset and set. Each scan is traced as a line to
// compare and show: each result and the index after it, the index at the
// end and the final argument order, each argument after its length.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "options.h"

static std::string Traced(std::vector<std::string> args, bool posixly_correct, bool by_getopt) {
  std::vector<char *> argv;
  for (std::string &arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int count = static_cast<int>(args.size());
  size_t letters = 0; // no scan can return more results than this
  for (const std::string &arg : args)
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args = {"utter", ""};
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\0')
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  for (bool posixly_correct : {false, true}) {
    const std::string scanner = Traced(args, posixly_correct, false);
    const std::string getopt = Traced(args, posixly_correct, true);
    if (scanner != getopt) {
      std::cerr << (posixly_correct ? "with" : "without")
                << " POSIXLY_CORRECT\n  scanner: " << scanner << "\n  getopt:  " << getopt << "\n";
      abort();
    }
  }
  return 0;
}
