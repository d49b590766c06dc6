// Where the test data lives, for tests and benchmarks alike.
#ifndef FVSORT_TESTS_SUPPORT_SUPPORT_PATHS_H_
#define FVSORT_TESTS_SUPPORT_SUPPORT_PATHS_H_

#include <string>

namespace fvsort::test {

/// The folder of the shared sample messages copied into the test data.
std::string samples_folder();

/// The tests' own fixture folder.
std::string test_data_folder();

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_SUPPORT_PATHS_H_
