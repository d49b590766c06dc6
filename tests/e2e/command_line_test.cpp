// End-to-end runs of the command line: the options before the parameter
// file words, usage errors that touch nothing, a named parameter file that
// cannot be opened, and the warnings a run writes on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/job_texts.h"
#include "support/platform_choice.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Runs fvsort with different command lines and parameter files and looks at exit status, standard
// output and standard error separately. Two tables drive most of it: CommandCase pairs a command
// line with its effect on a prepared job folder, and WarningCase pairs a parameter file with the
// warnings it must cause. For each entry GoogleTest runs the TEST_P body anew in a fresh temporary
// folder, so no case sees files left by another. Cases that need a different set-up are plain
// tests after the table they belong to.
const std::string kInvoice =
    "<?xml version=\"1.0\"?>\n<Finvoice><InvoiceDetails><InvoiceDate>20240101"
    "</InvoiceDate></InvoiceDetails></Finvoice>\n";

// What a command line must lead to in a job's folder that holds a parameter
// file and a delivery waiting to be sorted.
struct CommandCase {
  // The same text appears in failure messages through PrintTo() and is the source for
  // BehaviourName(), so it should differ from case to case: GoogleTest refuses two tests of one
  // suite with the same name.
  const char* behaviour;
  std::vector<std::string> args;
  int exit_status;
  std::string error;   // a text standard error holds; "" for none at all
  std::string output;  // standard output's lines exactly; "*" for any
  bool touches_tree;   // a run that handles the delivery
};

// GoogleTest finds this function through the type's namespace and uses it to show a case. Without
// it, a failure would print the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.behaviour; }

// The class adds nothing of its own but fixes the suite's name. Plain TEST cases go under
// CommandLineTest, because GoogleTest does not let tests with different fixtures share one suite
// name.
class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, GivesItsStatusAndLinesAndTouchesOnlyWhatARunTouches) {
  const CommandCase& c = GetParam();
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\nSourceFiles=*.xml\n");
  // The name begins with a dash and would be refused as an unknown option; only the case with "--"
  // in front can reach this file.
  write_bytes(folder / "-dash.txt", "ShowInfo=NO\nSourceFiles=*.xml\n");
  fs::create_directories(folder / "Incoming material");
  // This file holds a proper invoice and is kept out only by the pattern *.xml. The default
  // pattern *.* would take it, so finding it in its place after a run proves that the parameter
  // file was read.
  write_bytes(folder / "Incoming material/new_delivery.txt", kInvoice);
  write_bytes(folder / "Incoming material/inv.xml", kInvoice);
  const auto before = tree_contents(folder.path());
  const RunOutput run = run_fvsort(folder.path(), c.args);
  EXPECT_EQ(run.exit_status, c.exit_status);
  // An empty text is a demand, not a gap: standard error must then stay empty. Otherwise part of
  // the message is enough.
  if (c.error.empty()) {
    EXPECT_EQ(run.error, "");
  } else {
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
  }
  if (c.output != "*") {
    EXPECT_EQ(run.output, console_bytes(c.output));
  }
  const auto after = tree_contents(folder.path());
  // For a run, the missing inv.xml shows that the delivery was handled. For the other cases the
  // whole tree must be equal, so --check together with --report r.json must not leave an r.json
  // either.
  if (c.touches_tree) {
    EXPECT_FALSE(fs::exists(folder / "Incoming material/inv.xml"));
    EXPECT_TRUE(fs::exists(folder / "Incoming material/new_delivery.txt"));
  } else {
    EXPECT_EQ(after, before);
  }
}

// It starts with the quotation mark that closes the option's name, so a case can put the option in
// front: "--chek and this text make one message. Cases that use it alone do not test which option
// is named.
const char kUnknown[] = "\" is no option of fvsort.";

