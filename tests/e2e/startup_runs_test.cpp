// End-to-end runs of the start-up that get through it: defaults, a full
// parameter file, the command line, the log, the key wait, --help, --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/job_texts.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Start-ups that succeed, or whose messages, log and key wait are the point, are run here in fresh
// temporary folders without any delivery to split. The tests put Param.txt and old files in place,
// run fvsort and compare exit status, console text and the folder tree. The list below is the tree
// of a run on defaults alone; tests with other folders derive theirs from it through with. It has
// no Log.txt, because a run that reports nothing leaves no log.
const std::vector<std::string> kDefaultTree = {
    "Feedback/", "Feedback/Archive/", "Incoming material/", "Incoming material/Archive/",
    "Invoices/", "Invoices/Archive/", "Receiver messages/", "Receiver messages/Archive/",
};

// Takes the tree by value, so kDefaultTree itself is never changed. The result is sorted by byte,
// as list_tree is expected to give it; appended entries such as "Param.txt" would otherwise stand
// at the end.
std::vector<std::string> with(std::vector<std::string> tree,
                              const std::vector<std::string>& more) {
  tree.insert(tree.end(), more.begin(), more.end());
  std::sort(tree.begin(), tree.end());
  return tree;
}

TEST(StartupRunsTest, WithoutParameterFileEveryDefaultApplies) {
  // Without a parameter file the run waits for a key at the end. With no input to be had, the wait
  // must end by itself and the status must still be 0.
  for (Input input : {Input::Empty, Input::Closed}) {
    TempFolder folder;
    RunOptions options;
    options.input = input;
    const RunOutput run = run_fvsort(folder.path(), {}, options);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, console_bytes(kClosingLines));
    EXPECT_EQ(list_tree(folder.path()), kDefaultTree);
  }
}

TEST(StartupRunsTest, EveryKeywordOfAFullParameterFileTakesEffect) {
  TempFolder folder;
  // The values mix folders with and without a closing separator, and small letters in a keyword
  // and a switch. All eight folders are given, so a default folder in the tree would mean that a
  // line had been missed.
  write_bytes(
      folder / "Param.txt",
      "# Every keyword once, in another order than the reader tries them.\r\n"
      "showinfo = no\r\n"
      "Change_ISO-8859-15_to_ISO-8859-1 = YES\r\n"
      "SourceFolder = In box\r\n"
      "SourceArchiveFolder = In box/Done/\r\n"
      "SourceFiles = *.xml\r\n"
      "SourceFiles = *.txt\r\n"
      "FinvoiceFolder = Out/\r\n"
      "FinvoiceArchiveFolder = Out/Old\r\n"
      "FinvoiceackFolder = Ack\r\n"
      "FinvoiceackArchiveFolder = Ack/Old\r\n"
      "FinvoiceReceiverInfoFolder = Rec\r\n"
      "FinvoiceReceiverInfoArchiveFolder = Rec/Old\r\n"
      "FinvoiceFileName = InvoiceDetails/InvoiceNumber\r\n"
      "FinvoiceReceiverInfoFileName = BuyerPartyDetails/BuyerOrganisationName\r\n");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, console_bytes(kClosingLines));
  // Nothing was reported, so no log was written.
  EXPECT_EQ(
      list_tree(folder.path()),
      (std::vector<std::string>{"Ack/", "Ack/Old/", "In box/", "In box/Done/", "Out/",
                                "Out/Old/", "Param.txt", "Rec/", "Rec/Old/"}));
}

TEST(StartupRunsTest, StaleLogIsDeleted) {
  TempFolder folder;
  fs::create_directory(folder / "Out");
  // The old log has to vanish altogether: the run reports nothing, so no new one replaces it.
  write_bytes(folder / "Out/Log.txt", "Handling old\r\n");
  write_bytes(folder / "Param.txt",
              "FinvoiceFolder=Out\nFinvoiceArchiveFolder=Out/Old\nShowInfo=NO\n");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, console_bytes(kClosingLines));
  std::vector<std::string> tree = kDefaultTree;
  // Out and Out/Old replace these two defaults. Both must be present in kDefaultTree exactly as
  // written, because erasing at the end iterator is undefined.
  tree.erase(std::find(tree.begin(), tree.end(), "Invoices/"));
  tree.erase(std::find(tree.begin(), tree.end(), "Invoices/Archive/"));
  EXPECT_EQ(list_tree(folder.path()), with(tree, {"Out/", "Out/Old/", "Param.txt"}));
}

TEST(StartupRunsTest, MessageAfterFinvoiceFolderReachesTheLog) {
  TempFolder folder;
  // The folder has to exist before the run. The failure comes while the source folder is being
  // created, ahead of the invoice folder, and the log can only be written into a folder that is
  // there.
  fs::create_directory(folder / "Out");
  write_bytes(folder / "Out/Log.txt", "an earlier run\r\nwith two lines\r\n");
  // The missing parent gives three lines; the path holds an a with diaeresis
  // in ISO-8859-1, which reaches the console and the log as it is.
  write_bytes(folder / "Param.txt",
              "ShowInfo=NO\nFinvoiceFolder=Out\nSourceFolder=Saapuneet\xE4/Uudet\n");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 4);
  // The console shows the letter as the console code page has it on Windows
  // and unchanged on POSIX; the log has it in ISO-8859-1 on both.
  EXPECT_EQ(
      run.output,
      console_bytes(by_platform("No such file or directory\n   Creation of folder not "
                                "succeeded\n   Saapuneet\xE4/Uudet\n",
                                "No such file or directory\n   Creation of folder not "
                                "succeeded\n   Saapuneet\x84/Uudet\n") +
                    kClosingLines));
  // Only the three lines of this run are left, so the earlier log is replaced and not appended to.
  EXPECT_EQ(read_bytes(folder / "Out/Log.txt"),
            "No such file or directory\r\n   Creation of folder not succeeded\r\n"
            "   Saapuneet\xE4/Uudet\r\n");
  EXPECT_EQ(list_tree(folder.path()),
            (std::vector<std::string>{"Out/", "Out/Log.txt", "Param.txt"}));
}

