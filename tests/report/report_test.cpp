// Tests of report: the shapes of its lines, the letter conversion and the
// life of the log file.
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    capture_console(&console_);
  }
  void TearDown() override {
    // Runs even when an ASSERT has ended the test early, so the next test does not start with this
    // one's log still attached.
    finish_log();
    reset_faults();
  }
  std::string console_;
};

struct ShapeCase {
  const char* name;
  const char* text;
  const char* detail;
  // Puts three spaces before each line written, hence also before a detail on its own line.
  bool indent;
  // Decides between "T D" on one line and T and D on two. It has no effect where text or detail is
  // null.
  bool own_line;
  const char* console;
};

TEST_F(ReportTest, TextAndDetailTakeEveryShape) {
  // With both null not even a line end is written. The last case shows that text and detail are
  // not used as format strings.
  const ShapeCase cases[] = {
      {"nothing", nullptr, nullptr, true, true, ""},
      {"text", "T", nullptr, false, true, "T\n"},
      {"text indented", "T", nullptr, true, false, "   T\n"},
      {"text and detail", "T ", "D", false, false, "T D\n"},
      {"indented, detail on the line", "T ", "D", true, false, "   T D\n"},
      {"detail on its own line", "T", "D", false, true, "T\nD\n"},
      {"both indented", "T", "D", true, true, "   T\n   D\n"},
      {"detail alone", nullptr, "D", false, true, "D\n"},
      {"detail alone indented", nullptr, "D", true, false, "   D\n"},
      {"percent sign verbatim", "Handling ", "a%sb%d", false, false, "Handling a%sb%d\n"},
  };
  for (const ShapeCase& c : cases) {
    console_.clear();
    report(c.text, c.detail, c.indent, c.own_line);
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

TEST_F(ReportTest, LettersGoToConsoleAndLogAsThePlatformWantsThem) {
  TempFolder folder;
  std::string log_path = folder / "Log.txt";
  attach_log(log_path.c_str());
  // ISO-8859-1 codes and console codes of the six letters, and a plain byte.
  const std::string iso = "\xE5\xE4\xF6\xC5\xC4\xD6", cp = "\x86\x84\x94\x8F\x8E\x99";
  // The text is in ISO-8859-1 codes and the detail in console codes, so on a converting platform
  // each target has one half to convert and one to leave. The console then gets the console codes
  // twice and the log the ISO-8859-1 codes twice. Elsewhere both get the bytes as given.
  report(iso.c_str(), (cp + "x").c_str(), false, false);
  // Finished before the file is read, so that everything reported is in it.
  finish_log();
  if (converts_nordic_letters()) {
    EXPECT_EQ(console_, cp + cp + "x\n");
    EXPECT_EQ(test::read_bytes(log_path), iso + iso + "x\r\n");
  } else {
    EXPECT_EQ(console_, iso + cp + "x\n");
    EXPECT_EQ(test::read_bytes(log_path), iso + cp + "x\r\n");
  }
}

TEST_F(ReportTest, BytesOfUtf8AndIsoNamesReachConsoleAndLogUnchanged) {
  if (converts_nordic_letters()) GTEST_SKIP() << "this platform converts letters";
  TempFolder folder;
  std::string log_path = folder / "Log.txt";
  attach_log(log_path.c_str());
  // "\xC3\x84" is an A with diaeresis in UTF-8: its second byte is the
  // ISO-8859-1 code of a with diaeresis, which a conversion would rewrite.
  const std::string utf8 = "in/\xC3\x84\xC3\xA4nekoski \xC5\xA0\xC4\x8D.xml";
  // Not valid UTF-8, as \xE4 cannot follow \xC4 there; names must pass through as bytes, whatever
  // their encoding.
  const std::string iso = "in/\xC4\xE4nekoski.xml";
  report_line(kMsgHandling, utf8.c_str());
  report_indented(kMsgWriting, iso.c_str());
  finish_log();
  EXPECT_EQ(console_, "Handling " + utf8 + "\n   Writing " + iso + "\n");
  EXPECT_EQ(test::read_bytes(log_path),
            "Handling " + utf8 + "\r\n   Writing " + iso + "\r\n");
}

TEST_F(ReportTest, LineFeedInsideAPathBecomesCrLfInTheLogOnly) {
  TempFolder folder;
  std::string log_path = folder / "Log.txt";
  attach_log(log_path.c_str());
  // Two line feeds in the path and one at the end of the line give three CR LF pairs in the log,
  // while the console keeps the bare line feeds.
  report_line(kMsgHandling, "in/two\nlines\n.xml");
  report_indented_lines(kMsgNoMessagesFirstLine, "a\nb");
  finish_log();
  EXPECT_EQ(console_,
            "Handling in/two\nlines\n.xml\n"
            "   No Finvoice invoices, Finvoiceack feedback or.\n   a\nb\n");
  EXPECT_EQ(test::read_bytes(log_path),
            "Handling in/two\r\nlines\r\n.xml\r\n"
            "   No Finvoice invoices, Finvoiceack feedback or.\r\n   a\r\nb\r\n");
}

TEST_F(ReportTest, ConversionLeavesOtherBytesAlone) {
  std::string all;
  // Byte 0 is left out because it would end the C string. Place i thus holds the value i + 1,
  // which is what the failure messages print.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  // One byte more than the 255 for the terminating zero; the conversions go byte for byte and do
  // not change the length.
  std::string console(all.size() + 1, '\0'), log(all.size() + 1, '\0');
  to_console_text(all.c_str(), console.data());
  to_log_text(all.c_str(), log.data());
  const std::string iso = "\xE5\xE4\xF6\xC5\xC4\xD6", cp = "\x86\x84\x94\x8F\x8E\x99";
  for (std::size_t i = 0; i < 255; ++i) {
    const char b = all[i];
    // A letter has the same place in both strings, so the place found in one gives its code in the
    // other. For \xE5 the place in iso is 0: the console text gets cp[0], \x86, while the log text
    // keeps \xE5, which is not in cp. The converters are called directly, so this holds on
    // platforms where report does not convert too.
    const auto in_iso = iso.find(b), in_cp = cp.find(b);
    EXPECT_EQ(console[i], in_iso != std::string::npos ? cp[in_iso] : b) << i + 1;
    EXPECT_EQ(log[i], in_cp != std::string::npos ? iso[in_cp] : b) << i + 1;
  }
}

TEST_F(ReportTest, LogIsEmptiedByTheFirstMessageAndKeepsCrLf) {
  TempFolder folder;
  std::string log_path = folder / "Log.txt";
  // An old log must not survive into the new one: the first message empties the file, and the
  // second is added after it.
  test::write_bytes(log_path, "old run\r\n");
  attach_log(log_path.c_str());
  report(kMsgHandling, "a", false, false);
  report(kMsgNoMessagesFirstLine, message_text(kMsgNoMessagesSecondLine), true, true);
  finish_log();
  EXPECT_EQ(test::read_bytes(log_path),
            "Handling a\r\n   No Finvoice invoices, Finvoiceack feedback or.\r\n"
            "   FinvoiceReceiverInfo receiver messages in the file.\r\n");
}

TEST_F(ReportTest, UnusedLogIsDeletedAndEmptyPathTouchesNothing) {
  TempFolder folder;
  std::string log_path = folder / "Log.txt";
  test::write_bytes(log_path, "stale");
  attach_log(log_path.c_str());
  report(nullptr, nullptr, false, false);  // writes nothing, opens nothing
  finish_log();
  // The log of an earlier run is removed although this run never opened it, so a log that exists
  // after a run holds messages of that run.
  EXPECT_FALSE(test::exists(log_path));

  test::write_bytes(log_path, "stale");
  char empty[1] = "";
  attach_log(empty);
  // This does write a message, but no log stands at the old path any more, so the stale file is
  // neither emptied nor deleted.
  report("x", nullptr, false, false);
  finish_log();
  EXPECT_EQ(test::read_bytes(log_path), "stale");
}

TEST_F(ReportTest, LogThatCannotBeOpenedYetIsOpenedLater) {
  TempFolder folder;
  // The folder "Later" does not exist yet, so the log cannot be opened for the first message.
  std::string log_path = folder / "Later/Log.txt";
  attach_log(log_path.c_str());
  report("before", nullptr, false, false);
  ASSERT_TRUE(create_folder((folder / "Later").c_str()));
  // A failed opening is not final: the next message tries again. The earlier message is not kept
  // for the log, which therefore holds "after" alone, while the console has both.
  report("after", nullptr, false, false);
  finish_log();
  EXPECT_EQ(console_, "before\nafter\n");
  EXPECT_EQ(test::read_bytes(log_path), "after\r\n");
}

}  // namespace
}  // namespace fvsort
