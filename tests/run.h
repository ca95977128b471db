// SPDX-License-Identifier: ISC
#ifndef UTTER_TESTS_RUN_H
#define UTTER_TESTS_RUN_H

// Runs the built utter as a process, with exactly the words, environment,
// standard output and SIGPIPE disposition that a test asks for.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

enum class Stdout {
  kPipe,         // a pipe read to its end
  kPackets,      // a socket that keeps each write apart, read to its end
  kSlowReader,   // a pipe of one page read in small pieces, utter stopped and continued after each
  kSlowSocket,   // a stream socket with a send timeout and a small buffer, read as kSlowReader
  kLateReader,   // a pipe first read 300 ms after utter starts
  kReaderGone,   // a pipe whose reader is closed before utter starts
  kReaderLeaves, // a pipe whose reader takes 4 KiB and closes
  kClosed,       // no standard output at all
  kFull,         // /dev/full
  kCloseFails,   // a pipe read to its end, whose close fails with EIO
  kTakesNothing, // a pipe whose every write returns 0, taking nothing
};

struct RunOptions {
  Stdout stdout_to = Stdout::kPipe;
  bool sigpipe_ignored = false;
  bool non_blocking = false; // standard output with O_NONBLOCK set, as some parents leave it
  const char *posixly_correct = nullptr; // the variable's value, or null for unset
  bool empty_vector = false;             // no words and not even a name, where the kernel allows it
};

struct Outcome {
  std::string out;
  std::vector<size_t> writes; // the size of each write, on kPackets
  std::string err;
  int status = -1;        // the exit status, 128 plus the signal that ended it, or -1
  double cpu_seconds = 0; // user and system time together
};

// Words as a test shows them: each as a C string, a long one as its length.
inline std::string Shown(const std::vector<std::string> &words) {
  std::string shown;
  for (const std::string &word : words)
    shown += " " + (word.size() > 40 ? std::to_string(word.size()) + " bytes"
                                     : testing::PrintToString(word));
  return shown;
}

// Once utter sleeps, as in a write that waits for the reader, stops it and
// lets it go on, as a shell's job control may: a write to a full pipe then
// returns what it has written so far, and one that has taken nothing on a
// socket with a send timeout fails with EINTR. Where /proc says nothing of
// utter, it is stopped at once; once it has ended, not at all.
inline void StopAndContinue(pid_t pid) {
  for (char state = 0; state != 'S'; sched_yield()) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const size_t name_end = stat.rfind(") ");
    state = name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : 'S';
    if (state == 'Z')
      return;
  }
  siginfo_t stopped;
  if (kill(pid, SIGSTOP) == 0 && waitid(P_PID, pid, &stopped, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
      stopped.si_code == CLD_STOPPED)
    kill(pid, SIGCONT);
}

// Reads a standard output, or error, of the given kind to its end.
inline void ReadAll(int fd, Stdout kind, pid_t pid, std::string *bytes,
                    std::vector<size_t> *writes = nullptr) {
  // A piece on kPackets is one whole write, which may be a little over 64 KiB.
  const bool slow = kind == Stdout::kSlowReader || kind == Stdout::kSlowSocket;
  size_t piece = slow ? 509 : 1 << 17;
  std::vector<char> chunk(piece);
  if (kind == Stdout::kLateReader)
    usleep(300000);
  for (ssize_t n; (n = read(fd, chunk.data(), piece)) > 0;) {
    if (kind == Stdout::kPackets)
      writes->push_back(n);
    bytes->append(chunk.data(), n);
    if (kind == Stdout::kReaderLeaves && bytes->size() >= 4096)
      break;
    if (slow && pid > 0)
      StopAndContinue(pid);
  }
  close(fd);
}

inline Outcome RunUtter(const std::vector<std::string> &words, const RunOptions &options = {}) {
  // UTTER_RUN_UNDER is a command and its words that run utter, such as a
  // memory checker or an emulator (tests/machine.cmake); UTTER_BINARY an
  // utter to run in place of the one built here, as one for another machine.
  std::vector<std::string> runner;
  if (const char *under = getenv("UTTER_RUN_UNDER")) {
    std::istringstream split(under);
    for (std::string word; split >> word;)
      runner.push_back(word);
  }
  const char *binary = getenv("UTTER_BINARY");
  runner.push_back(binary != nullptr ? binary : UTTER_PATH);
  if (options.stdout_to == Stdout::kCloseFails)
    runner.insert(runner.begin(), {STDOUT_FAILS_PATH, "close"});
  else if (options.stdout_to == Stdout::kTakesNothing)
    runner.insert(runner.begin(), {STDOUT_FAILS_PATH, "write"});
  runner.insert(runner.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (std::string &word : runner)
    argv.push_back(word.data());
  if (options.empty_vector)
    argv.clear();
  argv.push_back(nullptr);
  std::string posix =
      "POSIXLY_CORRECT=" + std::string(options.posixly_correct ? options.posixly_correct : "");
  char *envp[] = {options.posixly_correct ? posix.data() : nullptr, nullptr};

  Outcome run;
  int out[2], err[2];
  bool out_made = options.stdout_to == Stdout::kPackets
                      ? socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, out) == 0
                  : options.stdout_to == Stdout::kSlowSocket
                      ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) == 0
                      : pipe2(out, O_CLOEXEC) == 0;
  if (!out_made || pipe2(err, O_CLOEXEC) != 0)
    return run;
  if (options.non_blocking)
    fcntl(out[1], F_SETFL, O_NONBLOCK);
  if (options.stdout_to == Stdout::kSlowReader)
    fcntl(out[1], F_SETPIPE_SZ, 4096); // or the page, where that is larger
  // A send buffer of about a page holds little of a write, which then waits
  // for the reader most of its time.
  const timeval timeout = {60, 0};
  const int buffer = 4096;
  if (options.stdout_to == Stdout::kSlowSocket) {
    setsockopt(out[1], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    setsockopt(out[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.stdout_to == Stdout::kClosed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else if (options.stdout_to == Stdout::kFull)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (options.stdout_to == Stdout::kReaderGone)
    close(out[0]);

  // A child inherits the disposition of SIGPIPE, and the tests themselves
  // never write to a pipe whose reader has gone.
  signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
  pid_t pid;
  int spawned = posix_spawnp(&pid, runner[0].c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);

  close(out[1]);
  close(err[1]);
  if (options.stdout_to != Stdout::kReaderGone)
    ReadAll(out[0], options.stdout_to, spawned == 0 ? pid : -1, &run.out, &run.writes);
  ReadAll(err[0], Stdout::kPipe, -1, &run.err);
  if (spawned != 0)
    return run;
  int status;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

#endif
