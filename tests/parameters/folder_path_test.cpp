// Tests of the join of a name behind a folder value: into another buffer or
// into the folder's own, taking only the folder's first bytes.
#include "parameters/folder_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace fvsort {
namespace {

TEST(FolderPathTest, JoinPutsTheNameBehindTheFolderValue) {
  const struct {
    const char* name;
    const char* folder;
    int folder_length;
    const char* file_name;
    const char* path;
  } cases[] = {
      {"name behind the separator", "out/", 4, "a.xml", "out/a.xml"},
      {"only the value's length counts", "out/old name", 4, "a.xml", "out/a.xml"},
      {"empty name", "out/", 4, "", "out/"},
      {"empty folder", "", 0, "a", "a"},
  };
  for (const auto& c : cases) {
    char other[64];
    std::memset(other, 'x', sizeof other);
    EXPECT_EQ(join_folder_name(c.folder, c.folder_length, c.file_name, other),
              static_cast<int>(std::strlen(c.path)))
        << c.name;
    EXPECT_STREQ(other, c.path) << c.name;

    char own[64];
    std::strcpy(own, c.folder);
    join_folder_name(own, c.folder_length, c.file_name, own);
    EXPECT_STREQ(own, c.path) << c.name << " (in the folder's own buffer)";
  }
}

}  // namespace
}  // namespace fvsort
