// End-to-end runs of what only the Windows build does: names that differ only
// in letter case, folder values with either separator, a drive letter or a
// share's UNC name, and the console's code-page letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

const std::string kClosing = "\r\nInvoice handling ended. Click ENTER\r\n";
const std::string kFeedback =
    "<?xml version=\"1.0\"?>\n<Finvoiceack Version=\"1.0\"></Finvoiceack>";

TEST(WindowsPathsTest, ANameTakenInAnotherLetterCaseGetsANumber) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Feedback");
  write_bytes(folder / "Feedback/FINVOICEACK.XML", "kept");
  fs::create_directories(folder / "Incoming material/Archive");
  write_bytes(folder / "Incoming material/Archive/A.XML", "kept");
  write_bytes(folder / "Incoming material/a.xml", kFeedback);
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, console_bytes("Handling Incoming material\\a.xml\n"
                                      "   Writing Feedback\\Finvoiceack_1.xml\n"
                                      "Filing Incoming material\\Archive\\a_1.xml\n \n") +
                            kClosing);
  EXPECT_EQ(read_bytes(folder / "Feedback/FINVOICEACK.XML"), "kept");
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/A.XML"), "kept");
}

TEST(WindowsPathsTest, FolderValuesTakeEitherSeparatorAndDriveLetters) {
  TempFolder folder;
  // The temporary folder with its drive letter, written with backslashes.
  std::string absolute = folder.path();
  for (char& c : absolute) {
    if (c == '/') c = '\\';
  }
  ASSERT_EQ(absolute[1], ':') << absolute;
  const struct {
    std::string name;
    std::string source_folder;
    std::string shown;  // the source path as the console shows it
  } cases[] = {
      {"backslashes", "In\\Box", "In\\Box\\a.xml"},
      {"slashes", "In/Box/", "In/Box/a.xml"},
      {"mixed", "In/Box\\", "In/Box\\a.xml"},
      {"drive letter", absolute + "\\In\\Box", absolute + "\\In\\Box\\a.xml"},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder / "In");
    fs::create_directories(folder / "In/Box");
    write_bytes(folder / "In/Box/a.xml", kFeedback);
    write_bytes(folder / "Param.txt", "ShowInfo=NO\nSourceFolder=" + c.source_folder +
                                          "\nSourceArchiveFolder=Done\n");
    const RunOutput run = run_fvsort(folder.path(), {});
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.output.rfind(console_bytes("Handling " + c.shown + "\n"), 0), 0u)
        << c.name << ": " << run.output;
    EXPECT_FALSE(exists(folder / "In/Box/a.xml")) << c.name;
  }
}

// The temporary folder's path with backslashes, and the same folder by its
// UNC name through the administrative share of its drive ("C:\x" is
// "\\localhost\C$\x").
struct SharedFolder {
  std::string local;
  std::string unc;
};

SharedFolder shared_folder(const TempFolder& folder) {
  SharedFolder shared{folder.path(), ""};
  for (char& c : shared.local) {
    if (c == '/') c = '\\';
  }
  if (shared.local.size() > 2 && shared.local[1] == ':') {
    shared.unc =
        "\\\\localhost\\" + shared.local.substr(0, 1) + "$" + shared.local.substr(2);
  }
  return shared;
}

TEST(WindowsPathsTest, FolderValuesMayNameAShareByItsUncName) {
  TempFolder folder;
  const SharedFolder shared = shared_folder(folder);
  std::error_code error;
  if (shared.unc.empty() || !fs::is_directory(shared.unc, error)) {
    GTEST_SKIP() << "no administrative share reaches " << shared.local
                 << " here: Windows serves \\\\localhost\\C$ to administrators, and "
                    "under Wine scripts/wine-run makes it";
  }
  // Folders the run creates on the share, the source folder with '/' as
  // its separators (Windows reads "//server/share" as "\\\\server\\share"),
  // and the log on the share.
  std::string slashed = shared.unc;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  fs::create_directories(folder / "In");
  write_bytes(folder / "In/a.xml", kFeedback);
  write_bytes(folder / "Param.txt",
              "ShowInfo=NO\nSourceFolder=" + slashed + "/In/\nSourceArchiveFolder=" +
                  shared.unc + "\\In\\Done\nFinvoiceackFolder=" + shared.unc +
                  "\\Out\nFinvoiceackArchiveFolder=" + shared.unc +
                  "\\Out\\Done\nFinvoiceFolder=" + shared.unc + "\\Invoices\n");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  const std::string lines = "Handling " + slashed + "/In/a.xml\n   Writing " +
                            shared.unc + "\\Out\\Finvoiceack.xml\nFiling " + shared.unc +
                            "\\In\\Done\\a.xml\n \n";
  EXPECT_EQ(run.output, console_bytes(lines) + kClosing);
  EXPECT_EQ(read_bytes(folder / "Out/Finvoiceack.xml"), kFeedback + "\r\n");
  EXPECT_EQ(read_bytes(folder / "In/Done/a.xml"), kFeedback);
  EXPECT_FALSE(exists(folder / "In/a.xml"));
  // The log holds the same lines, with CR LF as a Windows console has them.
  EXPECT_EQ(read_bytes(folder / "Invoices/Log.txt"), console_bytes(lines));
}

TEST(WindowsPathsTest, AFileWhereAFolderBelongsIsFoundThroughItsOwnEntry) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\nSourceFolder=Mail\\\n");
  write_bytes(folder / "Mail", "a file");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 4);
  EXPECT_EQ(run.output, console_bytes("Folder name already used by a file.\n"
                                      "   Creation of folder not succeeded\n   Mail\n") +
                            kClosing);
}

TEST(WindowsPathsTest, TheConsoleShowsTheNordicLettersInItsCodePage) {
  TempFolder folder;
  // 0xE4 and 0xC5 are a diaeresis and A ring in ISO-8859-1 (the ANSI code
  // page of Wine's default locale).
  write_bytes(folder / "Param.txt",
              "ShowInfo=NO\nFinvoiceFolder=Out\nSourceFolder=S\xE4hk\xC5\n"
              "SourceArchiveFolder=Done\nFinvoiceArchiveFolder=Old\n");
  fs::create_directories(folder / "S\xE4hk\xC5");
  write_bytes(folder / "S\xE4hk\xC5/a.txt", "no message");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output.rfind(console_bytes("Handling S\x84hk\x8F\\a.txt\n"), 0), 0u)
      << run.output;
  EXPECT_EQ(
      read_bytes(folder / "Out/Log.txt").rfind("Handling S\xE4hk\xC5\\a.txt\r\n", 0), 0u);
}

}  // namespace
}  // namespace fvsort::test
