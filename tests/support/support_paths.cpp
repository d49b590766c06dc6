// Where the test data lives, for tests and benchmarks alike.
#include "support/support_paths.h"

namespace fvsort::test {

std::string samples_folder() { return FVSORT_SAMPLES_DIR; }
std::string test_data_folder() { return FVSORT_TEST_DATA_DIR; }

}  // namespace fvsort::test
