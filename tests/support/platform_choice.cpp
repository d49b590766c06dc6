// The expectations that differ between the builds.
#include "support/platform_choice.h"

namespace fvsort::test {

// Turns expectations written the POSIX way into those of the running build; on POSIX the text
// comes back unchanged.
std::string native_separators(std::string text) {
  if (windows_build()) {
    for (char& c : text) {
      if (c == '/') c = '\\';
    }
  }
  return text;
}

std::string console_bytes(const std::string& lines) {
  if (!windows_build()) return lines;
  std::string bytes;
  for (const char c : lines) {
    // A "\r\n" already in lines becomes "\r\r\n".
    if (c == '\n') bytes.push_back('\r');
    bytes.push_back(c);
  }
  return bytes;
}

}  // namespace fvsort::test
