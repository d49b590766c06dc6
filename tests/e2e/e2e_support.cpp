// Runs of the real fvsort binary for the end-to-end tests and the listing of
// the folders it leaves; how a binary is started is in e2e_support_<os>.cpp.
#include "e2e/e2e_support.h"

#include <algorithm>
#include <filesystem>

namespace fvsort::test {

namespace fs = std::filesystem;

RunOutput run_fvsort(const std::string& folder, const std::vector<std::string>& args,
                     const RunOptions& options) {
  return run_binary(FVSORT_BINARY, folder, args, options);
}

std::vector<std::string> list_tree(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    std::string relative = fs::relative(entry.path(), folder).generic_string();
    if (entry.is_directory()) relative += '/';
    entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace fvsort::test
