// End-to-end runs of fvsort --check: its report on trees that show each kind
// of mistake and on a working tree, its exit status, and a tree left byte for
// byte as it was; its names compared with the names a real run gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Starts fvsort in temporary folders and holds its output, its exit status and the files it leaves
// against expected values. Expected text is written with '/' and plain line ends, and on_console()
// turns it into the bytes this build prints before has_line() or a direct comparison uses it.
// run_check() is the usual way to start a check, as it also compares the tree before and after.
// Tests that set a check beside a real run build two equal trees, because the run moves and
// creates files and would spoil the tree for the other.
constexpr int kCheckFoundMistakes = 10;  // found what the operator should look at

// The table of parameter file mistakes expects this at the very start of the output, also where
// the check then reports that a run would stop.
const std::string kHeader =
    "fvsort --check: what a run would do; nothing is created, changed or deleted.\n";
// A real run ends its output with this even under ShowInfo=NO, so the folder test cuts it off by
// its length before it looks for the run's lines in the report. The check itself must not print
// it: it has no key to wait for.
const std::string kClosing = "\nInvoice handling ended. Click ENTER\n";

// Runs --check with the words after it and expects the tree untouched.
RunOutput run_check(const TempFolder& folder,
                    const std::vector<std::string>& words = {}) {
  // The snapshot has to be taken before the program starts and after the test has put its files in
  // place; a file written later would count as a change made by the check.
  const auto before = tree_contents(folder.path());
  std::vector<std::string> args = {"--check"};
  // The words go after --check, since an option that follows the first file word is taken as part
  // of the parameter file's name.
  args.insert(args.end(), words.begin(), words.end());
  const RunOutput run = run_fvsort(folder.path(), args);
  // EXPECT lets the function go on and return the output, so a changed tree is reported together
  // with whatever the calling test finds wrong in the report.
  EXPECT_EQ(tree_contents(folder.path()), before) << "the check changed the tree";
  return run;
}

// The report as this build's console receives it, for a text whose every '/'
// stands where a run puts a separator.
std::string on_console(const std::string& text) {
  // The line ends in the text pass through console_bytes() too, so a text of several lines can be
  // given in one call and compared as a block.
  return console_bytes(native_separators(text));
}

// True when output holds line whole; every '/' in line is a separator.
bool has_line(const std::string& output, const std::string& line) {
  // The line feed put before the output lets its first line match as well, and the line end after
  // the wanted line rules out a longer one. That matters for expectations such as '"SrcFoldr" is
  // no keyword': were the report to add "(a misspelt SourceFolder?)", the shorter text would still
  // be found as a part, but not as a line.
  return ("\n" + output).find("\n" + on_console(line + "\n")) != std::string::npos;
}

// A parameter file whose folder values are written with this build's
// separator, so that the folders it names are reported as on_console()
// expects them.
void write_parameters(const std::string& path, const std::string& parameters) {
  write_bytes(path, native_separators(parameters));
}

// Seller and date are what the expected file names are made of: invoice("Seller", "20240101") is
// written as Seller_20240101.xml, and a second one with the same pair needs a number. The values
// go into the XML as they stand, so they must hold no characters that need escaping.
std::string invoice(const std::string& seller, const std::string& date) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<Finvoice Version=\"2.01\">"
         "<SellerPartyDetails><SellerOrganisationName>" +
         seller +
         "</SellerOrganisationName></SellerPartyDetails><InvoiceDetails><InvoiceDate>" +
         date + "</InvoiceDate></InvoiceDetails></Finvoice>\n";
}

// It carries neither seller nor date, so the working tree test expects the bare name
// Finvoiceack.xml for the first one and Finvoiceack_1.xml for the next.
const std::string kFeedback =
    "<?xml version=\"1.0\"?>\n<Finvoiceack><MessageDetails/></Finvoiceack>\n";

// One parameter file and what the check must say of it. The lines are looked for one by one, so
// their order in the report is not tested and further lines do no harm; the name serves only to
// tell the cases apart in a failure message.
struct MistakeCase {
  const char* name;
  std::string parameters;
  std::vector<std::string> lines;  // lines the report must hold, each whole
  int exit_status;
};

