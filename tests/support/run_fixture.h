// A test fixture for the splitter and the batch: a fresh run folder with its
// settings, faults reset, the console captured, the name memory empty and
// nothing waiting for publication.
#ifndef FVSORT_TESTS_SUPPORT_RUN_FIXTURE_H_
#define FVSORT_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "names/name_memory.h"
#include "output/publication.h"
#include "parameters/run_parameters.h"
#include "platform/platform_faulty.h"
#include "support/run_setup.h"
#include "support/temp_folder.h"

namespace fvsort::test {

class RunFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    reset_name_memory();
    start_publication(1024);
    capture_console(&console_);
    make_run_folders(temp_.path(), &parameters_);
  }
  void TearDown() override { reset_faults(); }

  TempFolder temp_;
  RunParameters parameters_;
  std::string console_;
};

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_RUN_FIXTURE_H_
