// SPDX-License-Identifier: ISC
// Holds utter's option scanner against the C library's getopt (trace.h) on
// argument vectors made from arbitrary bytes: each zero byte of the input
// ends a word.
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
  const std::string mismatch = Mismatch(args);
  if (!mismatch.empty()) {
    std::cerr << mismatch;
    abort();
  }
  return 0;
}