// The exit status tells three outcomes apart: 10 where a line is ignored or marked but a run would
// still start, 3 where a run would stop at the line, and 0 where nothing is wrong, as with
// comments and empty lines.
TEST(CheckModeTest, PointsOutEachKindOfParameterFileMistake) {
  const MistakeCase cases[] = {
      {"misspelt keyword followed by =",
       "SorceFolder = in\nShowInfo = NO\n",
       {"  line 1: SorceFolder = in",
        "    ignored: \"SorceFolder\" is no keyword (a misspelt SourceFolder?)",
        "  SourceFolder = Incoming material   (default)",
        "  SourceFolder: Incoming material: will be created"},
       10},
      // One edit in four letters of the keyword is a misspelling, one more
      // is not: SourceFolder has twelve letters, ShowInfo eight.
      {"three edits in the twelve letters of SourceFolder",
       "SrcFolder = in\n",
       {"    ignored: \"SrcFolder\" is no keyword (a misspelt SourceFolder?)"},
       10},
      {"four edits in the twelve letters of SourceFolder",
       "SrcFoldr = in\n",
       {"    ignored: \"SrcFoldr\" is no keyword"},
       10},
      {"two edits in the eight letters of ShowInfo",
       "ShwInf = NO\n",
       {"    ignored: \"ShwInf\" is no keyword (a misspelt ShowInfo?)"},
       10},
      {"three edits in the eight letters of ShowInfo",
       "ShwIn = NO\n",
       {"    ignored: \"ShwIn\" is no keyword"},
       10},
      {"a word that is no keyword at all",
       "Colour = blue\n",
       {"    ignored: \"Colour\" is no keyword"},
       10},
      {"keyword without =",
       "SourceFolder in\n",
       {"    ignored: the keyword SourceFolder is not followed by \"=\" and a value"},
       10},
      {"UTF-8 byte-order mark",
       "\xEF\xBB\xBFSourceFolder = in\nShowInfo = NO\n",
       {"    ignored: the file begins with a UTF-8 byte-order mark (bytes EF BB BF), "
        "which hides the keyword SourceFolder of this line; save the file without it",
        "  SourceFolder = Incoming material   (default)"},
       10},
      {"# after a value",
       "FinvoiceFolder = out   # the invoices\nFinvoiceArchiveFolder = old\n",
       {"    sets FinvoiceFolder to \"out   # the invoices\"",
        "    mistake? \"#\" does not begin a comment here: the blanks before it, it and "
        "what follows are part of the value and of the folder's name; a comment needs "
        "a line of its own",
        "  FinvoiceFolder: out   # the invoices: will be created",
        "  Log: out   # the invoices/Log.txt, holding the latest run only"},
       10},
      {"a no-break space that ends a folder value",
       "SourceFolder = in\xC2\xA0\nSourceArchiveFolder = old\n",
       {"    mistake? the value ends with a no-break space in UTF-8 (bytes C2 A0), which "
        "is no blank to the reader and stays part of the value and of the folder's name"},
       10},
      {"double quotes around a value",
       "SourceFiles = \"*.xml\"\n",
       {"    mistake? double quotes are part of the value; write it without them"},
       10},
      {"a faulty switch stops the reading",
       "ShowInfo = maybe\nSourceFolder = in\n",
       {"  line 1: ShowInfo = maybe", "Parameter is faulty or missing: ShowInfo",
        "    a run stops reading here and ends with exit status 3",
        "A run would stop before handling any source file, with exit status 3."},
       3},
      {"a repeated keyword",
       "ShowInfo = NO\nshowinfo=no\n",
       {"Too many parameters: ShowInfo",
        "    a run stops reading here and ends with exit status 3"},
       3},
      {"the rest of a line longer than 1,999 bytes is a line of its own",
       "ShowInfo=NO\n#" + std::string(2100, 'x') + "\n",
       {"  line 2 (continued): " + std::string(102, 'x'),
        "    ignored: the rest of a line longer than 1,999 bytes, which the reader takes "
        "as a line of its own"},
       10},
      // 0xE4 is a diaeresis in ISO-8859-1; a Windows console shows it in
      // its code page (0x84), as a run's lines.
      {"Nordic letters of a value in the console's letters",
       "SourceFolder = Sis\xE4\xE4n\nSourceArchiveFolder = Vanhat\n",
       {by_platform("    sets SourceFolder to \"Sis\xE4\xE4n\"",
                    "    sets SourceFolder to \"Sis\x84\x84n\""),
        by_platform("  SourceFolder: Sis\xE4\xE4n: will be created",
                    "  SourceFolder: Sis\x84\x84n: will be created")},
       0},
      {"empty lines and comments are counted",
       "# a comment\n\n   \nShowInfo = NO\n",
       {"  3 lines are empty or a comment (\"#\" first), and ignored"},
       0},
  };
  for (const MistakeCase& c : cases) {
    TempFolder folder;
    // Plain write_bytes() serves for these files, because no value in the table holds a '/' and
    // the byte-order mark, the no-break space and the ISO-8859-1 letters must reach the file
    // unchanged.
    write_bytes(folder / "Param.txt", c.parameters);
    const RunOutput run = run_check(folder);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    // compare() looks only at as many bytes as the header has. An output shorter than that gives a
    // mismatch and no exception, because the start position 0 is valid even in an empty string.
    EXPECT_EQ(run.output.compare(0, on_console(kHeader).size(), on_console(kHeader)), 0)
        << c.name;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(has_line(run.output, line)) << c.name << ": no line\n"
                                              << line << "\nin\n"
                                              << run.output;
    }
    // Several cases leave ShowInfo at its default, YES, under which a run waits for a key at its
    // end. The check must leave out the prompt in those cases too.
    EXPECT_EQ(run.output.find("Click ENTER"), std::string::npos) << c.name;
  }
}

