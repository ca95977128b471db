// SPDX-License-Identifier: ISC
// timer: runs commands in turn, round after round, and compares each with
// the last one, the baseline.
//
//   timer [-r rounds] [-w file] -- command [word...] [-- command [word...]]...
//
// Each command is started by posix_spawn, without a shell, with the file's
// lines (one word a line) after its own words, its standard output on a pipe
// read to its end, as by a shell's command substitution. A command measures
// slower for running first in its round, even against a copy of itself, and
// faster for running right after itself, so the rounds go in pairs: one in
// an order shuffled afresh, then the reverse. For each command it prints the
// median wall time, the median count of minor page faults, and the median
// over pairs of the geometric mean of its time over the baseline's in the
// same round, in which its position cancels.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename T> T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the command once, and gives its wall time in microseconds and its
// minor page faults, or false where it could not run or did not exit with 0.
bool Spawn(const std::vector<char *> &argv, double *micros, long *faults) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  char *no_environment[] = {nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), no_environment);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  static char sink[1 << 16];
  while (read(out[0], sink, sizeof sink) > 0) {
  }
  close(out[0]);
  if (spawned != 0) {
    fprintf(stderr, "timer: %s: %s\n", argv[0], strerror(spawned));
    return false;
  }
  int status;
  rusage usage;
  wait4(pid, &status, 0, &usage);
  *micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  *faults = usage.ru_minflt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "timer: %s did not exit with status 0\n", argv[0]);
    return false;
  }
  return true;
}

int Usage() {
  fprintf(stderr, "usage: timer [-r rounds] [-w file] -- command [word...] [-- command...]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  int rounds = 100;
  std::vector<std::string> file_words;
  for (int option; (option = getopt(argc, argv, "+r:w:")) != -1;) {
    if (option == 'r') {
      rounds = atoi(optarg);
    } else if (option == 'w') {
      std::ifstream file(optarg, std::ios::binary);
      if (!file) {
        fprintf(stderr, "timer: cannot read %s\n", optarg);
        return 2;
      }
      for (std::string line; std::getline(file, line);)
        file_words.push_back(line);
    } else {
      return Usage();
    }
  }
  // getopt has taken the first "--"; each later one starts a command.
  if (rounds < 1 || optind == argc || strcmp(argv[optind - 1], "--") != 0)
    return Usage();
  std::vector<std::vector<char *>> commands(1);
  for (int i = optind; i < argc; i++) {
    if (strcmp(argv[i], "--") == 0)
      commands.emplace_back();
    else
      commands.back().push_back(argv[i]);
  }
  rounds += rounds % 2;
  for (std::vector<char *> &command : commands) {
    if (command.empty())
      return Usage();
    for (std::string &word : file_words)
      command.push_back(word.data());
    command.push_back(nullptr);
  }

  const size_t n = commands.size(), last = n - 1;
  std::vector<std::vector<double>> micros(n), ratios(n);
  std::vector<std::vector<long>> faults(n);
  std::vector<double> round_micros(n), previous(n);
  std::vector<long> round_faults(n);
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 shuffler(1);
  const int kWarmUp = 6;
  for (int round = -kWarmUp; round < rounds; round++) {
    if (round % 2 == 0)
      std::shuffle(order.begin(), order.end(), shuffler);
    else
      std::reverse(order.begin(), order.end());
    for (size_t c : order)
      if (!Spawn(commands[c], &round_micros[c], &round_faults[c]))
        return 1;
    if (round < 0)
      continue;
    for (size_t c = 0; c < n; c++) {
      micros[c].push_back(round_micros[c]);
      faults[c].push_back(round_faults[c]);
      double ratio = round_micros[c] / round_micros[last];
      if (round % 2)
        ratios[c].push_back(std::sqrt(previous[c] * ratio));
      previous[c] = ratio;
    }
  }

  for (size_t c = 0; c < n; c++)
    printf("%-32s %10.1f us %6ld faults %8.3f\n", commands[c][0], Median(micros[c]),
           Median(faults[c]), Median(ratios[c]));
  return 0;
}
