// SPDX-License-Identifier: ISC
// stdout_fails: runs a command whose standard output fails in one way:
//   close  every close(1) fails with EIO, as on a file system that reports a
//          failed write only at close;
//   write  every write(2) to it returns 0 and takes nothing, as a device may.
//
//   stdout_fails close|write command [word...]
//
// A seccomp filter, which the command inherits, makes the call return that,
// and needs no privilege. It is tried once first: where the call goes through
// all the same, as under an emulator that makes the host's system calls for
// the program, stdout_fails says why and exits with CANNOT_FAIL instead.
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The low half of the first argument, where the descriptor is.
constexpr unsigned kFirstArgument =
    offsetof(seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);

static int CannotFail(const char *call, const char *why, const char *detail = "") {
  fprintf(stderr, "stdout_fails: cannot make %s fail here: %s%s\n", call, why, detail);
  return CANNOT_FAIL;
}

int main(int argc, char **argv) {
  const bool on_close = argc > 2 && strcmp(argv[1], "close") == 0;
  if (argc < 3 || (!on_close && strcmp(argv[1], "write") != 0)) {
    fprintf(stderr, "usage: stdout_fails close|write command [word...]\n");
    return 2;
  }
  const char *call = on_close ? "close(1)" : "write(1)";
  const unsigned number = on_close ? __NR_close : __NR_write;
  const unsigned answer = SECCOMP_RET_ERRNO | (on_close ? EIO : 0);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, UTTER_AUDIT_ARCH, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, answer),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return CannotFail(call, "seccomp: ", strerror(errno));
  // A close or a byte that goes through does no harm: the command is not run.
  if (on_close ? close(1) == 0 : write(1, "?", 1) != 0)
    return CannotFail(call, "the filter let it through, as under an emulator");
  if (on_close && errno != EIO)
    return CannotFail(call, strerror(errno));
  execvp(argv[2], argv + 2);
  perror(argv[2]);
  return 127;
}
