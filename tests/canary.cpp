// SPDX-License-Identifier: ISC
// A fault of each kind that a checker of the tests claims to catch, so that
// a checker switched off fails its canary: canary leak|address|undefined.
#include <climits>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  const size_t size = strlen(argv[1]);
  if (strcmp(argv[1], "undefined") == 0) {
    volatile int large = INT_MAX - 8;
    volatile int sum = large + static_cast<int>(size);
    return sum == 0;
  }
  char *bytes = static_cast<char *>(malloc(size));
  if (strcmp(argv[1], "leak") == 0) {
    volatile char past_end = bytes[size];
    return past_end == 1;
  }
  free(bytes);
  volatile char freed = bytes[0];
  return freed == 1;
}
