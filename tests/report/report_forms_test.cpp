// Tests of the named forms of report: each gives the lines of its shape, and
// the failure forms put the platform's text first.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "report/report.h"

namespace fvsort {
namespace {

class ReportFormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    // Reports go on being added to this one string, so a test clears it between cases and does not
    // swap it for another.
    capture_console(&console_);
  }
  void TearDown() override { reset_faults(); }
  std::string console_;
};

struct FormCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table may not capture anything.
  void (*write)();
  const char* console;
};

// Leaves "No such file or directory" as the latest error text.
void fail_an_open() {
  // The planned fault fixes the error as ENOENT, so the text does not depend on what lies in the
  // working folder.
  add_fault({FaultCall::Open, "missing", ENOENT});
  FileHandle file;
  EXPECT_FALSE(open_for_reading("missing", &file));
}

TEST_F(ReportFormsTest, EachFormWritesItsShape) {
  // Forms with the same name take either a plain text or an entry of the message table, so both
  // kinds are tried.
  const FormCase cases[] = {
      {"line of a text", [] { report_line("T"); }, "T\n"},
      {"line of a text and its detail", [] { report_line("T ", "D"); }, "T D\n"},
      {"line of a table text", [] { report_line(kMsgHandling, "a"); }, "Handling a\n"},
      {"indented text", [] { report_indented("T"); }, "   T\n"},
      {"indented table text and detail", [] { report_indented(kMsgWriting, "a"); },
       "   Writing a\n"},
      {"two indented lines", [] { report_indented_lines(kMsgNoMessagesFirstLine, "D"); },
       "   No Finvoice invoices, Finvoiceack feedback or.\n   D\n"},
      {"no free name", [] { report_no_free_name("out/a"); },
       "   No individual name found for the file.\n   out/a\n"},
      {"error text",
       [] {
         // The failure has to come first in the same case: the error text is read when the report
         // is written and is that of the latest error.
         fail_an_open();
         report_error_text();
       },
       "   No such file or directory\n"},
      {"file failure without a path",
       [] {
         fail_an_open();
         // A null path drops the third line and does not leave an empty one.
         report_file_failure(kMsgReadingFailed, nullptr);
       },
       "   No such file or directory\n   Reading of file not succeeded.\n"},
      {"file failure with a path",
       [] {
         fail_an_open();
         report_file_failure(kMsgWritingFailed, "out/a");
       },
       "   No such file or directory\n   Writing of file not succeeded.\n   out/a\n"},
  };
  for (const FormCase& c : cases) {
    // Without this the output of the earlier cases would stand before that of this one.
    console_.clear();
    c.write();
    EXPECT_EQ(console_, c.console) << c.name;
  }
}

}  // namespace
}  // namespace fvsort
