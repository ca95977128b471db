// SPDX-License-Identifier: ISC
// close_fails: runs a command whose every close of standard output fails
// with EIO, as a file system that reports a failed write only at close does.
//
//   close_fails command [word...]
//
// A seccomp filter, which the command inherits, makes close(1) return the
// error; nothing else changes, and no privilege is needed. The filter is
// tried once before the command runs: on a machine whose system calls it
// does not know, or under an emulator that makes the host's system calls
// for it, close(1) would not fail, and close_fails says why and exits with
// kCloseCannotFail instead of running the command.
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

#include "close_fails.h"

// The architecture that seccomp sees in this program's system calls, which
// gives their numbers a meaning; 0 where it is not known.
#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && defined(__ARMEB__)
constexpr unsigned kArch = AUDIT_ARCH_ARMEB;
#elif defined(__arm__)
constexpr unsigned kArch = AUDIT_ARCH_ARM;
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned kArch = AUDIT_ARCH_PPC64LE;
#elif defined(__powerpc64__)
constexpr unsigned kArch = AUDIT_ARCH_PPC64;
#elif defined(__powerpc__)
constexpr unsigned kArch = AUDIT_ARCH_PPC;
#elif defined(__s390x__)
constexpr unsigned kArch = AUDIT_ARCH_S390X;
#elif defined(__s390__)
constexpr unsigned kArch = AUDIT_ARCH_S390;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr unsigned kArch = AUDIT_ARCH_RISCV64;
#elif defined(__riscv) && __riscv_xlen == 32
constexpr unsigned kArch = AUDIT_ARCH_RISCV32;
#elif defined(__loongarch64) && defined(AUDIT_ARCH_LOONGARCH64)
constexpr unsigned kArch = AUDIT_ARCH_LOONGARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// The low half of the first argument, where the descriptor is.
constexpr unsigned kFirstArgument =
    offsetof(seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);

static int CannotFail(const char *why, const char *detail = "") {
  fprintf(stderr, "close_fails: cannot make close(1) fail here: %s%s\n", why, detail);
  return kCloseCannotFail;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: close_fails command [word...]\n");
    return 2;
  }
  if (kArch == 0)
    return CannotFail("the system calls of this machine are not known");
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_close, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program = {sizeof filter / sizeof filter[0], filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return CannotFail("seccomp: ", strerror(errno));

  // A close that goes through has closed standard output: the copy puts it
  // back.
  int copy = dup(1);
  if (copy < 0) {
    perror("close_fails: standard output");
    return 2;
  }
  if (close(1) == 0) {
    dup2(copy, 1);
    return CannotFail("the filter let it through, as under an emulator");
  }
  if (errno != EIO)
    return CannotFail("it failed otherwise: ", strerror(errno));
  close(copy);
  execvp(argv[1], argv + 1);
  perror(argv[1]);
  return 127;
}