TEST(StartupRunsTest, MessageBeforeTheLogFolderExistsReachesOnlyTheConsole) {
  TempFolder folder;
  // The second ShowInfo line is refused while parameters are still being read. Out has not been
  // created by then, so the message has no log to go to, and neither Out nor Log.txt may appear.
  write_bytes(folder / "Param.txt", "FinvoiceFolder=Out\nShowInfo=NO\nShowInfo=NO\n");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.output, console_bytes("Too many parameters: ShowInfo\n" + kClosingLines));
  EXPECT_EQ(list_tree(folder.path()), std::vector<std::string>{"Param.txt"});
}

TEST(StartupRunsTest, ArgumentsNameTheParameterFile) {
  const std::string long_folder(200, 'd');
  // 200 characters of folder, a separator and 59 of file name make 260, the longest name accepted;
  // 261 is refused.
  const std::string name260 = long_folder + "/" + std::string(59, 'p');
  // Plain words are joined by one space, and an empty one adds no second space. Where a quote ends
  // one word and another starts the next, the expected name has neither the quotes nor the space.
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {"word and file name", {"my", "params.txt"}, "my params.txt"},
      {"quotes dropped", {"my\"", "\"params.txt"}, "myparams.txt"},
      {"empty argument adds nothing", {"a", "", "b"}, "a b"},
      {"260 characters", {name260}, name260},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    fs::create_directory(folder / long_folder);
    // The file shows that it was read by moving the invoice archive to Read. Had the run missed
    // it, the defaults would have applied and Invoices/Archive would exist instead.
    write_bytes(folder / c.file, "ShowInfo=NO\nFinvoiceArchiveFolder=Read\n");
    const RunOutput run = run_fvsort(folder.path(), c.args);
    EXPECT_EQ(run.exit_status, 0) << c.name;
    EXPECT_EQ(run.output, console_bytes(kClosingLines)) << c.name;
    EXPECT_TRUE(fs::is_directory(folder / "Read")) << c.name;
    EXPECT_FALSE(fs::exists(folder / "Invoices/Archive")) << c.name;
  }
}

TEST(StartupRunsTest, HelpAndVersionTouchNoFile) {
  const struct {
    std::string name;
    std::string word;
    bool help;  // else the version
  } cases[] = {
      {"long version", "--version", false},
      {"short version", "-V", false},
      {"long help", "--help", true},
      {"short help", "-h", true},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    // An empty folder value makes a normal start-up fail, so status 0 also shows that the
    // parameter file was not read.
    write_bytes(folder / "Param.txt", "FinvoiceFolder=\n");
    const RunOutput run = run_fvsort(folder.path(), {c.word});
    EXPECT_EQ(run.exit_status, 0) << c.name;
    if (c.help) {
      // Searching backwards from position 0 can match only at the very start, so this tests the
      // prefix. FVSORT_VERSION has to be a string literal to be joined with its neighbours.
      EXPECT_EQ(run.output.rfind("fvsort " FVSORT_VERSION " - sorts Finvoice", 0), 0u)
          << c.name;
      for (const char* part : {"Param.txt", "SourceFiles", "ShowInfo", "Exit status",
                               "--check", "-h", "-V"}) {
        EXPECT_NE(run.output.find(part), std::string::npos) << c.name << ": " << part;
      }
    } else {
      EXPECT_EQ(run.output, console_bytes(std::string("fvsort ") + FVSORT_VERSION + "\n"))
          << c.name;
    }
    EXPECT_EQ(list_tree(folder.path()), std::vector<std::string>{"Param.txt"}) << c.name;
  }
}

TEST(StartupRunsTest, KeyWaitUnlessShowInfoIsNo) {
  const struct {
    std::string name;
    std::string parameters;  // empty: no parameter file
    std::vector<std::string> args;
    int exit_status;
    long keys_read;
  } cases[] = {
      {"no parameter file", "", {}, 0, 1},
      {"ShowInfo YES", "ShowInfo=yes\n", {}, 0, 1},
      {"ShowInfo NO", "ShowInfo=No\n", {}, 0, 0},
      {"ShowInfo NO, then a failure", "ShowInfo=NOT\nSourceFolder=\n", {}, 3, 0},
      {"failure before ShowInfo is read", "SourceFolder=\nShowInfo=NO\n", {}, 3, 1},
      {"parameter file name too long", "ShowInfo=NO\n", {std::string(261, 'n')}, 1, 1},
      {"help", "", {"--help"}, 0, 0},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    if (!c.parameters.empty()) write_bytes(folder / "Param.txt", c.parameters);
    RunOptions options;
    options.input = Input::Text;
    // Two line feeds are offered though one ends the wait, so a run that read on would show 2
    // instead of 1.
    options.text = "\n\n";
    const RunOutput run = run_fvsort(folder.path(), c.args, options);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    EXPECT_EQ(run.input_read, c.keys_read) << c.name;
  }
}

}  // namespace
}  // namespace fvsort::test
