// Tests of the POSIX platform layer: wildcard matching, the order and the
// snapshot of the file search, status queries and publication of files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(WildcardMatch, StarsAndQuestionMarksMatchAsciiLettersOfAnyCase) {
  const WildcardCase cases[] = {
      {"*.*", "report.txt", true},
      {"*.*", "README", true},  // ".*" also stands for no extension
      {"*.*", ".profile", true},
      {"report.*", "report", true},
      {"report.*", "report.xml", true},
      {"report.*", "reports", false},
      {"*.xml", "A.XML", true},  // ASCII letters without regard to case
      {"*.xml", "a.xmlx", false},
      {"inv??.txt", "inv01.txt", true},
      {"inv??.txt", "inv1.txt", false},
      {"*", "", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"\xE4*", "\xE4x", true},  // bytes above 127 compare as they are
      {"\xE4*", "\xC4x", false},
      {"*.txt", "x.txt.bak", false},
      {"x.*", "x.y.z", true},
  };
  for (const WildcardCase& c : cases) {
    EXPECT_EQ(wildcard_match(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
  }
}

std::vector<std::string> search_all(const std::string& folder, const char* pattern) {
  FileSearch search;
  std::vector<std::string> names;
  if (start_file_search(folder.c_str(), pattern, &search)) {
    FoundFile found;
    while (next_found_file(&search, &found)) {
      names.push_back(found.name + (found.attributes & kFolderAttribute ? "/" : ""));
    }
  }
  end_file_search(&search);
  return names;
}

TEST(FileSearch, SortsByFoldedNameThenBytesAndMarksFolders) {
  TempFolder folder;
  for (const char* name : {"b.xml", "B.xml", "a.xml", "_x.xml", "c.txt"}) {
    test::write_bytes(folder / name, "x");
  }
  ASSERT_TRUE(create_folder((folder / "d.xml").c_str()));
  // Letters folded to capitals sort before '_' (0x5F); a tie after folding
  // goes by the plain bytes, so "B.xml" before "b.xml".
  EXPECT_EQ(search_all(folder.path() + "/", "*.xml"),
            (std::vector<std::string>{"a.xml", "B.xml", "b.xml", "d.xml/", "_x.xml"}));
  EXPECT_EQ(search_all(folder.path() + "/", "*"),
            (std::vector<std::string>{"./", "../", "a.xml", "B.xml", "b.xml", "c.txt",
                                      "d.xml/", "_x.xml"}));
}

TEST(FileSearch, MissingFolderOrNoMatchGivesNothing) {
  TempFolder folder;
  FileSearch search;
  EXPECT_FALSE(start_file_search((folder / "none/").c_str(), "*.*", &search));
  EXPECT_FALSE(start_file_search((folder.path() + "/").c_str(), "*.xml", &search));
}

TEST(FileSearch, EntryGoneBeforeItsTurnIsSkipped) {
  TempFolder folder;
  test::write_bytes(folder / "ax", "1");
  test::write_bytes(folder / "bx", "22");
  FileSearch search;
  ASSERT_TRUE(start_file_search((folder.path() + "/").c_str(), "?x", &search));
  ASSERT_EQ(unlink((folder / "ax").c_str()), 0);
  FoundFile found;
  ASSERT_TRUE(next_found_file(&search, &found));
  EXPECT_EQ(found.name, "bx");
  EXPECT_EQ(found.size, 2);
  EXPECT_FALSE(next_found_file(&search, &found));
}

TEST(FileSearch, FilesOfTwoGibibytesAndMoreAreListedWithSizeMinusOne) {
  TempFolder folder;
  const long long sizes[] = {2147483647LL, 2147483648LL, 4294967296LL + 5};
  const int expected[] = {2147483647, -1, -1};
  for (int i = 0; i < 3; ++i) {
    const std::string path = folder / ("f" + std::to_string(i));
    test::write_bytes(path, "");
    ASSERT_EQ(truncate(path.c_str(), sizes[i]), 0);  // sparse: no disk space used
  }
  FileSearch search;
  ASSERT_TRUE(start_file_search((folder.path() + "/").c_str(), "f*", &search));
  FoundFile found;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(next_found_file(&search, &found));
    EXPECT_EQ(found.size, expected[i]) << found.name;
  }
}

