// The Windows build.
#include "support/platform_choice.h"

namespace fvsort::test {

bool windows_build() { return true; }

std::string long_path(const std::string& path) {
  std::string spelled = "\\\\?\\" + path;
  for (char& c : spelled) {
    if (c == '/') c = '\\';
  }
  return spelled;
}

}  // namespace fvsort::test