// Param.txt is the name taken when no words are given, and a run does without it. The check still
// returns 10, as the absent file counts as one thing to look at, while the same fault in a file
// named on the command line ends with 3.
TEST(CheckModeTest, MissingParameterFileMeansEveryDefaultAndIsPointedOut) {
  TempFolder folder;
  const RunOutput run = run_check(folder);
  EXPECT_EQ(run.exit_status, kCheckFoundMistakes);
  EXPECT_TRUE(has_line(run.output,
                       "Parameter file \"Param.txt\" cannot be opened (No such file or "
                       "directory): a run takes every setting from its default."))
      << run.output;
  EXPECT_TRUE(has_line(run.output, "  SourceFiles = *.*   (default)")) << run.output;
  EXPECT_TRUE(
      has_line(run.output, "  Log: none, as the parameter file gives no FinvoiceFolder"));
  EXPECT_TRUE(has_line(run.output,
                       "  ShowInfo = YES   (not given: acts as YES); a run "
                       "waits for a key at its end"));
  // Each default archive folder will be created inside its new parent.
  EXPECT_TRUE(has_line(run.output,
                       "  FinvoiceArchiveFolder: Invoices/Archive: will be "
                       "created"));
  // Two statuses meet in this line: 0 for the run that was checked and 10 for the check itself. A
  // script that reads the 10 as a failed run would be wrong.
  EXPECT_TRUE(has_line(run.output,
                       "A run would start and end with exit status 0, but 1 line is "
                       "ignored or marked above: exit status 10 here."))
      << run.output;
}

// A name the operator gave is never replaced by defaults. The report explains the cause with the
// system's own wording and then gives the run's line unchanged, so both are expected.
TEST(CheckModeTest, NamedParameterFileThatCannotBeOpenedStopsTheRunItChecks) {
  TempFolder folder;
  const RunOutput run = run_check(folder, {"Paramz.txt"});
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_TRUE(has_line(run.output,
                       "Parameter file \"Paramz.txt\" cannot be opened (No such file or "
                       "directory), and a run stops with this line:"))
      << run.output;
  EXPECT_TRUE(has_line(run.output, "Parameter file cannot be opened: Paramz.txt"));
  EXPECT_TRUE(has_line(run.output,
                       "A run would stop before handling any source file, with exit "
                       "status 3."));
}