TEST(StatusQueries, DanglingLinkIsTakenButNotAFolder) {
  TempFolder folder;
  const std::string link_path = folder / "link.xml";
  ASSERT_EQ(symlink((folder / "nowhere").c_str(), link_path.c_str()), 0);
  EXPECT_TRUE(name_taken(link_path.c_str()));
  EXPECT_EQ(query_path(link_path.c_str()), PathKind::Missing);
  EXPECT_FALSE(name_taken((folder / "free.xml").c_str()));
  EXPECT_EQ(query_path(folder.path().c_str()), PathKind::Folder);
  test::write_bytes(folder / "file", "");
  EXPECT_EQ(query_path((folder / "file").c_str()), PathKind::Other);
}

TEST(DeleteFile, NeverRemovesAFolder) {
  TempFolder folder;
  ASSERT_TRUE(create_folder((folder / "sub").c_str()));
  EXPECT_FALSE(delete_file((folder / "sub").c_str()));
  EXPECT_TRUE(test::exists(folder / "sub"));
}

TEST(PublishFile, NeverReplacesAnExistingFile) {
  TempFolder folder;
  const std::string temporary = folder / "~fvsort-1.tmp", final_path = folder / "x.xml";
  test::write_bytes(temporary, "new");
  test::write_bytes(final_path, "old");
  EXPECT_EQ(publish_file(temporary.c_str(), final_path.c_str()),
            PublishResult::NameTaken);
  EXPECT_EQ(test::read_bytes(final_path), "old");
  EXPECT_EQ(test::read_bytes(temporary), "new");
  const std::string free_path = folder / "y.xml";
  EXPECT_EQ(publish_file(temporary.c_str(), free_path.c_str()), PublishResult::Published);
  EXPECT_EQ(test::read_bytes(free_path), "new");
  EXPECT_FALSE(test::exists(temporary));
}

TEST(PublishFile, WithoutAtomicRenameFallsBackToAHardLink) {
  reset_faults();
  add_fault({FaultCall::Rename, "", EINVAL});
  TempFolder folder;
  const std::string temporary = folder / "~fvsort-2.tmp";
  test::write_bytes(temporary, "data");
  test::write_bytes(folder / "taken.xml", "old");
  EXPECT_EQ(publish_file(temporary.c_str(), (folder / "taken.xml").c_str()),
            PublishResult::NameTaken);
  EXPECT_EQ(publish_file(temporary.c_str(), (folder / "free.xml").c_str()),
            PublishResult::Published);
  EXPECT_EQ(test::read_bytes(folder / "free.xml"), "data");
  EXPECT_FALSE(test::exists(temporary));
  reset_faults();
}

TEST(PublishFile, WithoutHardLinksReservesTheNameFirst) {
  reset_faults();
  add_fault({FaultCall::Rename, "", ENOSYS});
  add_fault({FaultCall::Link, "", EPERM});
  TempFolder folder;
  const std::string temporary = folder / "~fvsort-3.tmp";
  test::write_bytes(temporary, "data");
  test::write_bytes(folder / "taken.xml", "old");
  EXPECT_EQ(publish_file(temporary.c_str(), (folder / "taken.xml").c_str()),
            PublishResult::NameTaken);
  EXPECT_EQ(test::read_bytes(folder / "taken.xml"), "old");
  EXPECT_EQ(publish_file(temporary.c_str(), (folder / "free.xml").c_str()),
            PublishResult::Published);
  EXPECT_EQ(test::read_bytes(folder / "free.xml"), "data");
  reset_faults();
}

TEST(Errors, ShortReadHasItsOwnText) {
  note_unexpected_end();
  EXPECT_STREQ(last_error_text(), "Unexpected end of file");
  FileHandle file;
  EXPECT_FALSE(open_for_reading("/nonexistent/fvsort", &file));
  EXPECT_STREQ(last_error_text(), "No such file or directory");
}

}  // namespace
}  // namespace fvsort
