// Runs one after another in one process: each looks at its folders afresh,
// as a run of its own process does (POSIX: named temporaries).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/platform_faulty.h"
#include "run/program_run.h"
#include "support/job_texts.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// The number of a process that has ended.
long ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

int run_in(const std::string& folder) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  std::string console;
  capture_console(&console);
  char name[] = "fvsort";
  char* argv[] = {name, nullptr};
  const int status = run_program(1, argv);
  capture_console(nullptr);
  fs::current_path(previous);
  return status;
}

TEST(RepeatedRunsTest, EveryRunRemovesTheTemporariesThatEndedRunsLeft) {
  reset_faults();
  // A file system without unnamed files: pending files are named temporaries.
  add_fault({FaultCall::OpenUnnamed, "", EOPNOTSUPP});
  TempFolder first, second;
  const std::string stale =
      "Feedback/~fvsort-" + std::to_string(ended_process()) + "-7.tmp";
  for (const TempFolder* folder : {&first, &second}) {
    write_bytes(*folder / "Param.txt", "ShowInfo=NO\n");
    fs::create_directories(*folder / "Incoming material");
    fs::create_directories(*folder / "Feedback");
    write_bytes(*folder / "Incoming material/a.xml", kSmallFeedback);
  }
  write_bytes(second / stale, "half a message");
  EXPECT_EQ(run_in(first.path()), 0);
  EXPECT_EQ(run_in(second.path()), 0);
  EXPECT_FALSE(exists(second / stale));
  EXPECT_EQ(read_bytes(second / "Feedback/Finvoiceack.xml"), kSmallFeedback + "\r\n");
  reset_faults();
}

}  // namespace
}  // namespace fvsort::test
