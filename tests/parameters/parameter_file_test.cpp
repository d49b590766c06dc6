// Tests of the parameter file reader: keyword lines, value lengths,
// repetitions, switches, the pieces of long lines and the log path.
#include "parameters/parameter_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "parameters_fixture.h"
#include "support/platform_choice.h"
#include "support/support_paths.h"

namespace fvsort {
namespace {

using test::TempFolder;

// Counting stops at the first byte that is not a space, tab, carriage return or line feed, or at
// the end of the text. So " \t\r\nx" gives 4 and "   " gives 3, while a vertical tab or the byte
// 0xA0 in front gives 0.
TEST(TextHelpersTest, SkipBlanksCountsOnlyTheFourBlanks) {
  const struct {
    const char* text;
    int count;
  } cases[] = {
      {"", 0}, {"abc", 0}, {" \t\r\nx", 4}, {"   ", 3}, {"\v x", 0}, {"\xA0x", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(skip_blanks(c.text), c.count) << c.text;
}

// The result is the number of leading bytes that agree, not a yes or no. "Source" against
// "SourceFolder" gives 6, so a caller that wants the whole keyword has to compare the count with
// the length of the keyword.
TEST(TextHelpersTest, MatchPrefixFoldsOnlyAsciiLetters) {
  const struct {
    const char* a;
    const char* b;
    int count;
  } cases[] = {
      {"SourceFolder", "sourcefolder", 12},
      {"SourceFolder=x", "SourceFolder", 12},
      {"Source", "SourceFolder", 6},
      {"", "x", 0},
      {"YES", "yEs", 3},
      {"@[", "`{", 0},      // neighbours of the letters are not folded
      {"\xE4", "\xC4", 0},  // letters outside ASCII are compared as bytes
      {"\xE4x", "\xE4X", 2},
      {"abc", "abd", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match_prefix_nocase(c.a, c.b), c.count) << c.a << " / " << c.b;
  }
}

using ParameterFileTest = ParametersFixture;

// The function answers in two ways: the flag tells whether the line belongs to the keyword at all,
// and the result tells whether its value was acceptable. A line of another kind is a success with
// the flag false, which lets the reader try the next keyword; a faulty value has the flag true.
TEST_F(ParameterFileTest, MatchParameterTakesTheValueAfterEqualsAndBlanks) {
  const struct {
    const char* name;
    const char* line;
    // True stands for a value already taken from an earlier line, which makes this line a
    // repetition.
    bool given;
    bool keyword_line;
    int result;
    const char* value;
    const char* console;
  } cases[] = {
      {"plain", "ShowInfo=NO", false, true, kSuccess, "NO", ""},
      {"lower case keyword", "showinfo=no", false, true, kSuccess, "no", ""},
      {"blanks around equals", "ShowInfo \t= \t YES", false, true, kSuccess, "YES", ""},
      {"blank inside kept", "ShowInfo= a b", false, true, kSuccess, "a b", ""},
      {"keyword alone", "ShowInfo", false, false, kSuccess, "", ""},
      {"other character after keyword", "ShowInfo: NO", false, false, kSuccess, "", ""},
      {"keyword run on", "ShowInfoX=NO", false, false, kSuccess, "", ""},
      {"other keyword", "SourceFiles=NO", false, false, kSuccess, "", ""},
      {"empty value", "ShowInfo=", false, true, kParameterFaulty, "",
       "Parameter is faulty or missing: ShowInfo\n"},
      {"too short", "ShowInfo=N", false, true, kParameterFaulty, "",
       "Parameter is faulty or missing: ShowInfo\n"},
      {"too long", "ShowInfo=NOPE", false, true, kParameterFaulty, "",
       "Parameter is faulty or missing: ShowInfo\n"},
      {"repeated", "ShowInfo=NO", true, true, kParameterFaulty, "",
       "Too many parameters: ShowInfo\n"},
      {"length before repetition", "ShowInfo=", true, true, kParameterFaulty, "",
       "Parameter is faulty or missing: ShowInfo\n"},
  };
  for (const auto& c : cases) {
    // The captured console text grows from call to call, so it must be emptied before each case or
    // earlier messages would be compared again.
    console_.clear();
    // Four bytes hold the longest accepted value, three characters, and the closing zero. They
    // start as zeros, so a call that stores nothing leaves an empty text to compare.
    char destination[4] = {};
    // The flag starts as the opposite of what is expected, so a call that forgot to set it would
    // fail the check below.
    bool keyword_line = !c.keyword_line;
    // The accepted length runs from 2 to 3: "N" is too short, "NO" and "YES" fit, and "NOPE" with
    // 4 is too long. The length is tested before the repetition, so an empty value that is also
    // repeated is reported as faulty and not as one too many.
    EXPECT_EQ(
        match_parameter(c.line, "ShowInfo", destination, c.given, 2, 3, &keyword_line),
        c.result)
        << c.name;
    EXPECT_EQ(keyword_line, c.keyword_line) << c.name;
    EXPECT_STREQ(destination, c.value) << c.name;
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

// The lines differ on purpose in case, blanks, tabs and line ends, and the last one has no line
// break, so each variation must still lead to the right field. SourceFiles stands twice because it
// is the keyword that may be repeated.
TEST_F(ParameterFileTest, EveryKeywordReachesItsField) {
  ASSERT_EQ(read("  sourcefolder = In box\r\n"
                 "SourceArchiveFolder=In box/Old\n"
                 "SourceFiles = *.xml\n"
                 "SourceFiles=*.TXT\n"
                 "\tFinvoiceFolder\t=\tOut\n"
                 "FinvoiceArchiveFolder=Out/Old\n"
                 "FinvoiceackFolder=Ack/\n"
                 "FinvoiceackArchiveFolder=Ack/Old\n"
                 "FinvoiceFileName=A/B+C\n"
                 "FinvoiceReceiverInfoFileName=D/E \t \n"
                 "ShowInfo=no\n"
                 "Change_ISO-8859-15_to_ISO-8859-1=Yes\n"
                 "FinvoiceReceiverInfoFolder=Rec\n"
                 "FinvoiceReceiverInfoArchiveFolder=Rec/Old"),
            kSuccess);
  EXPECT_EQ(console_, "");
  const RunParameters& p = parameters_;
  EXPECT_STREQ(p.SourceFolder.value, "In box");
  EXPECT_STREQ(p.SourceArchiveFolder.value, "In box/Old");
  EXPECT_EQ(p.SourceFileCount, 2);
  EXPECT_STREQ(p.SourceFiles[0], "*.xml");
  EXPECT_STREQ(p.SourceFiles[1], "*.TXT");
  // Output folders are normalised at once, with the separator of the platform.
  EXPECT_EQ(std::string(p.FinvoiceFolder.value), test::by_platform("Out/", "Out\\"));
  // No keyword gives the log path; it is derived from FinvoiceFolder, with its separator, as soon
  // as that line is read.
  EXPECT_EQ(std::string(p.LogPath), test::by_platform("Out/Log.txt", "Out\\Log.txt"));
  EXPECT_STREQ(p.FinvoiceArchiveFolder.value, "Out/Old");
  // The value already ends in a separator, so normalising adds no second one.
  EXPECT_STREQ(p.FinvoiceackFolder.value, "Ack/");
  EXPECT_EQ(p.FinvoiceackFolder.length, 4);  // normalised: its length is known
  EXPECT_EQ(p.SourceFolder.length, 0);       // the others wait for the folder checks
  EXPECT_STREQ(p.FinvoiceackArchiveFolder.value, "Ack/Old");
  EXPECT_STREQ(p.FinvoiceFileName.text, "A/B+C");
  // The blanks, the tab and the line break behind "D/E" are cut off, so they cannot end up in a
  // file name.
  EXPECT_STREQ(p.FinvoiceReceiverInfoFileName.text, "D/E");
  EXPECT_EQ(p.ShowInfo, kSwitchNo);
  EXPECT_EQ(p.ChangeEncoding, kSwitchYes);
  EXPECT_EQ(std::string(p.FinvoiceReceiverInfoFolder.value),
            test::by_platform("Rec/", "Rec\\"));
  EXPECT_STREQ(p.FinvoiceReceiverInfoArchiveFolder.value, "Rec/Old");
}

// Each line fails in its own way: the '#' stands where the keyword should begin, the equals sign
// is missing, a colon takes its place, the keyword is split by a blank, or the word is unknown.
// None of them is an error, so a misspelt keyword goes unnoticed and its field stays empty.
TEST_F(ParameterFileTest, LinesThatAreNoKeywordLinesPassSilently) {
  ASSERT_EQ(read("\n"
                 "# SourceFolder = commented out\n"
                 "SourceFolder\n"
                 "SourceFolder: x\n"
                 "Source Folder = x\n"
                 "Unknown = x\n"
                 "   \t\n"),
            kSuccess);
  EXPECT_EQ(console_, "");
  EXPECT_STREQ(parameters_.SourceFolder.value, "");
  EXPECT_EQ(parameters_.ShowInfo, kSwitchNotGiven);
}

// Running without a parameter file is allowed: the result is a success and the record stays empty,
// ready for apply_defaults(). The fixture's read() cannot be used here because it would write the
// file.
TEST_F(ParameterFileTest, MissingFileLeavesEveryFieldEmpty) {
  parameters_ = RunParameters();
  const std::string path = folder_ / "none.txt";
  // std::string::copy() adds no closing zero, so the fresh record must already hold zero bytes
  // behind the path.
  path.copy(parameters_.ParameterFileName, path.size());
  EXPECT_EQ(read_parameter_file(&parameters_), kSuccess);
  EXPECT_EQ(console_, "");
  EXPECT_STREQ(parameters_.SourceFolder.value, "");
  EXPECT_STREQ(parameters_.LogPath, "");
  EXPECT_EQ(parameters_.SourceFileCount, 0);
  EXPECT_EQ(parameters_.ShowInfo, kSwitchNotGiven);
  EXPECT_EQ(parameters_.ChangeEncoding, kSwitchNotGiven);
}

// The longest accepted values are 240 bytes for a folder, 260 for a pattern and 500 for a file
// name template. An output folder must keep to its limit after the separator is added: 240 bytes
// without one would become 241 and fail, while 239 bytes plus the separator just fit.
TEST_F(ParameterFileTest, FaultyLinesEndTheReadingWithTheirMessage) {
  const std::string a240(240, 'a'), a241(241, 'a'), a239(239, 'a');
  const std::string p260(260, 'p'), p261(261, 'p');
  const std::string t500(500, 't'), t501(501, 't');
  const struct {
    std::string name;
    std::string content;
    // The plain numbers are those of the result codes: 0 for kSuccess and 3 for kParameterFaulty.
    int result;
    std::string console;
  } cases[] = {
      {"empty value", "SourceFolder =   \n", 3,
       "Parameter is faulty or missing: SourceFolder\n"},
      {"folder of 240", "SourceFolder=" + a240 + "\n", 0, ""},
      {"folder of 241", "SourceFolder=" + a241 + "\n", 3,
       "Parameter is faulty or missing: SourceFolder\n"},
      {"output folder of 240 without separator", "FinvoiceFolder=" + a240 + "\n", 3,
       "Parameter is faulty or missing: FinvoiceFolder\n"},
      {"output folder of 240 with separator", "FinvoiceackFolder=" + a239 + "/\n", 0, ""},
      {"output folder of 239 without separator",
       "FinvoiceReceiverInfoFolder=" + a239 + "\n", 0, ""},
      // A Windows path is faulty on POSIX and the usual form on Windows.
      {"output folder with a backslash", "FinvoiceReceiverInfoFolder=a\\b\n",
       test::by_platform(3, 0),
       test::by_platform("Parameter is faulty or missing: FinvoiceReceiverInfoFolder\n",
                         "")},
      {"pattern of 260", "SourceFiles=" + p260 + "\n", 0, ""},
      {"pattern of 261", "SourceFiles=" + p261 + "\n", 3,
       "Parameter is faulty or missing: SourceFiles\n"},
      {"template of 500", "FinvoiceFileName=" + t500 + "\n", 0, ""},
      {"template of 501", "FinvoiceReceiverInfoFileName=" + t501 + "\n", 3,
       "Parameter is faulty or missing: FinvoiceReceiverInfoFileName\n"},
      {"repeated folder", "SourceArchiveFolder=a\nSourceArchiveFolder=a\n", 3,
       "Too many parameters: SourceArchiveFolder\n"},
      {"repeated with a bad length", "FinvoiceFileName=a\nFinvoiceFileName=\n", 3,
       "Parameter is faulty or missing: FinvoiceFileName\n"},
      {"repeated switch, same value", "ShowInfo=NO\nShowInfo=NO\n", 3,
       "Too many parameters: ShowInfo\n"},
      {"sixth pattern",
       "SourceFiles=1\nSourceFiles=2\nSourceFiles=3\n"
       "SourceFiles=4\nSourceFiles=5\nSourceFiles=6\n",
       3, "Too many parameters: SourceFiles\n"},
      {"sixth pattern too long",
       "SourceFiles=1\nSourceFiles=2\nSourceFiles=3\nSourceFiles=4\n"
       "SourceFiles=5\nSourceFiles=" +
           p261 + "\n",
       3, "Parameter is faulty or missing: SourceFiles\n"},
      {"nothing read after the faulty line", "ShowInfo=x\nShowInfo=YES\n", 3,
       "Parameter is faulty or missing: ShowInfo\n"},
  };
  for (const auto& c : cases) {
    console_.clear();
    EXPECT_EQ(read(c.content), c.result) << c.name;
    // The whole console text is compared, so a second message would fail the case. This shows that
    // reading stops at the first faulty line, and that a sixth pattern which is also too long is
    // reported for its length.
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

// Five is the largest number of patterns; a sixth is an error. The letters run backwards so that a
// list sorted by name could not pass for one kept in the order of the file.
TEST_F(ParameterFileTest, FivePatternsKeepTheirOrder) {
  ASSERT_EQ(read("SourceFiles=e\nSourceFiles=d\nSourceFiles=c\nSourceFiles=b\n"
                 "SourceFiles=a\n"),
            kSuccess);
  EXPECT_EQ(parameters_.SourceFileCount, 5);
  const char* expected[] = {"e", "d", "c", "b", "a"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(parameters_.SourceFiles[i], expected[i]);
}

// The length test of 2 to 3 bytes comes before the word is looked at. That is why "NOT" and "no!"
// count as no, while "NONE" is faulty although it begins the same way. "YESS" and "yes!" fail by
// their length, "YE" and "ja" by their letters.
TEST_F(ParameterFileTest, SwitchIsYesExactlyOrAnyWordBeginningWithNo) {
  const struct {
    const char* value;
    Switch state;  // kSwitchNotGiven: the value is faulty
  } cases[] = {
      {"yes", kSwitchYes},       {"Yes", kSwitchYes},       {"YES", kSwitchYes},
      {"yEs", kSwitchYes},       {"no", kSwitchNo},         {"No", kSwitchNo},
      {"nO", kSwitchNo},         {"NO", kSwitchNo},         {"NOT", kSwitchNo},
      {"no!", kSwitchNo},        {"No1", kSwitchNo},        {"Y", kSwitchNotGiven},
      {"YE", kSwitchNotGiven},   {"ja", kSwitchNotGiven},   {"YESS", kSwitchNotGiven},
      {"NONE", kSwitchNotGiven}, {"yes!", kSwitchNotGiven}, {"on", kSwitchNotGiven},
  };
  for (const auto& c : cases) {
    // Both switches follow the same rules, so each value is tried with each keyword.
    for (const char* keyword : {"ShowInfo", "Change_ISO-8859-15_to_ISO-8859-1"}) {
      console_.clear();
      const ResultCode result = read(std::string(keyword) + "=" + c.value + "\n");
      // The first letter is enough to tell the two keywords apart.
      const Switch state =
          keyword[0] == 'S' ? parameters_.ShowInfo : parameters_.ChangeEncoding;
      // For a faulty value only the result and the message are checked, not what the field holds.
      if (c.state == kSwitchNotGiven) {
        EXPECT_EQ(result, kParameterFaulty) << keyword << "=" << c.value;
        EXPECT_EQ(console_,
                  std::string("Parameter is faulty or missing: ") + keyword + "\n");
      } else {
        EXPECT_EQ(result, kSuccess) << keyword << "=" << c.value;
        EXPECT_EQ(state, c.state) << keyword << "=" << c.value;
        EXPECT_EQ(console_, "");
      }
    }
  }
}

// Each piece is treated like a line of its own. '#' and 1998 other bytes fill the first piece
// exactly, so the keyword opens the second and is obeyed. With one byte more, the second piece
// begins with an 'x' and the keyword is passed over. A comment line longer than 1999 bytes can
// therefore set a parameter.
TEST_F(ParameterFileTest, LinesAreTakenInPiecesOf1999Bytes) {
  const struct {
    std::string name;
    // A std::string can carry a zero byte inside, but only if its length is given: the last case
    // names 15 bytes, since a plain literal would end at the zero.
    std::string content;
    int result;
    Switch show_info;
    std::string console;
  } cases[] = {
      // The second piece of a long comment line is a keyword line of its own.
      {"keyword in the second piece", "#" + std::string(1998, 'x') + "ShowInfo=NO\n", 0,
       kSwitchNo, ""},
      {"keyword one byte later is no line start",
       "#" + std::string(1999, 'x') + "ShowInfo=NO\n", 0, kSwitchNotGiven, ""},
      {"long keyword line fails its length test",
       "ShowInfo=" + std::string(3000, 'N') + "\n", 3, kSwitchNotGiven,
       "Parameter is faulty or missing: ShowInfo\n"},
      {"line break of a full piece is an empty line",
       std::string(1999, '#') + "\nShowInfo=NO\n", 0, kSwitchNo, ""},
      {"carriage returns are trailing blanks", "ShowInfo=NO\r\r\n", 0, kSwitchNo, ""},
      {"last line without a line break", "ShowInfo=YES", 0, kSwitchYes, ""},
      {"a zero byte ends the line text", std::string("ShowInfo=NO\0 x\n", 15), 0,
       kSwitchNo, ""},
  };
  for (const auto& c : cases) {
    console_.clear();
    EXPECT_EQ(read(c.content), c.result) << c.name;
    // The field is checked after a failure too: a switch whose value is too long must remain not
    // given.
    EXPECT_EQ(parameters_.ShowInfo, c.show_info) << c.name;
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

// Writes each piece an observer is told of into the string behind context,
// as "line:text" ("line+:" for a later piece of a line), joined by '|'.
void note_piece(void* context, const ParameterPiece& piece) {
  // The context is the first member of the observer below; it must point to a std::string that
  // outlives the reading.
  auto* pieces = static_cast<std::string*>(context);
  if (!pieces->empty()) *pieces += "|";
  *pieces +=
      std::to_string(piece.line_number) + (piece.continued ? "+:" : ":") + piece.text;
}

// A zero byte ends the text of its piece but not the line: the rest up to the line break is
// skipped, and the next line still gets the next number. A reader that took the empty text for the
// end of the file would miss the keyword line behind it.
TEST_F(ParameterFileTest, LinesThatBeginWithAZeroByteAreNumberedAsLines) {
  using namespace std::string_literals;
  const struct {
    const char* behaviour;
    std::string content;
    std::string pieces;
  } cases[] = {
      {"zero byte alone on a line", "\0\nShowInfo=NO\n"s, "1:|2:ShowInfo=NO"},
      {"text behind a leading zero byte is not read", "\0x\n\0y\nShowInfo=NO\n"s,
       "1:|2:|3:ShowInfo=NO"},
      {"zero byte as the last byte of the file", "ShowInfo=NO\n\0"s, "1:ShowInfo=NO|2:"},
      {"zero byte first in the second piece of a long line",
       std::string(1999, '#') + "\0z\nShowInfo=NO\n"s,
       "1:" + std::string(1999, '#') + "|1+:|2:ShowInfo=NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    std::string pieces;
    // Only the piece callback records anything. The other two are empty functions and not null
    // pointers, so the test does not depend on how a null callback would be treated.
    const ParameterFileObserver observer = {&pieces, [](void*, bool) {}, note_piece,
                                            [](void*, const ParameterPiece&) {}};
    EXPECT_EQ(read(c.content, &observer), kSuccess);
    // In the last case the 1999 '#' fill the first piece, and the zero byte opens the second. That
    // piece is reported as empty and continued, still under number 1, so the keyword line behind
    // it is number 2.
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(parameters_.ShowInfo, kSwitchNo);
  }
}

// The content would be faulty if it were read, so success and a silent console show that no line
// got through. The failure is not reported to the caller.
TEST_F(ParameterFileTest, ReadFailureEndsTheReadingLikeTheEnd) {
  // The fault has to be planned before read(), which writes the file and reads it in one call and
  // leaves planned faults in place.
  add_fault({FaultCall::Read, "Param.txt", EIO});
  EXPECT_EQ(read("ShowInfo=x\n"), kSuccess);
  EXPECT_EQ(console_, "");
  EXPECT_EQ(parameters_.ShowInfo, kSwitchNotGiven);
}

// The value "x2" has an accepted length and fails only when its word is looked at. The order of
// the lines matters: the log path is known only after FinvoiceFolder has been read, so an earlier
// fault could not reach the log.
TEST_F(ParameterFileTest, FaultAfterFinvoiceFolderReachesTheLog) {
  const std::string out = folder_ / "Out";
  // The folder must exist beforehand, as the next test shows that the log does not create it.
  std::filesystem::create_directory(out);
  ASSERT_EQ(read("FinvoiceFolder=" + out + "\nShowInfo=x2\n"), kParameterFaulty);
  EXPECT_EQ(std::string(parameters_.LogPath),
            out + test::by_platform("/", "\\") + "Log.txt");
  // The log is finished before its file is compared, so that the check sees its final content.
  finish_log();
  EXPECT_EQ(console_, "Parameter is faulty or missing: ShowInfo\n");
  // The log ends its line with a carriage return and a line feed, the console with a line feed
  // alone.
  EXPECT_EQ(test::read_bytes(out + "/Log.txt"),
            "Parameter is faulty or missing: ShowInfo\r\n");
}

TEST_F(ParameterFileTest, FaultAfterFinvoiceFolderThatIsMissingReachesOnlyTheConsole) {
  const std::string out = folder_ / "Out";
  // The result is the same as with an existing folder: a log that cannot be written does not hide
  // or replace the fault itself.
  ASSERT_EQ(read("FinvoiceFolder=" + out + "\nShowInfo=x2\n"), kParameterFaulty);
  finish_log();
  EXPECT_EQ(console_, "Parameter is faulty or missing: ShowInfo\n");
  EXPECT_FALSE(test::exists(out));
}

// The demo's parameter file explains every keyword in comment lines.
std::string demo_parameter_file() {
  return test::read_bytes(test::test_data_folder() + "/../../examples/demo/Param.txt");
}

TEST_F(ParameterFileTest, DemoParameterFileGivesEveryKeyword) {
  ASSERT_EQ(read(demo_parameter_file()), kSuccess);
  EXPECT_EQ(console_, "");
  EXPECT_EQ(std::string(parameters_.LogPath),
            test::by_platform("Invoices/Log.txt", "Invoices\\Log.txt"));
  EXPECT_EQ(parameters_.ShowInfo, kSwitchNo);
  EXPECT_EQ(parameters_.ChangeEncoding, kSwitchYes);
  EXPECT_EQ(parameters_.SourceFileCount, 1);
  EXPECT_STREQ(parameters_.SourceFiles[0], "*.xml");
  // This expectation has a slash on each platform because archive folders are stored as written,
  // unlike the output folders.
  EXPECT_STREQ(parameters_.FinvoiceReceiverInfoArchiveFolder.value,
               "Receiver messages/Archive");
}

// The reader looks only at how a piece begins, so a comment in the demo could turn into a setting
// if it were too long or lost its '#'. Reading the comment lines alone shows that they set
// nothing.
TEST_F(ParameterFileTest, DemoCommentLinesAreNoKeywordLines) {
  std::string comments;
  const std::string content = demo_parameter_file();
  std::size_t keyword_lines = 0;
  for (std::size_t start = 0; start < content.size();) {
    // Each line is cut with its line break included, so the collected comments stay separate
    // lines. A last line without a break ends at the size of the content, which also ends the
    // loop.
    std::size_t end = content.find('\n', start);
    end = end == std::string::npos ? content.size() : end + 1;
    const std::string line = content.substr(start, end - start);
    if (line.rfind("#", 0) == 0) {
      comments += line;
    } else if (line.find('=') != std::string::npos) {
      ++keyword_lines;
    }
    start = end;
  }
  // There are 13 different keywords, and the demo gives each once. The count also keeps the test
  // from passing on an empty file, where no comment could do harm.
  EXPECT_EQ(keyword_lines, 13u);
  ASSERT_EQ(read(comments), kSuccess);
  EXPECT_EQ(console_, "");
  EXPECT_EQ(parameters_.SourceFileCount, 0);
  EXPECT_STREQ(parameters_.SourceFolder.value, "");
  EXPECT_STREQ(parameters_.FinvoiceFileName.text, "");
  EXPECT_EQ(parameters_.ShowInfo, kSwitchNotGiven);
  EXPECT_EQ(parameters_.ChangeEncoding, kSwitchNotGiven);
}

}  // namespace
}  // namespace fvsort
