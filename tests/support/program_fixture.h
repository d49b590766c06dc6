// A test fixture for whole runs through run_program: the working folder is a
// fresh temporary folder for the test, faults are reset and the console is
// captured.
#ifndef FVSORT_TESTS_SUPPORT_PROGRAM_FIXTURE_H_
#define FVSORT_TESTS_SUPPORT_PROGRAM_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform_faulty.h"
#include "run/program_run.h"
#include "support/temp_folder.h"

namespace fvsort::test {

class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    capture_console(&console_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    reset_faults();
  }

  // Runs with argv[0] and the given arguments.
  ResultCode run(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "fvsort");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    return run_program(static_cast<int>(argv.size()), argv.data());
  }

  TempFolder folder_;
  std::filesystem::path previous_;
  std::string console_;
};

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_PROGRAM_FIXTURE_H_
