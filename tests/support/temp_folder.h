// A fresh temporary folder per test, removed afterwards, with small file
// helpers for fixtures.
#ifndef FVSORT_TESTS_SUPPORT_TEMP_FOLDER_H_
#define FVSORT_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <string>
#include <vector>

namespace fvsort::test {

/// Creates a new empty folder under the system's temporary folder and removes
/// it with everything in it on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// The folder's path, without a trailing separator.
  const std::string& path() const { return path_; }
  /// path() + "/" + relative.
  std::string operator/(const std::string& relative) const;

 private:
  std::string path_;
};

/// Writes bytes to a file, creating or replacing it; fails the test on error.
void write_bytes(const std::string& path, const std::string& bytes);

/// The whole content of a file; fails the test when it cannot be read.
std::string read_bytes(const std::string& path);

/// True when a file or folder stands at path.
bool exists(const std::string& path);

/// The names in a folder, sorted, without "." and "..".
std::vector<std::string> list_names(const std::string& folder);

/// The content of a sample message of the shared samples folder.
std::string sample(const std::string& name);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_TEMP_FOLDER_H_
