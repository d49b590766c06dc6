// The POSIX build.
#include "support/platform_choice.h"

namespace fvsort::test {

bool windows_build() { return false; }

std::string long_path(const std::string& path) { return path; }

}  // namespace fvsort::test
