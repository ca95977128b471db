// SPDX-License-Identifier: ISC
// Whatever the compiler and its flags can harden: a call into the C library,
// and a buffer on the stack that a stack protector guards.
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char name[64] = "";
  if (argc > 0)
    strncpy(name, argv[0], sizeof name - 1);
  return write(1, name, strlen(name)) < 0;
}
