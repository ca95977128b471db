// SPDX-License-Identifier: ISC
// Holds utter's option scanner against the C library's getopt on argument
// vectors made from arbitrary bytes: each zero byte of the input ends a word.
// Every result, every index and the final order must match, with
// POSIXLY_CORRECT set and unset.
#include <stdint.h>
#include <stdlib.h>

#include <iostream>
#include <string>
#include <vector>

#include "trace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\0')
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  for (bool posixly_correct : {false, true}) {
    Trace scanner = Traced(args, posixly_correct, Scanner::kUtter);
    Trace getopt = Traced(args, posixly_correct, Scanner::kGetopt);
    if (!(scanner == getopt)) {
      std::cerr << (posixly_correct ? "with" : "without")
                << " POSIXLY_CORRECT\n  scanner: " << scanner << "\n  getopt:  " << getopt << "\n";
      abort();
    }
  }
  return 0;
}
