// The fixture of the parameter tests: console captured, a temporary folder,
// and a parameter file text read into a fresh record.
#ifndef FVSORT_TESTS_PARAMETERS_PARAMETERS_FIXTURE_H_
#define FVSORT_TESTS_PARAMETERS_PARAMETERS_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "parameters/parameter_file.h"
#include "parameters/run_parameters.h"
#include "platform/platform_faulty.h"
#include "report/report.h"
#include "support/temp_folder.h"

namespace fvsort {

class ParametersFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    capture_console(&console_);
  }
  void TearDown() override {
    finish_log();
    reset_faults();
  }

  // Writes content as the parameter file and reads it into parameters_,
  // whose LogPath is the log path, as in a run, with an observer if given.
  ResultCode read(const std::string& content,
                  const ParameterFileObserver* observer = nullptr) {
    const std::string path = folder_ / "Param.txt";
    test::write_bytes(path, content);
    finish_log();
    parameters_ = RunParameters();
    attach_log(parameters_.LogPath);
    path.copy(parameters_.ParameterFileName, path.size());
    return read_parameter_file(&parameters_, observer);
  }

  test::TempFolder folder_;
  RunParameters parameters_;
  std::string console_;
};

}  // namespace fvsort

#endif  // FVSORT_TESTS_PARAMETERS_PARAMETERS_FIXTURE_H_
