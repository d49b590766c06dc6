// Runs of the real fvsort binary for the end-to-end tests: a folder, the
// arguments, standard input empty or closed; the console bytes and the exit
// status come back.
#ifndef FVSORT_TESTS_E2E_E2E_SUPPORT_H_
#define FVSORT_TESTS_E2E_E2E_SUPPORT_H_

#include <map>
#include <string>
#include <vector>

namespace fvsort::test {

/// What the run's standard input is: empty (/dev/null), closed, or a file
/// holding RunOptions::text.
enum class Input { Empty, Closed, Text };

struct RunOptions {
  Input input = Input::Empty;
  std::string text;  // the input with Input::Text
  /// Command words put before the binary (for instance a command that runs
  /// it as another user); empty runs the binary itself.
  std::vector<std::string> wrapper;
};

struct RunOutput {
  int exit_status;                    // the exit status, or 128 + signal number
  std::string output;                 // every byte written to standard output
  long input_read = 0;                // with Input::Text: how many bytes of it were read
  std::string error = std::string();  // every byte written to standard error
};

/// Runs binary with args in the folder (its current folder) and waits for it.
/// Standard error is captured too.
RunOutput run_binary(const std::string& binary, const std::string& folder,
                     const std::vector<std::string>& args,
                     const RunOptions& options = RunOptions());

/// run_binary() of the fvsort binary of this build.
RunOutput run_fvsort(const std::string& folder, const std::vector<std::string>& args,
                     const RunOptions& options = RunOptions());

/// Every entry below folder as a relative path, folders ending with '/',
/// sorted.
std::vector<std::string> list_tree(const std::string& folder);

/// Every file in the three output folders of the default folder names below
/// root (the log and the folders' test file left out), by content, with how
/// many files hold it.
std::map<std::string, int> published_messages(const std::string& root);

/// Writes Param.txt with parameters and the sources (name -> bytes) into
/// "Incoming material" below root.
void set_up_sources(const std::string& root,
                    const std::map<std::string, std::string>& sources,
                    const std::string& parameters);

/// What keeps the output folders below root from holding each numbered
/// message of ids exactly once and nothing else (numbered_messages.h), with a
/// few examples; empty when they do.
std::string once_problems(const std::string& root, const std::vector<int>& ids);

/// Every entry below folder (as list_tree names it) with the bytes of each
/// file (empty for a folder): a tree to compare before and after a run.
std::map<std::string, std::string> tree_contents(const std::string& folder);

/// True when the test runs as root, where permission bits do not stop the
/// creation of files.
bool running_as_root();

/// The wrapper that runs a command as the unprivileged user "nobody" (uid
/// and gid 65534, no groups).
std::vector<std::string> as_nobody();

/// Makes the next run of this build's binary an ordinary user's: as root, a
/// copy of the binary in tool_folder that "nobody" may run goes to *binary,
/// the wrapper to options and both folders are opened to everyone; otherwise
/// *binary is the build's binary as it is. False when as root the command
/// that changes the user is missing (the caller skips).
bool prepare_ordinary_user_run(const std::string& folder, const std::string& tool_folder,
                               std::string* binary, RunOptions* options);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_E2E_E2E_SUPPORT_H_
