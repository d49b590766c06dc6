// Starting a binary on POSIX, through fork and exec, with standard output
// captured through a pipe.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "e2e/e2e_support.h"

namespace fvsort::test {

// Runs one child process and gathers its exit status, both output streams and how far it read its
// input. Standard output is drained through the pipe before the wait, since a child facing a full
// pipe would never end. Standard error goes to a temporary file that is read afterwards. A failed
// setup gives status -1 with the reason as output, and a child that fails before exec ends with
// 126 or 127.
RunOutput run_binary(const std::string& binary, const std::string& folder,
                     const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> words = options.wrapper;
  words.push_back(binary);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into words, which must not change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // A file as input shares its position with the child, which shows how
  // much the run read of it.
  FILE* input = nullptr;
  if (options.input == Input::Text) {
    input = std::tmpfile();
    if (input == nullptr) return {-1, "tmpfile failed"};
    std::fwrite(options.text.data(), 1, options.text.size(), input);
    // Flushed and rewound before the fork, or the child would start reading at the end of the
    // text.
    std::fflush(input);
    std::rewind(input);
  }
  FILE* error_output = std::tmpfile();
  if (error_output == nullptr) return {-1, "tmpfile failed"};
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {-1, "pipe failed"};
  const pid_t child = fork();
  if (child < 0) return {-1, "fork failed"};
  if (child == 0) {
    // Only async-signal-safe calls from here to exec.
    close(pipe_ends[0]);
    if (dup2(pipe_ends[1], STDOUT_FILENO) < 0) _exit(126);
    close(pipe_ends[1]);
    if (dup2(fileno(error_output), STDERR_FILENO) < 0) _exit(126);
    if (options.input == Input::Closed) {
      close(STDIN_FILENO);
    } else if (input != nullptr) {
      if (dup2(fileno(input), STDIN_FILENO) < 0) _exit(126);
    } else {
      const int empty = open("/dev/null", O_RDONLY);
      if (empty < 0 || dup2(empty, STDIN_FILENO) < 0) _exit(126);
      close(empty);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Looks bare names such as setpriv up in PATH; a relative path with a slash is resolved in the
    // new folder.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held this end open, the read loop would never see the end of the output.
  close(pipe_ends[1]);
  RunOutput result{-1, std::string()};
  char block[4096];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], block, sizeof block);
    if (got > 0) {
      result.output.append(block, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  // A run ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) result.exit_status = 128 + WTERMSIG(status);
  std::rewind(error_output);
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, error_output)) > 0;) {
    result.error.append(block, got);
  }
  std::fclose(error_output);
  if (input != nullptr) {
    // Asks the descriptor for the shared position, so input the child read ahead into a buffer
    // counts as read.
    result.input_read = static_cast<long>(lseek(fileno(input), 0, SEEK_CUR));
    std::fclose(input);
  }
  return result;
}

bool running_as_root() { return geteuid() == 0; }

std::vector<std::string> as_nobody() {
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
}

}  // namespace fvsort::test
