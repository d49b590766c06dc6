// End-to-end runs of the start-up that fail: each faulty parameter, each
// folder clash, folders that cannot be had, faulty templates and patterns,
// and a parameter file name that is too long.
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

// Describes one start-up that has to fail, or in one case just succeed, as a row of data: what
// lies in the folder first, and what exit status, console text and folder content the run must
// leave. run_case turns a row into a fresh temporary folder, one run of fvsort and three
// comparisons, and the tests group the rows by the stage at which the start-up stops. The tree
// tells how far the program came: faulty parameters, clashes, templates and patterns leave only
// Param.txt, while a folder that cannot be created leaves the ones made before it.
struct FailureCase {
  std::string name;
  std::string parameters;           // the content of Param.txt
  std::vector<std::string> before;  // entries made first; a '/' at the end makes a folder
  int exit_status;
  std::string output;             // without the closing line
  std::vector<std::string> tree;  // everything in the folder afterwards
};

void run_case(const FailureCase& c, const std::vector<std::string>& args = {}) {
  TempFolder folder;
  // Empty parameters mean that there is no Param.txt at all, not an empty one.
  if (!c.parameters.empty()) write_bytes(folder / "Param.txt", c.parameters);
  // Entries are made in the given order and create_directory makes one level only, so a folder
  // must be listed before what lies in it, as "Invoices/" before "Invoices/Archive". An entry must
  // not be empty, because back() needs a character.
  for (const std::string& entry : c.before) {
    if (entry.back() == '/') {
      fs::create_directory(folder / entry);
    } else {
      write_bytes(folder / entry, "");
    }
  }
  const RunOutput run = run_fvsort(folder.path(), args);
  EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
  EXPECT_EQ(run.output, console_bytes(c.output + kClosingLines)) << c.name;
  // Sorting a copy lets a case list its entries in any order. The order is by byte, so capitals
  // come before small letters: a folder named with 239 times a, listed first in its case, moves
  // behind "Receiver messages/Archive/".
  std::vector<std::string> tree = c.tree;
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(list_tree(folder.path()), tree) << c.name;
}

// As an expected tree this says that the run stopped before it created any folder.
const std::vector<std::string> kOnlyParameters = {"Param.txt"};

TEST(StartupFailuresTest, FaultyParameterLinesStopTheRun) {
  // The three lengths lie around the limit of 240 characters, separator included. 239 plus a
  // separator makes 240 and passes, 240 without one needs a 241st character and fails, and 241 is
  // too long as it stands.
  const std::string a239(239, 'a'), a240(240, 'a'), a241(241, 'a');
  // Keywords match whatever their case, so finvoiceackfolder repeats FinvoiceackFolder, and the
  // message uses the latter spelling. SourceFiles is the keyword that may be repeated, and its
  // sixth line is the one refused.
  const FailureCase cases[] = {
      {"faulty value",
       "ShowInfo=NO\nSourceFiles =  \n",
       {},
       3,
       "Parameter is faulty or missing: SourceFiles\n",
       kOnlyParameters},
      {"repeated keyword",
       "ShowInfo=NO\nFinvoiceackFolder=A\nfinvoiceackfolder=B\n",
       {},
       3,
       "Too many parameters: FinvoiceackFolder\n",
       kOnlyParameters},
      {"sixth SourceFiles",
       "ShowInfo=NO\nSourceFiles=1\nSourceFiles=2\nSourceFiles=3\nSourceFiles=4\n"
       "SourceFiles=5\nSourceFiles=6\n",
       {},
       3,
       "Too many parameters: SourceFiles\n",
       kOnlyParameters},
      {"bad switch",
       "ShowInfo=NO\nChange_ISO-8859-15_to_ISO-8859-1 = JA\n",
       {},
       3,
       "Parameter is faulty or missing: Change_ISO-8859-15_to_ISO-8859-1\n",
       kOnlyParameters},
      {"folder of 241 characters",
       "ShowInfo=NO\nSourceArchiveFolder=" + a241 + "\n",
       {},
       3,
       "Parameter is faulty or missing: SourceArchiveFolder\n",
       kOnlyParameters},
      {"output folder of 240 characters without separator",
       "ShowInfo=NO\nFinvoiceFolder=" + a240 + "\n",
       {},
       3,
       "Parameter is faulty or missing: FinvoiceFolder\n",
       kOnlyParameters},
      {"folder of 240 characters without separator, checked later",
       "ShowInfo=NO\nFinvoiceArchiveFolder=" + a240 + "\n",
       {},
       3,
       "Parameter is faulty or missing: FinvoiceArchiveFolder\n",
       kOnlyParameters},
      // A Windows path: faulty on POSIX; on Windows the usual form, here of a
      // folder whose parent is missing.
      {"folder written with backslashes",
       "ShowInfo=NO\nSourceFolder=Mail\\In\n",
       {},
       by_platform(3, 4),
       by_platform("Parameter is faulty or missing: SourceFolder\n",
                   "No such file or directory\n   Creation of folder not succeeded\n"
                   "   Mail\\In\n"),
       kOnlyParameters},
  };
  // These cases have to run before the check for Windows below, because GTEST_SKIP returns from
  // the test.
  for (const FailureCase& c : cases) run_case(c);

  // A folder of 240 characters, its separator included, is created.
  if (windows_build()) {
    // Its path in the temporary folder passes 260 characters, and Wine lists
    // no folder that lies so deep, not even with the "\\?\" prefix.
    GTEST_SKIP() << "Wine cannot list a folder whose path passes 260 characters";
  }
  // The given folder takes the place of Invoices/Archive, which is why that one is missing from
  // the tree. The empty output means that nothing precedes the closing lines.
  run_case({"folder of 240 characters",
            "ShowInfo=NO\nFinvoiceArchiveFolder=" + a239 + "/\n",
            {},
            0,
            "",
            {a239 + "/", "Feedback/", "Feedback/Archive/", "Incoming material/",
             "Incoming material/Archive/", "Invoices/", "Param.txt", "Receiver messages/",
             "Receiver messages/Archive/"}});
}

