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

/// Makes a symbolic link at link_path pointing to target (a folder link with
/// to_folder). False where no link can be made: Wine has no symbolic links,
/// and Windows makes them only with a right that users seldom hold.
bool make_symlink(const std::string& target, const std::string& link_path,
                  bool to_folder = false);

/// The text a test skips with when make_symlink() cannot make a link.
extern const char kNoSymlinks[];

/// The names in a folder, sorted, without "." and "..".
std::vector<std::string> list_names(const std::string& folder);

/// The content of a sample message of the shared samples folder.
std::string sample(const std::string& name);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_TEMP_FOLDER_H_
