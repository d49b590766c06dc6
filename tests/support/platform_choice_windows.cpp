// The Windows build.
#include <windows.h>

#include "support/platform_choice.h"

namespace fvsort::test {

// Answers the build questions for Windows, respelling long paths and reading file numbers through
// a briefly opened handle.
bool windows_build() { return true; }

std::string long_path(const std::string& path) {
  std::string spelled = "\\\\?\\" + path;
  // Windows does not convert '/' itself behind this prefix.
  for (char& c : spelled) {
    if (c == '/') c = '\\';
  }
  return spelled;
}

unsigned long long file_number(const std::string& path) {
  // The backup flag lets this open directories too.
  const HANDLE file =
      CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION information;
  const BOOL known = GetFileInformationByHandle(file, &information);
  // Closed before the result is tested, so a failed query leaks no handle.
  CloseHandle(file);
  if (!known) return 0;
  return (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
         information.nFileIndexLow;
}

}  // namespace fvsort::test
