// Tests of the folder checks: normalisation, the order-dependent clash
// reports, and the creation and write test of a folder.
#include "parameters/folder_checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "parameters/parameter_defaults.h"
#include "parameters_fixture.h"
#include "support/platform_choice.h"

namespace fvsort {
namespace {

namespace fs = std::filesystem;

FolderParameter folder_value(const std::string& value) {
  FolderParameter folder;
  // string::copy writes no terminating zero, so the text ends properly only if the buffer starts
  // out zeroed. The length is not computed here, and the value must fit the buffer; the longest in
  // the tables has 241 bytes.
  value.copy(folder.value, value.size());
  return folder;
}

// The limit of 240 bytes includes the separator: 239 bytes plus an added one just fit, while 240
// bytes without one are refused. A refused value returns 0 and keeps its text, and an empty value
// returns 0 as well.
TEST(NormalizeFolderTest, AppendsTheSeparatorWithinTheLimit) {
  const std::string a238(238, 'a'), a239(239, 'a'), a240(240, 'a');
  const struct {
    std::string name;
    std::string value;
    // Length after the separator is added, so "Invoices" with its eight letters gives 9.
    int length;
    std::string after;
  } cases[] = {
      {"empty", "", 0, ""},
      {"plain name", "Invoices", 9, test::by_platform("Invoices/", "Invoices\\")},
      {"ends with slash", "Invoices/", 9, "Invoices/"},
      {"only a separator", "/", 1, "/"},
      {"239 without separator", a239, 240, a239 + test::by_platform("/", "\\")},
      {"240 without separator", a240, 0, a240},
      {"240 with separator", a239 + "/", 240, a239 + "/"},
      {"241 with separator", a240 + "/", 0, a240 + "/"},
      {"inner blank kept", "In box", 7, test::by_platform("In box/", "In box\\")},
      // A path written for Windows cannot mean what it says on POSIX; on
      // Windows it is the usual form.
      {"trailing backslash", "Invoices\\", test::by_platform(0, 9), "Invoices\\"},
      {"inner backslash", "Invoices\\Archive", test::by_platform(0, 17),
       test::by_platform("Invoices\\Archive", "Invoices\\Archive\\")},
      {"238 with separator", a238 + "/", 239, a238 + "/"},
  };
  for (const auto& c : cases) {
    FolderParameter folder = folder_value(c.value);
    EXPECT_EQ(normalize_folder(&folder), c.length) << c.name;
    EXPECT_EQ(std::string(folder.value), c.after) << c.name;
    // A second pass must find the separator in place and add none. Values that returned 0 are left
    // out, as they were not normalised.
    if (c.length != 0) {
      EXPECT_EQ(normalize_folder(&folder), c.length) << c.name << " (twice)";
      EXPECT_EQ(std::string(folder.value), c.after) << c.name << " (twice)";
    }
  }
}

// The index counts from 1, so that 0 can mean no match. A null entry is skipped but keeps its
// place: "ab/" is found at 3, behind "b/" and the null. Separators are compared as they stand, so
// "a" does not match "a/".
TEST(FolderMatchIndexTest, FindsTheFirstEqualValueIgnoringLetterCase) {
  const char* const others[] = {"b/", nullptr, "Ab/", "a/", "A/"};
  const struct {
    const char* value;
    int index;
  } cases[] = {
      {"a/", 4}, {"A/", 4}, {"ab/", 3}, {"b/", 1}, {"a", 0}, {"a//", 0}, {"c/", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_match_index(c.value, others, 5), c.index) << c.value;
  }
}

using CheckFoldersTest = ParametersFixture;

// The keyword reported shows that a value is normalised only when its turn comes. With x in both
// source folders, SourceFolder becomes "x/" and is compared with a bare "x", so the clash appears
// only at SourceArchiveFolder. Given as "x/" in both, it is already found at SourceFolder.
TEST_F(CheckFoldersTest, ClashesAreReportedUnderTheKeywordTheOrderGives) {
  // Long enough to pass the reading of the parameters but to leave no room for the separator, so
  // the fault is found by check_folders.
  const std::string a240(240, 'a');
  const struct {
    std::string name;
    std::string content;
    int result;
    std::string console;
  } cases[] = {
      {"defaults pass", "", 0, ""},
      {"same text without separators", "SourceFolder=x\nSourceArchiveFolder=x\n", 3,
       "Same folder not allowed in two parameters: SourceArchiveFolder\n"},
      {"same text with separators", "SourceFolder=x/\nSourceArchiveFolder=x/\n", 3,
       "Same folder not allowed in two parameters: SourceFolder\n"},
      {"letter case differs", "SourceFolder=Mail/\nSourceArchiveFolder=mAIL/\n", 3,
       "Same folder not allowed in two parameters: SourceFolder\n"},
      {"output folder normalised while read", "SourceFolder=x\nFinvoiceFolder=x\n", 3,
       "Same folder not allowed in two parameters: SourceFolder\n"},
      {"later archive folder given with separator",
       "FinvoiceArchiveFolder=y\nFinvoiceReceiverInfoArchiveFolder=y/\n", 3,
       "Same folder not allowed in two parameters: FinvoiceArchiveFolder\n"},
      {"two output folders", "FinvoiceackFolder=z\nFinvoiceReceiverInfoFolder=Z\n", 3,
       "Same folder not allowed in two parameters: FinvoiceackFolder\n"},
      {"a default clashes", "FinvoiceackArchiveFolder=Invoices\n", 3,
       "Same folder not allowed in two parameters: FinvoiceackArchiveFolder\n"},
      {"different depth is another folder", "SourceFolder=x\nSourceArchiveFolder=./x\n",
       0, ""},
      {"240 characters without separator", "SourceArchiveFolder=" + a240 + "\n", 3,
       "Parameter is faulty or missing: SourceArchiveFolder\n"},
      {"backslash in a folder", "SourceFolder=Mail\\In\n", test::by_platform(3, 0),
       test::by_platform("Parameter is faulty or missing: SourceFolder\n", "")},
      {"the two separators name one folder",
       "SourceFolder=Mail\\In\\\nFinvoiceFolder=Mail/In/\n", 3,
       test::by_platform("Parameter is faulty or missing: SourceFolder\n",
                         "Same folder not allowed in two parameters: SourceFolder\n")},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(read(c.content), kSuccess) << c.name;
    // Defaults are filled in before the check, so a given folder can also clash with one that was
    // not given.
    apply_defaults(&parameters_);
    // Drops whatever the reading or an earlier case printed, so that only the lines of
    // check_folders are compared.
    console_.clear();
    EXPECT_EQ(check_folders(&parameters_), c.result) << c.name;
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

// One folder is given and the other seven come from the defaults, so both kinds of value pass
// through the check.
TEST_F(CheckFoldersTest, EveryFolderIsNormalisedWithItsLength) {
  ASSERT_EQ(read("SourceFolder=In/\n"), kSuccess);
  apply_defaults(&parameters_);
  ASSERT_EQ(check_folders(&parameters_), kSuccess);
  // The order must match that of the expected texts below, as the two arrays are compared index by
  // index.
  const FolderParameter* folders[] = {
      &parameters_.SourceFolder,
      &parameters_.SourceArchiveFolder,
      &parameters_.FinvoiceFolder,
      &parameters_.FinvoiceArchiveFolder,
      &parameters_.FinvoiceackFolder,
      &parameters_.FinvoiceackArchiveFolder,
      &parameters_.FinvoiceReceiverInfoFolder,
      &parameters_.FinvoiceReceiverInfoArchiveFolder,
  };
  // A value that ends with a separator keeps it; the others get the
  // platform's.
  const std::string expected[] = {
      "In/",
      test::native_separators("Incoming material/Archive/"),
      test::native_separators("Invoices/"),
      test::native_separators("Invoices/Archive/"),
      test::native_separators("Feedback/"),
      test::native_separators("Feedback/Archive/"),
      test::native_separators("Receiver messages/"),
      test::native_separators("Receiver messages/Archive/"),
  };
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(std::string(folders[i]->value), expected[i]);
    // The stored length must count the separator, since names are later joined behind the folder
    // by this length.
    EXPECT_EQ(folders[i]->length, static_cast<int>(expected[i].size()));
  }
}

using EnsureFolderTest = ParametersFixture;

TEST_F(EnsureFolderTest, CreatesAMissingFolderAndLeavesNoTestFile) {
  const FolderParameter folder = folder_value(folder_ / "New/");
  EXPECT_EQ(ensure_folder(folder), kSuccess);
  EXPECT_EQ(console_, "");
  EXPECT_TRUE(fs::is_directory(folder_ / "New"));
  // The file that tests writing must be gone again, so the new folder is empty.
  EXPECT_TRUE(test::list_names(folder_ / "New").empty());
}

// A test file left by an earlier run must not make the check fail: its name is reused and the file
// is removed afterwards.
TEST_F(EnsureFolderTest, StaleTestFileIsEmptiedAndDeleted) {
  fs::create_directory(folder_ / "Old");
  test::write_bytes(folder_ / "Old/_T_E_S_T._X_", "left behind");
  EXPECT_EQ(ensure_folder(folder_value(folder_ / "Old/")), kSuccess);
  EXPECT_FALSE(test::exists(folder_ / "Old/_T_E_S_T._X_"));
}

TEST_F(EnsureFolderTest, LinkToAFolderCountsAsTheFolder) {
  fs::create_directory(folder_ / "Real");
  // Some systems refuse to create links, and the test is then skipped instead of failing.
  if (!test::make_symlink(folder_ / "Real", folder_ / "Link", true)) {
    GTEST_SKIP() << test::kNoSymlinks;
  }
  EXPECT_EQ(ensure_folder(folder_value(folder_ / "Link/")), kSuccess);
  EXPECT_EQ(console_, "");
}

// Result 4 stands for a folder that could not be created, 5 for one in which the test file could
// not be opened. The third line names the folder without its closing separator, or the full path
// of the test file.
TEST_F(EnsureFolderTest, FailuresAreReportedAsThreeLines) {
  test::write_bytes(folder_ / "plain", "");
  // The folder has to exist, so that its case gets past the creation and reaches the opening of
  // the test file.
  fs::create_directory(folder_ / "Locked");
  const struct {
    std::string name;
    std::string value;
    FaultCall call;  // with error 0 nothing fails
    const char* path_part;
    int error;
    int result;
    std::string console;
  } cases[] = {
      {"parent missing", folder_ / "No/Child/", FaultCall::Open, "", 0, 4,
       "No such file or directory\n   Creation of folder not succeeded\n   " +
           (folder_ / "No/Child") + "\n"},
      {"a file holds the name", folder_ / "plain/", FaultCall::Open, "", 0, 4,
       "Folder name already used by a file.\n   Creation of folder not succeeded\n   " +
           (folder_ / "plain") + "\n"},
      {"creation refused", folder_ / "Denied/", FaultCall::Mkdir, "Denied", EACCES, 4,
       "Permission denied\n   Creation of folder not succeeded\n   " +
           (folder_ / "Denied") + "\n"},
      // Root may create files anywhere; the platform layer stands in for a
      // folder without write permission.
      {"no file can be created", folder_ / "Locked/", FaultCall::Open, "_T_E_S_T._X_",
       EACCES, 5,
       "Permission denied\n   Opening of test file not succeeded\n   " +
           (folder_ / "Locked/_T_E_S_T._X_") + "\n"},
  };
  for (const auto& c : cases) {
    // The faults of the case before must not act on this one. The console capture is set again
    // after the reset.
    reset_faults();
    capture_console(&console_);
    console_.clear();
    if (c.error != 0) add_fault({c.call, c.path_part, c.error});
    EXPECT_EQ(ensure_folder(folder_value(c.value)), c.result) << c.name;
    EXPECT_EQ(console_, c.console) << c.name;
  }
  // The refused creation must not have reached the disk.
  EXPECT_FALSE(test::exists(folder_ / "Denied"));
}

// A failed deletion is neither reported nor counted as a failure. The file left behind also proves
// that a test file really is created, which the empty folder after a normal run cannot show.
TEST_F(EnsureFolderTest, TestFileSurvivesOnlyWhenItsDeletionFails) {
  fs::create_directory(folder_ / "Keep");
  add_fault({FaultCall::Unlink, "_T_E_S_T._X_", EIO});
  EXPECT_EQ(ensure_folder(folder_value(folder_ / "Keep/")), kSuccess);
  EXPECT_EQ(console_, "");
  EXPECT_TRUE(test::exists(folder_ / "Keep/_T_E_S_T._X_"));
}

}  // namespace
}  // namespace fvsort
