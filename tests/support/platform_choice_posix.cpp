// The POSIX build.
#include <sys/stat.h>

#include "support/platform_choice.h"

namespace fvsort::test {

// Answers the build questions for POSIX, where paths need no respelling and the inode number
// identifies a file.
bool windows_build() { return false; }

std::string long_path(const std::string& path) { return path; }

unsigned long long file_number(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace fvsort::test
