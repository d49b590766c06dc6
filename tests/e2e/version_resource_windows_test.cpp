// fvsort.exe carries the project's one version in its version resource, as
// the file's properties show it; the same as --version prints.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

// Looks up named strings in the version block of the built executable and compares them with
// FVSORT_VERSION and the --version output. The test asks for the block's size, loads the block,
// then queries it through version_value. A missing or empty value comes back as an empty string,
// so the comparison fails instead of reading a null pointer.
std::string version_value(const std::vector<char>& block, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  // Only this one language and code-page table is searched; strings stored under another are not
  // found.
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(block.data(), key.c_str(), &value, &length) || length == 0) {
    return "";
  }
  return std::string(static_cast<const char*>(value));
}

TEST(VersionResourceTest, HoldsTheVersionThatVersionPrints) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(FVSORT_BINARY, &ignored);
  ASSERT_GT(size, 0u) << "no version resource";
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(FVSORT_BINARY, 0, size, block.data()));
  EXPECT_EQ(version_value(block, "FileVersion"), FVSORT_VERSION);
  EXPECT_EQ(version_value(block, "ProductVersion"), FVSORT_VERSION);
  EXPECT_EQ(version_value(block, "OriginalFilename"), "fvsort.exe");
  TempFolder folder;
  EXPECT_EQ(run_fvsort(folder.path(), {"--version"}).output,
            std::string("fvsort ") + FVSORT_VERSION + "\r\n");
}

}  // namespace
}  // namespace fvsort::test