TEST(StartupFailuresTest, ClashingFoldersStopTheRun) {
  // Names are compared without regard to case, so x/ equals X/ and feedback equals the default
  // Feedback. Which parameter is blamed depends on how the folders are written: x twice blames
  // SourceArchiveFolder, while the same pair with separators blames SourceFolder.
  const FailureCase cases[] = {
      {"same text without separators",
       "ShowInfo=NO\nSourceFolder=x\nSourceArchiveFolder=x\n",
       {},
       3,
       "Same folder not allowed in two parameters: SourceArchiveFolder\n",
       kOnlyParameters},
      {"same text with separators",
       "ShowInfo=NO\nSourceFolder=x/\nSourceArchiveFolder=X/\n",
       {},
       3,
       "Same folder not allowed in two parameters: SourceFolder\n",
       kOnlyParameters},
      {"output folder normalised while read",
       "ShowInfo=NO\nSourceFolder=x\nFinvoiceFolder=x\n",
       {},
       3,
       "Same folder not allowed in two parameters: SourceFolder\n",
       kOnlyParameters},
      {"a given folder equal to a default",
       "ShowInfo=NO\nFinvoiceReceiverInfoArchiveFolder=feedback\n",
       {},
       3,
       "Same folder not allowed in two parameters: FinvoiceReceiverInfoArchiveFolder\n",
       kOnlyParameters},
  };
  for (const FailureCase& c : cases) run_case(c);
}

TEST(StartupFailuresTest, FoldersThatCannotBeHadStopTheRun) {
  // Folders are created in a fixed order: the source folder, its archive, the invoice folder, its
  // archive. Those already made stay after a failure, so each tree shows the ones ahead of the
  // failing folder. Only the last level is created, so Nowhere/Archive fails for want of Nowhere.
  // A folder that exists beforehand, like Invoices/ in the last case, is accepted.
  const FailureCase cases[] = {
      {"missing parent folder",
       "ShowInfo=NO\nSourceArchiveFolder=Nowhere/Archive\n",
       {},
       4,
       "No such file or directory\n   Creation of folder not succeeded\n"
       "   Nowhere/Archive\n",
       {"Incoming material/", "Param.txt"}},
      {"plain file in place of a folder",
       "ShowInfo=NO\n",
       {"Invoices"},
       4,
       "Folder name already used by a file.\n   Creation of folder not succeeded\n"
       "   Invoices\n",
       {"Incoming material/", "Incoming material/Archive/", "Invoices", "Param.txt"}},
      {"the fourth folder fails",
       "ShowInfo=NO\n",
       {"Invoices/", "Invoices/Archive"},
       4,
       // The default archive folder, behind the platform's separator.
       native_separators("Folder name already used by a file.\n"
                         "   Creation of folder not succeeded\n   Invoices/Archive\n"),
       {"Incoming material/", "Incoming material/Archive/", "Invoices/",
        "Invoices/Archive", "Param.txt"}},
  };
  for (const FailureCase& c : cases) run_case(c);
}

TEST(StartupFailuresTest, FaultyTemplatesAndPatternsStopTheRun) {
  // The long pattern is measured together with its folder: 2 characters of ab, a separator and 257
  // of the pattern make 260, which is refused. In the last case the first pattern is good, so the
  // message comes from the second one. All of this is checked before the first folder is created.
  const FailureCase cases[] = {
      {"faulty invoice template",
       "ShowInfo=NO\nFinvoiceFileName=SellerPartyDetails/ + InvoiceDetails\n"
       "FinvoiceReceiverInfoFileName=A B\n",
       {},
       3,
       "Parameter is faulty or missing: FinvoiceFileName\n",
       kOnlyParameters},
      {"receiver template of twelve paths",
       "ShowInfo=NO\nFinvoiceReceiverInfoFileName=a+b+c+d+e+f+g+h+i+j+k+l\n",
       {},
       3,
       "Parameter is faulty or missing: FinvoiceReceiverInfoFileName\n",
       kOnlyParameters},
      {"pattern too long for its folder",
       "ShowInfo=NO\nSourceFolder=ab\nSourceFiles=" + std::string(257, 'p') + "\n",
       {},
       3,
       "Parameter is faulty or missing: SourceFiles\n",
       kOnlyParameters},
      {"pattern with a folder part",
       "ShowInfo=NO\nSourceFiles=*.xml\nSourceFiles=../*\n",
       {},
       3,
       "Parameter is faulty or missing: SourceFiles\n",
       kOnlyParameters},
  };
  for (const FailureCase& c : cases) run_case(c);
}

TEST(StartupFailuresTest, TooLongParameterFileNameStopsTheRun) {
  // A name of 261 characters is one over the limit. The run ends before any default folder is
  // created, so the expected trees are empty.
  const std::string too_long = "Name of parameter file too long.\n";
  // The key wait happens (ShowInfo was never read) and ends with the input.
  run_case({"one word too long", "", {}, 1, too_long, {}}, {std::string(261, 'n')});
  // The message comes once per word as the name grows, since it stays too long after each
  // addition: 261, then 263 with a space and x, then 265.
  run_case({"and two more words", "", {}, 1, too_long + too_long + too_long, {}},
           {std::string(261, 'n'), "x", "y"});
}

}  // namespace
}  // namespace fvsort::test
