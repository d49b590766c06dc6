// Tests of the run sequence: the parameter file name, the pattern check, the
// order of the phases and the closing steps.
#include "run/program_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "parameters/parameter_file.h"
#include "parameters/settings_checks.h"
#include "platform/platform_faulty.h"
#include "report/report.h"
#include "support/job_texts.h"
#include "support/platform_choice.h"
#include "support/program_fixture.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

namespace fs = std::filesystem;

// Checks the steps before any source is handled, and the closing ones. Two tables call
// join_parameter_file_name and check_source_patterns directly; the other tests run the whole
// program through the fixture's run(). Order is proved by giving a run more than one fault, or by
// failing one step, and then looking at which message appears and which files exist. A run that
// stops early still prints the closing lines, while help and version do not.
const char kTooLong[] = "Name of parameter file too long.\n";

class ProgramRunTest : public test::ProgramFolderTest {};

// Arguments are joined with one blank, quotes are dropped, and an argument that begins with a
// quote is joined without the blank. An empty argument after the first adds nothing, and if no
// characters are left the name is Param.txt. The name holds at most 260 characters. A first
// argument that is too long is cut to 260, but a later one that does not fit is left out whole,
// together with its blank: 259 + 1 + 1 = 261. Each argument that does not fit prints its own line.
TEST_F(ProgramRunTest, ArgumentsAreJoinedIntoTheParameterFileName) {
  const std::string n260(260, 'n'), n261(261, 'n'), n259(259, 'n'), n258(258, 'n');
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string joined;
    int result;
    std::string console;
  } cases[] = {
      {"none", {}, "Param.txt", 0, ""},
      {"one", {"my.txt"}, "my.txt", 0, ""},
      {"word and file name", {"my", "params.txt"}, "my params.txt", 0, ""},
      {"empty middle argument", {"a", "", "b"}, "a b", 0, ""},
      {"quote between letters", {"a\"b"}, "ab", 0, ""},
      {"only quotes", {"\"\"", "\""}, "Param.txt", 0, ""},
      {"argument beginning with a quote", {"a", "\"b c\""}, "ab c", 0, ""},
      {"first argument empty", {"", "b"}, " b", 0, ""},
      {"260 characters", {n260}, n260, 0, ""},
      {"261 characters", {n261}, n260, 1, kTooLong},
      {"261 and two more",
       {n261, "x", "y"},
       n260,
       1,
       std::string(kTooLong) + kTooLong + kTooLong},
      {"258 and a blank fill 260", {n258, "x"}, n258 + " x", 0, ""},
      {"the blank that does not fit", {n259, "x"}, n259, 1, kTooLong},
      {"a later argument fits again", {n259, "xy", "\"c"}, n259 + "c", 1, kTooLong},
      {"quotes do not count", {n259 + "\"\"\"x"}, n259 + "x", 0, ""},
  };
  for (const auto& c : cases) {
    console_.clear();
    std::vector<const char*> argv = {"fvsort"};
    for (const std::string& arg : c.args) argv.push_back(arg.c_str());
    // Left unset on purpose of the check: the function has to fill the buffer in each case,
    // including when there are no arguments.
    char name[kTextCapacity];
    EXPECT_EQ(join_parameter_file_name(static_cast<int>(argv.size()), argv.data(), name),
              c.result)
        << c.name;
    EXPECT_EQ(std::string(name), c.joined) << c.name;
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

// Folder length and pattern length together may reach 259: 3 + 256 passes, while 3 + 257 and 10 +
// 250 are refused. A pattern with either kind of slash is refused whatever its length, on each
// platform. The faulty line names the parameter, not the pattern.
TEST_F(ProgramRunTest, PatternsAreCheckedFirstToLast) {
  const std::string faulty = "Parameter is faulty or missing: SourceFiles\n";
  const struct {
    std::string name;
    int folder_length;
    std::vector<std::string> patterns;
    int result;
    std::string console;
  } cases[] = {
      {"259 in all", 3, {std::string(256, 'p')}, 0, ""},
      {"260 in all", 3, {std::string(257, 'p')}, 3, faulty},
      {"second pattern too long", 10, {"*.xml", std::string(250, 'p')}, 3, faulty},
      {"folder part with slash", 3, {"*.xml", "sub/*.xml"}, 3, faulty},
      {"folder part with backslash", 3, {"sub\\*.xml"}, 3, faulty},
      {"parent folder", 3, {"../*"}, 3, faulty},
      {"five good ones", 3, {"a", "b*", "?c", "*.*", "d.*"}, 0, ""},
  };
  for (const auto& c : cases) {
    console_.clear();
    // A new object for each case, because the patterns are appended at SourceFileCount and copy()
    // writes no terminating null.
    RunParameters parameters;
    parameters.SourceFolder.length = c.folder_length;
    for (const std::string& pattern : c.patterns) {
      pattern.copy(parameters.SourceFiles[parameters.SourceFileCount++], pattern.size());
    }
    EXPECT_EQ(check_source_patterns(parameters), c.result) << c.name;
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

// Each round lets one folder fail and expects those before it to exist and the rest not to. With
// failing = 3, the invoice archive, the source folder, its archive and Invoices are there, and the
// other five are not.
TEST_F(ProgramRunTest, FoldersAreEnsuredInTheirOrderUntilOneFails) {
  // The default folders, archives behind the platform's separator.
  const std::vector<std::string> folders = {
      "Incoming material", test::native_separators("Incoming material/Archive"),
      "Invoices",          test::native_separators("Invoices/Archive"),
      "Feedback",          test::native_separators("Feedback/Archive"),
      "Receiver messages", test::native_separators("Receiver messages/Archive"),
  };
  for (std::size_t failing = 0; failing < folders.size(); ++failing) {
    // Removing the four main folders takes their archives along, so each round starts with none of
    // the eight.
    for (const char* folder :
         {"Incoming material", "Invoices", "Feedback", "Receiver messages"}) {
      fs::remove_all(folder);
    }
    test::write_bytes("Param.txt", "ShowInfo=NO\n");
    reset_faults();
    capture_console(&console_);
    console_.clear();
    // The mkdir of exactly this folder fails (a later one only shares its
    // beginning when it lies inside it, and then it is never reached).
    add_fault({FaultCall::Mkdir, folders[failing], EACCES, 0, 1});
    EXPECT_EQ(run(), kFolderFailed) << folders[failing];
    EXPECT_EQ(console_, "Permission denied\n   Creation of folder not succeeded\n   " +
                            folders[failing] + "\n" + test::kClosingLines)
        << folders[failing];
    for (std::size_t i = 0; i < folders.size(); ++i) {
      EXPECT_EQ(fs::is_directory(folders[i]), i < failing)
          << folders[i] << " when " << folders[failing] << " fails";
    }
  }
}

// The file holds two faults, a pattern that is too long and a faulty template, and only the
// pattern is reported. The length is the refused case of 260 from the table above, once the
// folder's separator is counted: 2 + 1 + 257.
TEST_F(ProgramRunTest, PatternCheckComesBeforeTemplatesAndFolders) {
  test::write_bytes("Param.txt", "ShowInfo=NO\nSourceFolder=ab\nSourceFiles=" +
                                     std::string(257, 'p') + "\nFinvoiceFileName=A B\n");
  EXPECT_EQ(run(), kParameterFaulty);
  EXPECT_EQ(console_, std::string("Parameter is faulty or missing: SourceFiles\n") +
                          test::kClosingLines);
  // Neither a folder nor a log has been created by the time the run stops.
  EXPECT_EQ(test::list_names("."), std::vector<std::string>{"Param.txt"});
}

// In the first case both templates are faulty but only the invoice one is named, so the check ends
// at the first fault. In the second only the receiver template is faulty, which shows that it is
// checked too.
TEST_F(ProgramRunTest, FaultyTemplateStopsBeforeAnyFolder) {
  const struct {
    std::string content;
    std::string console;
  } cases[] = {
      {"FinvoiceFileName=A B\nFinvoiceReceiverInfoFileName=C D\n",
       "Parameter is faulty or missing: FinvoiceFileName\n"},
      {"FinvoiceReceiverInfoFileName=A+" + std::string(101, 'x') + "\n",
       "Parameter is faulty or missing: FinvoiceReceiverInfoFileName\n"},
  };
  for (const auto& c : cases) {
    console_.clear();
    test::write_bytes("Param.txt", "ShowInfo=NO\n" + c.content);
    EXPECT_EQ(run(), kParameterFaulty);
    EXPECT_EQ(console_, c.console + test::kClosingLines);
    EXPECT_EQ(test::list_names("."), std::vector<std::string>{"Param.txt"});
  }
}

TEST_F(ProgramRunTest, StaleLogIsDeletedAndTheClosingLineNeverLogged) {
  fs::create_directory("Out");
  test::write_bytes("Out/Log.txt", "an earlier run\r\n");
  test::write_bytes("Param.txt",
                    "ShowInfo=NO\nFinvoiceFolder=Out\nFinvoiceArchiveFolder=Out/Old\n");
  EXPECT_EQ(run(), kSuccess);
  EXPECT_EQ(console_, test::kClosingLines);
  // The old log is gone and no new one has taken its place, since this run had nothing to log but
  // the closing lines, which go to the console only.
  EXPECT_FALSE(test::exists("Out/Log.txt"));

  console_.clear();
  // Out now serves as both source and invoice folder. The run fails, yet its message still reaches
  // the log in Out, with CR LF and without the closing lines.
  test::write_bytes("Param.txt", "ShowInfo=NO\nFinvoiceFolder=Out\nSourceFolder=Out\n");
  EXPECT_EQ(run(), kParameterFaulty);
  EXPECT_EQ(console_, std::string("Same folder not allowed in two parameters: "
                                  "SourceFolder\n") +
                          test::kClosingLines);
  EXPECT_EQ(test::read_bytes("Out/Log.txt"),
            "Same folder not allowed in two parameters: SourceFolder\r\n");
}

TEST_F(ProgramRunTest, HelpAndVersionTouchNoFile) {
  test::write_bytes("Param.txt", "SourceFolder=\n");
  EXPECT_EQ(run({"--version"}), kSuccess);
  EXPECT_EQ(console_, std::string("fvsort ") + FVSORT_VERSION + "\n");
  console_.clear();
  EXPECT_EQ(run({"--help"}), kSuccess);
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // text begins.
  EXPECT_EQ(console_.rfind("fvsort ", 0), 0u);
  EXPECT_NE(console_.find("Usage: fvsort [--report FILE] [--] [parameter file name]"),
            std::string::npos);
  EXPECT_NE(console_.find("Change_ISO-8859-15_to_ISO-8859-1"), std::string::npos);
  EXPECT_EQ(console_.find("Invoice handling ended"), std::string::npos);
  // Neither option has created a folder or a log beside the parameter file.
  EXPECT_EQ(test::list_names("."), std::vector<std::string>{"Param.txt"});
}

}  // namespace
}  // namespace fvsort
