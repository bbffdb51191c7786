// Whole runs of a program, timed as the operating system accounts them:
// the CPU time (user + system) of the finished child, from wait4, and the
// wall time from the spawn to the exit. Its input is /dev/null or a file,
// its output thrown away (/dev/null).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace korvanis {

struct RunCost {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  int status = -1;  // the exit status, -1 when it did not exit
};

inline double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
}

inline RunCost runChild(const std::vector<std::string>& arguments,
                        const std::string& input = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  RunCost cost;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) == child) {
      cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
  }
  cost.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return cost;
}

// The median of some figures (the upper middle one of an even count).
inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace korvanis