// One start-up situation for both programs runs. The tree is described by names only, since the
// contents of the files play no part, and exit_status is expected of the check and of the run
// alike.
struct FolderCase {
  const char* name;
  std::string parameters;
  std::vector<std::string> files;    // plain files to put in the tree first
  std::vector<std::string> folders;  // folders to make first
  std::string folder_line;           // the check's line for the folder concerned
  int exit_status;
};

// The same tree given to --check and to a real run in a copy: the check's
// failure lines are the run's, and its exit status is the run's.
TEST(CheckModeTest, FolderStatesAndStartUpFailuresAreThoseOfARun) {
  // ShowInfo=NO stands in every case because the same file is given to a real run, which should
  // not wait for a key. The parent decides between two cases that look alike: in/old can be
  // created, as the run makes in before it, but a/b cannot, as nothing makes a, and the status is
  // 4. Folders x and X count as the same one although only the letter case differs. No case holds
  // an ignored line, so the check never answers 10 and its status can equal the run's.
  const FolderCase cases[] = {
      {"exists",
       "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=old\n",
       {},
       {"in"},
       "  SourceFolder: in: exists",
       0},
      {"will be created",
       "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=old\n",
       {},
       {},
       "  SourceFolder: in: will be created",
       0},
      {"inside a folder the run creates first",
       "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=in/old\n",
       {},
       {},
       "  SourceArchiveFolder: in/old: will be created",
       0},
      {"missing parent",
       "ShowInfo=NO\nFinvoiceFolder=a/b\n",
       {},
       {},
       "  FinvoiceFolder: a/b: cannot be created (No such file or directory)",
       4},
      {"a file holds its name",
       "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=old\n",
       {"in"},
       {},
       "  SourceFolder: in: cannot be created (a file holds its name)",
       4},
      {"a file holds the parent's name",
       "ShowInfo=NO\nSourceFolder=in/new\nSourceArchiveFolder=old\n",
       {"in"},
       {},
       // Windows reports a path below a file as not found.
       by_platform(
           "  SourceFolder: in/new: cannot be created (Not a directory)",
           "  SourceFolder: in/new: cannot be created (No such file or directory)"),
       4},
      // A Windows path where '/' is the separator; on Windows, a value that
      // leaves no room for the separator.
      {"a value the run refuses",
       by_platform("ShowInfo=NO\nSourceFolder=C:\\in\n",
                   "ShowInfo=NO\nSourceFolder=" + std::string(240, 'x') + "\n"),
       {},
       {},
       "Parameter is faulty or missing: SourceFolder",
       3},
      {"two keywords, one folder",
       "ShowInfo=NO\nSourceFolder=x\nFinvoiceFolder=X\n",
       {},
       {},
       "Same folder not allowed in two parameters: SourceFolder",
       3},
      {"a pattern with a folder part",
       "ShowInfo=NO\nSourceFiles=sub/*.xml\n",
       {},
       {},
       "Parameter is faulty or missing: SourceFiles",
       3},
      {"a template the run refuses",
       "ShowInfo=NO\nFinvoiceFileName=A+\n",
       {},
       {},
       "Parameter is faulty or missing: FinvoiceFileName",
       3},
  };
  for (const FolderCase& c : cases) {
    TempFolder check_folder, run_folder;
    for (const TempFolder* folder : {&check_folder, &run_folder}) {
      write_parameters(*folder / "Param.txt", c.parameters);
      // The files are put in the tree before the program starts so that a plain file already holds
      // the folder's name, or its parent's, when the folder is to be created.
      for (const std::string& file : c.files) write_bytes(*folder / file, "x");
      for (const std::string& made : c.folders) fs::create_directories(*folder / made);
    }
    const RunOutput check = run_check(check_folder);
    const RunOutput run = run_fvsort(run_folder.path(), {});
    // Both statuses are held against the number in the table and not against each other; two
    // programs runs that fail in the same wrong way would otherwise pass.
    EXPECT_EQ(check.exit_status, c.exit_status) << c.name << "\n" << check.output;
    EXPECT_EQ(run.exit_status, c.exit_status) << c.name;
    EXPECT_TRUE(has_line(check.output, c.folder_line)) << c.name << "\n" << check.output;
    // A failing run's lines before its closing line are in the report as
    // they stand, one after another.
    const std::string run_lines =
        run.output.substr(0, run.output.size() - on_console(kClosing).size());
    // The line feed in front makes the run's lines begin at the start of a line in the report, and
    // searching for them as one block proves that nothing stands between them. A run that succeeds
    // gives no failure lines to compare, so those cases end with the checks above.
    if (c.exit_status != 0) {
      EXPECT_NE(check.output.find("\n" + run_lines), std::string::npos)
          << c.name << ": the run said\n"
          << run_lines << "the check said\n"
          << check.output;
      EXPECT_TRUE(has_line(check.output,
                           "A run would stop before handling any source file, with exit "
                           "status " +
                               std::to_string(c.exit_status) + "."))
          << c.name;
    }
  }
}

