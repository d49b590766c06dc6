// Temporary folders and file helpers for the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/support_paths.h"
#include "support/temp_folder.h"

namespace fvsort::test {

namespace fs = std::filesystem;

// Gives a test its own folder on disk, and the helpers that fill and inspect it. The constructor
// draws random names from one generator per process until it creates a folder itself; a name
// already taken returns false and leads to the next try, up to 100. Problems in creating, writing
// or reading are recorded as non-fatal test failures, so the calling test goes on, with an empty
// path or content. The destructor ignores errors.
TempFolder::TempFolder() {
  // A folder that this call creates, under a random name, on every platform.
  static std::mt19937_64 numbers{std::random_device{}()};
  const fs::path base = fs::temp_directory_path();
  for (int tries = 0; tries < 100; ++tries) {
    const fs::path candidate = base / ("fvsort-test-" + std::to_string(numbers()));
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary folder";
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // A folder whose owner rights a test took away could not be emptied, so they are added back
  // first. This reaches the top folder only, not folders inside it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempFolder::operator/(const std::string& relative) const {
  return path_ + "/" + relative;
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return std::string();
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is looked at, not its target, so a link that points nowhere still counts as
  // existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

bool make_symlink(const std::string& target, const std::string& link_path,
                  bool to_folder) {
  std::error_code error;
  // Windows keeps folder links and file links apart, so the caller has to say which one is meant.
  if (to_folder) {
    fs::create_directory_symlink(target, link_path, error);
  } else {
    fs::create_symlink(target, link_path, error);
  }
  return !error;
}

const char kNoSymlinks[] =
    "no symbolic link can be made here (none under Wine; on Windows only with the "
    "right to make them)";

std::vector<std::string> list_names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting lets tests compare the list with a literal
  // one.
  std::sort(names.begin(), names.end());
  return names;
}

std::string sample(const std::string& name) {
  return read_bytes(samples_folder() + "/" + name);
}

}  // namespace fvsort::test
