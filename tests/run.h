#ifndef UTTER_TESTS_RUN_H
#define UTTER_TESTS_RUN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

enum class Stdout { kPipe, kClosed, kFull };

struct Outcome {
  std::string out;
  std::string err;
  int status; // the exit status, or 128 plus the signal that ended it
};

inline std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, n);
  close(fd);
  return bytes;
}

// Runs utter with exactly these words after its name, in an environment that
// holds POSIXLY_CORRECT alone or nothing.
inline Outcome RunUtter(const std::vector<std::string> &words, bool posixly_correct = false,
                        Stdout stdout_to = Stdout::kPipe) {
  std::vector<char *> argv{const_cast<char *>("utter")};
  for (const std::string &word : words)
    argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  char posix[] = "POSIXLY_CORRECT=1";
  char *envp[] = {posixly_correct ? posix : nullptr, nullptr};

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return {"", "pipe failed", -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_to == Stdout::kPipe)
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  else if (stdout_to == Stdout::kClosed)
    posix_spawn_file_actions_addclose(&actions, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid;
  int spawned = posix_spawn(&pid, UTTER_PATH, &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  Outcome run{ReadAll(out[0]), ReadAll(err[0]), -1};
  if (spawned != 0)
    return run;
  int status;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

#endif
