// Runs a command and writes its processor times and peak memory, to the
// microsecond where /usr/bin/time gives hundredths of a second; the peak is
// that of the command's own process, not of the program that started it.
// Usage: measured_run <report file> <command> [arguments...]
// The report is one line: user seconds, system seconds, peak resident KiB.
// The exit status is the command's (127 when it could not be started).
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: measured_run <report file> <command> [arguments...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 127;
  FILE* report = fopen(argv[1], "w");
  if (report == nullptr) return 127;
  fprintf(report, "%.6f %.6f %ld\n", seconds(usage.ru_utime), seconds(usage.ru_stime),
          usage.ru_maxrss);
  fclose(report);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