// Root may write anywhere, so the program must run as another user to meet a refusal, and only
// root can start it that way; other users skip the test.
TEST(CheckModeTest, FolderWithoutWritePermissionIsReportedAsARunWould) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to run as nobody";
  TempFolder folder;
  // The user nobody must be able to enter this folder and create things in it. Without this, the
  // failure could come from the job's folder itself and not from the one under test.
  fs::permissions(folder.path(), fs::perms::all);
  write_bytes(folder / "Param.txt",
              "ShowInfo=NO\nSourceFolder=locked\nSourceArchiveFolder=old\n");
  fs::create_directory(folder / "locked");
  // Nobody may list and enter the folder but not create files in it, which is what separates
  // "exists, but no file can be created" from a folder that cannot be reached. The rights are set
  // outright, so the umask of the test's user has no influence.
  fs::permissions(folder / "locked", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
  // run_check() takes no RunOptions, so the comparison of the tree before and after is done by
  // hand in this test.
  const auto before = tree_contents(folder.path());
  RunOptions options;
  options.wrapper = as_nobody();
  const RunOutput check = run_fvsort(folder.path(), {"--check"}, options);
  EXPECT_EQ(tree_contents(folder.path()), before);
  EXPECT_EQ(check.exit_status, 5) << check.output;
  EXPECT_TRUE(has_line(check.output,
                       "  SourceFolder: locked: exists, but no file can be "
                       "created in it (Permission denied)"))
      << check.output;
  // These are the three lines about the test file that could not be opened, wanted as one block.
  // The tree comparison above shows that trying the folder left no such file behind.
  EXPECT_NE(check.output.find("\nPermission denied\n   Opening of test file not "
                              "succeeded\n   locked/_T_E_S_T._X_\n"),
            std::string::npos)
      << check.output;
}