// Options count only before the first file word: "Param.txt --check" is looked for as one file
// name and ends with 3. Letter case matters, as -V prints the version while -v is a usage error
// with status 2. In by_platform() the second value is the one for Windows, where "/?" is refused
// as an option; elsewhere it is a path like any other.
INSTANTIATE_TEST_SUITE_P(
    E2e, CommandLine,
    ::testing::Values(
        CommandCase{"misspelt option is a usage error",
                    {"--chek"},
                    2,
                    "fvsort: \"--chek" + std::string(kUnknown),
                    "",
                    false},
        CommandCase{
            "short unknown option is a usage error", {"-c"}, 2, kUnknown, "", false},
        CommandCase{
            "option in capitals is a usage error", {"--Help"}, 2, kUnknown, "", false},
        CommandCase{
            "short help in capitals is a usage error", {"-H"}, 2, kUnknown, "", false},
        CommandCase{"short version in small letters is a usage error",
                    {"-v"},
                    2,
                    kUnknown,
                    "",
                    false},
        CommandCase{"unknown option after check is a usage error",
                    {"--check", "-x"},
                    2,
                    kUnknown,
                    "",
                    false},
        CommandCase{"unknown option after report is a usage error",
                    {"--report", "r.json", "--dry-run"},
                    2,
                    kUnknown,
                    "",
                    false},
        CommandCase{"report without a file name is a usage error",
                    {"--report"},
                    2,
                    "\"--report\" needs a file name after it.",
                    "",
                    false},
        CommandCase{"usage error says that nothing was done",
                    {"-q"},
                    2,
                    "Nothing was read, created or written.",
                    "",
                    false},
        CommandCase{"named missing parameter file stops the run with 3",
                    {"nothere.txt"},
                    3,
                    "",
                    "Parameter file cannot be opened: nothere.txt\n" + kClosingLines,
                    false},
        CommandCase{
            "check after the file words is part of the name",
            {"Param.txt", "--check"},
            3,
            "",
            "Parameter file cannot be opened: Param.txt --check\n" + kClosingLines,
            false},
        CommandCase{
            "named folder as parameter file stops the run with 3",
            {"Incoming material"},
            3,
            "",
            "Parameter file cannot be opened: Incoming material\n" + kClosingLines,
            false},
        CommandCase{
            "slash question mark",
            {"/?"},
            by_platform(3, 2),
            by_platform(std::string(), std::string("\"/?") + kUnknown),
            by_platform("Parameter file cannot be opened: /?\n" + kClosingLines, ""),
            false},
        CommandCase{
            "slash h",
            {"/h"},
            by_platform(3, 2),
            by_platform(std::string(), std::string("\"/h") + kUnknown),
            by_platform("Parameter file cannot be opened: /h\n" + kClosingLines, ""),
            false},
        CommandCase{"help with a word after it prints the help",
                    {"--help", "x"},
                    0,
                    "",
                    "*",
                    false},
        CommandCase{"version after check prints the version",
                    {"--check", "-V"},
                    0,
                    "",
                    "fvsort " FVSORT_VERSION "\n",
                    false},
        CommandCase{
            "check before report", {"--check", "--report", "r.json"}, 0, "", "*", false},
        CommandCase{
            "check after report", {"--report", "r.json", "--check"}, 0, "", "*", false},
        CommandCase{"check with the equals form of report",
                    {"--report=r.json", "--check", "Param.txt"},
                    0,
                    "",
                    "*",
                    false},
        CommandCase{
            "double dash ends the options", {"--", "-dash.txt"}, 0, "", "*", true},
        CommandCase{"no words runs with Param.txt", {}, 0, "", "*", true}),
    BehaviourName());

TEST(CommandLineTest, HelpListsTheOptionsAndTheStatuses) {
  TempFolder folder;
  const RunOutput run = run_fvsort(folder.path(), {"-h"});
  EXPECT_EQ(run.exit_status, 0);
  for (const char* text : {"--check", "--report FILE", "2 usage error",
                           "10 lines ignored", "Change_ISO-8859-15_to_ISO-8859-1"}) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text;
  }
  // The folder had no parameter file to begin with, so this also shows that asking for help
  // creates none of the default folders.
  EXPECT_TRUE(list_tree(folder.path()).empty());
}

// Lines that a run ignores although they look like settings: each gives
// one warning on standard error, while the console and the log keep the
// run's own lines.
struct WarningCase {
  const char* behaviour;
  std::string parameters;  // "" for no parameter file at all
  // Texts without the leading "fvsort: warning: ", in the order of the lines they concern. An
  // empty list means that standard error must be empty.
  std::vector<std::string> warnings;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.behaviour; }

class RunWarnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(RunWarnings, GoToStandardErrorOneLineEach) {
  const WarningCase& c = GetParam();
  TempFolder folder;
  if (!c.parameters.empty()) write_bytes(folder / "Param.txt", c.parameters);
  const RunOutput run = run_fvsort(folder.path(), {});
  // Warnings leave the status at 0; for the same mistakes --check ends with 10.
  EXPECT_EQ(run.exit_status, 0);
  std::string expected;
  for (const std::string& warning : c.warnings) {
    expected += "fvsort: warning: " + warning + "\n";
  }
  // The expected text is built in full and compared for equality, so a warning too many, a missing
  // one or a wrong order fails the case. Only the Windows build converts the text for its console.
  EXPECT_EQ(run.error, by_platform(expected, console_bytes(expected)));
  // There is nothing to sort in the folder, so the closing lines are the entire output and a
  // warning that strayed into it would show.
  EXPECT_EQ(run.output, console_bytes(kClosingLines));
}

// "free text" causes no warning, as it has no "=" and names no keyword, whereas "Colour = blue"
// looks like a setting. In the byte-order mark case ShowInfo stands twice without being a repeated
// keyword, since the mark hides the first. The UTF-16 text needs its length given because it holds
// NUL bytes: 2 for the mark and 2 for each of 12 characters make 26.
INSTANTIATE_TEST_SUITE_P(
    E2e, RunWarnings,
    ::testing::Values(
        WarningCase{"clean file gives none", "ShowInfo=NO\n# comment\nfree text\n", {}},
        WarningCase{"misspelt keyword",
                    "ShowInfo=NO\nShowInf = NO\n",
                    {"Param.txt line 2: ignored: \"ShowInf\" is no keyword (a misspelt "
                     "ShowInfo?)"}},
        WarningCase{
            "keyword without equals sign",
            "ShowInfo=NO\nSourceFolder in\n",
            {"Param.txt line 2: ignored: the keyword SourceFolder is not followed "
             "by \"=\" and a value"}},
        WarningCase{"byte-order mark",
                    "\xEF\xBB\xBFShowInfo=NO\nShowInfo=NO\n",
                    {"Param.txt line 1: ignored: the file begins with a UTF-8 byte-order "
                     "mark (bytes EF BB BF), which hides the keyword ShowInfo of this "
                     "line; save the file without it"}},
        WarningCase{"UTF-16",
                    std::string("\xFF\xFES\0h\0o\0w\0I\0n\0f\0o\0=\0N\0O\0\n\0", 26) +
                        "ShowInfo=NO\n",
                    {"Param.txt line 1: ignored: the file is saved as UTF-16, which the "
                     "reader does not take; save it as plain text"}},
        WarningCase{
            "two mistakes give two lines",
            "ShowInfo=NO\nSorceFolder=in\nColour = blue\n",
            {"Param.txt line 2: ignored: \"SorceFolder\" is no keyword (a misspelt "
             "SourceFolder?)",
             "Param.txt line 3: ignored: \"Colour\" is no keyword"}}),
    BehaviourName());

TEST(RunWarningsTest, MissingParameterFileIsNamedAndEveryDefaultApplies) {
  TempFolder folder;
  RunOptions options;
  const RunOutput run = run_fvsort(folder.path(), {}, options);
  EXPECT_EQ(run.exit_status, 0);
  // The search stops at the opening bracket, and the next one begins at the closing bracket; the
  // system's reason between them is left open.
  EXPECT_NE(
      run.error.find("fvsort: warning: parameter file Param.txt cannot be opened ("),
      std::string::npos)
      << run.error;
  EXPECT_NE(run.error.find("): every setting takes its default"), std::string::npos);
  // The default source folder now exists, so the run went on after its warning.
  EXPECT_TRUE(fs::is_directory(folder / "Incoming material"));
}

TEST(RunWarningsTest, NamedParameterFileThatIsNoRegularFileStopsTheRun) {
  TempFolder folder;
  fs::create_directories(folder / "conf");
  std::vector<std::string> names = {"conf"};
  // /dev/zero can be opened and read but never comes to an end, so a program that did not look at
  // the kind of file first would hang on it. Windows has no such path.
  if (!windows_build()) names.push_back("/dev/zero");
  for (const std::string& name : names) {
    const RunOutput run = run_fvsort(folder.path(), {name});
    EXPECT_EQ(run.exit_status, 3) << name;
    EXPECT_EQ(run.output, console_bytes("Parameter file cannot be opened: " + name +
                                        "\n" + kClosingLines))
        << name;
    // Both names are tried in one folder, which works because a refused run creates nothing: conf/
    // must remain the only entry.
    EXPECT_EQ(list_tree(folder.path()), std::vector<std::string>{"conf/"}) << name;
  }
}

}  // namespace
}  // namespace fvsort::test
