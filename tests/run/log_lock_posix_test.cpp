// Two runs on one source folder, each in a process of its own: the run that
// waits for the folder's lock gets a whole log of its own, also when the last
// log writes of the run before it are slow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform_faulty.h"
#include "run/program_run.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

const char kWaitingLine[] =
    "Another run is handling this source folder; waiting for it to end.";

// Waits up to ten seconds for the file at path to hold text.
bool wait_for_text(const std::string& path, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (exists(path) && read_bytes(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// Runs fvsort in folder in a child process whose console goes to the file
// console, with hook (when given) before every platform call; returns the
// child's process number.
pid_t start_run(const std::string& folder, const std::string& console,
                std::function<void(FaultCall, const char*)> hook) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || ::dup2(out, 1) < 0 || ::chdir(folder.c_str()) != 0) _exit(100);
  if (hook) set_call_hook(std::move(hook));
  char name[] = "fvsort";
  char* argv[] = {name, nullptr};
  _exit(static_cast<int>(run_program(1, argv)));
}

// The console of a run as its log holds it: without the closing line, with
// CR LF line breaks.
std::string as_log(const std::string& console) {
  const std::string closing = "\nInvoice handling ended. Click ENTER\n";
  std::string log;
  for (const char c : console.substr(0, console.size() - closing.size())) {
    if (c == '\n') log += '\r';
    log += c;
  }
  return log;
}

int wait_for(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(LogLockTest, WaitingRunGetsAWholeLogWhenTheLastLogWritesOfTheFirstAreSlow) {
  reset_faults();
  TempFolder folder;
  write_bytes(
      folder / "Param.txt",
      "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=old\nFinvoiceFolder=inv\n"
      "FinvoiceArchiveFolder=inv/old\n");
  fs::create_directories(folder / "in");
  // A file without messages: its notice waits for the last log write, which
  // the run makes when it finishes its log.
  write_bytes(folder / "in/a.xml", "<nothing/>\n");
  const std::string locked = folder / "first-has-the-lock";
  const std::string second_console = folder / "second.txt";

  // The first run says when it has the lock (its first listing of the source
  // folder comes after it) and goes on once the second run waits for it.
  // Each of its log writes is slow: time enough for the second run to empty
  // the log and write into it, were the lock released before the log is
  // finished.
  bool said = false;
  const pid_t first = start_run(
      folder.path(), folder / "first.txt", [&](FaultCall call, const char* path) {
        if (path == nullptr) return;
        if (call == FaultCall::OpenDir && !said && std::strstr(path, "in") != nullptr) {
          said = true;
          write_bytes(locked, "");
          wait_for_text(second_console, kWaitingLine);
        }
        if (call == FaultCall::Write && std::strstr(path, "Log.txt") != nullptr) {
          std::this_thread::sleep_for(milliseconds(300));
        }
      });
  ASSERT_TRUE(wait_for_text(locked, ""))
      << "the first run never listed its source folder:\n"
      << read_bytes(folder / "first.txt");
  const pid_t second = start_run(folder.path(), second_console, nullptr);
  EXPECT_EQ(wait_for(first), 0);
  EXPECT_EQ(wait_for(second), 0);

  const std::string console = read_bytes(second_console);
  EXPECT_NE(console.find(kWaitingLine), std::string::npos)
      << "the second run did not wait: the test shows nothing";
  EXPECT_EQ(read_bytes(folder / "inv/Log.txt"), as_log(console));
}

}  // namespace
}  // namespace fvsort::test