// A working tree: two patterns, names taken on disk and within the batch,
// an archive name taken, a file without messages. The check's names must be
// the ones a real run then writes.
TEST(CheckModeTest, WorkingTreeListsSourcesInRunOrderWithTheNamesARunGives) {
  // The order of the two patterns decides the names: b* is handled before *.xml, so B.xml takes
  // Finvoiceack.xml and a.xml, although first in the alphabet, gets the numbered one. The archive
  // in/old lies inside the source folder, yet its files must not be listed as sources.
  const std::string parameters =
      "ShowInfo = NO\nSourceFolder = in\nSourceArchiveFolder = in/old\n"
      "FinvoiceFolder = inv\nFinvoiceArchiveFolder = inv/old\nSourceFiles = b*\n"
      "SourceFiles = *.xml\n";
  TempFolder check_folder, run_folder;
  for (const TempFolder* folder : {&check_folder, &run_folder}) {
    write_parameters(*folder / "Param.txt", parameters);
    fs::create_directories(*folder / "in/old");
    fs::create_directories(*folder / "inv");
    write_bytes(*folder / "inv/Seller_20240101.xml", "taken");
    write_bytes(*folder / "in/old/a.xml", "taken");
    // Seller_20240101.xml is taken on disk, so the first invoice becomes Seller_20240101_1.xml.
    // The second can only become _2 if the check keeps count of names it has given out, since it
    // writes no file that would show _1 as taken.
    write_bytes(*folder / "in/a.xml", invoice("Seller", "20240101") + kFeedback +
                                          invoice("Seller", "20240101"));
    // The capital letter shows that the pattern b* matches without regard to letter case.
    write_bytes(*folder / "in/B.xml", invoice("Other", "20240202") + kFeedback);
    write_bytes(*folder / "in/c.xml", "<nothing/>");
  }
  const RunOutput check = run_check(check_folder);
  EXPECT_EQ(check.exit_status, 0);
  // B.xml matches *.xml too but is listed once: a run has moved it away by the time it comes to
  // the second pattern, and the check has to allow for that.
  const std::string listing = on_console(
      "Source files matching \"b*\" in in, in the order a run handles them:\n"
      "  in/B.xml\n"
      "     Finvoice message: inv/Other_20240202.xml\n"
      "     Finvoiceack message: Feedback/Finvoiceack.xml\n"
      "     the file is filed as in/old/B.xml and leaves the source folder\n"
      "Source files matching \"*.xml\" in in, in the order a run handles them:\n"
      "  in/a.xml\n"
      "     Finvoice message: inv/Seller_20240101_1.xml\n"
      "     Finvoiceack message: Feedback/Finvoiceack_1.xml\n"
      "     Finvoice message: inv/Seller_20240101_2.xml\n"
      "     the file is filed as in/old/a_1.xml and leaves the source folder\n"
      "  in/c.xml\n"
      "     no messages: the no-messages notice, and the file stays where it is\n"
      "A run would start: exit status 0.\n");
  // Without this stop, a shorter output would make the subtraction below wrap round to a huge
  // position, and substr() would throw instead of giving a readable failure.
  ASSERT_GE(check.output.size(), listing.size());
  EXPECT_EQ(check.output.substr(check.output.size() - listing.size()), listing)
      << check.output;

  const RunOutput run = run_fvsort(run_folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  // These are the names in the listing above, typed out again; a change to one list needs the same
  // change in the other. The last entry, in/c.xml, is a source that must still be in its place.
  for (const char* written :
       {"inv/Other_20240202.xml", "Feedback/Finvoiceack.xml", "in/old/B.xml",
        "inv/Seller_20240101_1.xml", "Feedback/Finvoiceack_1.xml",
        "inv/Seller_20240101_2.xml", "in/old/a_1.xml", "in/c.xml"}) {
    EXPECT_TRUE(exists(run_folder / written)) << written;
  }
}

// The run remembers the latest 256 names of a folder; a seller that comes
// back after more names than that is found taken on disk by the run and
// among the names handed out by the check, so both number it.
TEST(CheckModeTest, SellerBackAfterMoreThan256OtherNamesIsNumberedAsARunNumbersIt) {
  std::string source = invoice("Returning", "20240101");
  // The sellers Seller0 to Seller256 make 257 names. The latest 256 of them are Seller1 to
  // Seller256, so the first Returning is no longer remembered when the second one comes.
  for (int i = 0; i < 257; ++i)
    source += invoice("Seller" + std::to_string(i), "20240101");
  source += invoice("Returning", "20240101");
  TempFolder check_folder, run_folder;
  for (const TempFolder* folder : {&check_folder, &run_folder}) {
    write_bytes(*folder / "Param.txt",
                "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=old\n");
    fs::create_directories(*folder / "in");
    write_bytes(*folder / "in/a.xml", source);
  }
  const RunOutput check = run_check(check_folder);
  EXPECT_EQ(check.exit_status, 0);
  EXPECT_TRUE(
      has_line(check.output, "     Finvoice message: Invoices/Returning_20240101.xml"))
      << check.output;
  EXPECT_TRUE(
      has_line(check.output, "     Finvoice message: Invoices/Returning_20240101_1.xml"))
      << check.output;

  const RunOutput run = run_fvsort(run_folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  std::vector<std::string> named;
  const std::string prefix = on_console("     Finvoice message: Invoices/");
  // Collects the file name from each invoice line of the report. The search goes on one byte after
  // the last hit, which is enough because the prefix cannot overlap itself.
  for (std::size_t at = check.output.find(prefix); at != std::string::npos;
       at = check.output.find(prefix, at + 1)) {
    // The line end is searched for in its console form, so that no byte of it ends up in the name.
    const std::size_t end = check.output.find(on_console("\n"), at);
    named.push_back(check.output.substr(at + prefix.size(), end - at - prefix.size()));
  }
  named.push_back("Archive");  // the invoices' archive folder stands there too
  std::sort(named.begin(), named.end());
  // 257 sellers and Returning twice give 259 invoices, and the archive folder makes 260. The count
  // guards the comparison below against a loop that found too little.
  EXPECT_EQ(named.size(), 260u);
  // Comparing the whole lists proves more than looking for single names: a file that only the run
  // writes, or a name that only the check gives, makes them differ.
  EXPECT_EQ(list_names(run_folder / "Invoices"), named);
}

// Three sources surround the fault: a.xml must be handled as usual, b.xml stops everything, and
// c.xml is never reached.
TEST(CheckModeTest, NulByteStopsTheListingWhereARunStops) {
  TempFolder check_folder, run_folder;
  for (const TempFolder* folder : {&check_folder, &run_folder}) {
    write_bytes(*folder / "Param.txt",
                "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=old\n");
    fs::create_directories(*folder / "in");
    write_bytes(*folder / "in/a.xml", invoice("First", "20240101"));
    // The NUL is added as a std::string of length one, because a literal "\0" would be read as an
    // empty text and add nothing.
    write_bytes(*folder / "in/b.xml",
                invoice("Seller", "20240101") + std::string(1, '\0') + kFeedback);
    write_bytes(*folder / "in/c.xml", invoice("Later", "20240101"));
  }
  const RunOutput check = run_check(check_folder);
  EXPECT_EQ(check.exit_status, 8);
  const RunOutput run = run_fvsort(run_folder.path(), {});
  EXPECT_EQ(run.exit_status, 8);
  // The splitter meets the NUL byte while it looks for the roots of every
  // kind, before it names the message that stands in front of it.
  const std::string fault = "   Source file faulty in position " +
                            std::to_string(invoice("Seller", "20240101").size() + 1) +
                            "\n";
  // Positions are counted from 1: the invoice fills the bytes before the NUL, so the fault lies at
  // its length plus one. The run must give this line directly after the one that names the file.
  EXPECT_NE(run.output.find(on_console("Handling in/b.xml\n" + fault)), std::string::npos)
      << run.output;
  // No message is listed under b.xml, although a complete invoice stands before the NUL; listing
  // one would promise a file that the run does not write.
  const std::string tail = on_console(
      "  in/a.xml\n"
      "     Finvoice message: Invoices/First_20240101.xml\n"
      "     the file is filed as old/a.xml and leaves the source folder\n"
      "  in/b.xml\n" +
      fault +
      "  A run stops at this file with exit status 8: it stays in the source folder, "
      "nothing after it is handled, and every later run stops at it until it is moved "
      "away.\n"
      "A run would start, and end with exit status 8.\n");
  ASSERT_GE(check.output.size(), tail.size());
  EXPECT_EQ(check.output.substr(check.output.size() - tail.size()), tail) << check.output;
  // The whole output is searched, since a name listed anywhere would suggest that the run gets as
  // far as that file.
  EXPECT_EQ(check.output.find("c.xml"), std::string::npos);
}

TEST(CheckModeTest, ParameterFileNameIsJoinedFromTheWordsAsForARun) {
  TempFolder folder;
  // The misspelt keyword is there on purpose: status 10 can then only come from a file that was
  // found and read under the joined name.
  write_bytes(folder / "my params.txt", "ShowInfo=NO\nSorceFolder=x\n");
  const RunOutput run = run_check(folder, {"my", "params.txt"});
  EXPECT_EQ(run.exit_status, kCheckFoundMistakes);
  EXPECT_TRUE(has_line(run.output, "Parameter file \"my params.txt\", line by line:"))
      << run.output;
  // A name of 261 letters is refused for its length with status 1, not with the 3 of a file that
  // cannot be opened.
  const RunOutput too_long = run_check(folder, {std::string(261, 'p')});
  EXPECT_EQ(too_long.exit_status, 1);
  EXPECT_TRUE(has_line(too_long.output, "Name of parameter file too long."));
}

}  // namespace
}  // namespace fvsort::test
