// The run record: sources, their message files and outcomes as the batch
// notes them, also when a name is found taken at the last moment and the
// file is named again.
#include "report/run_record.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform_faulty.h"
#include "report/report.h"

namespace fvsort {
namespace {

// Feeds the run record by hand with the note_ calls a batch makes, then reads it back through
// recorded_sources() and recorded_failure_line(). A message joins the source noted last, while
// later calls find their entry by path, so the order of the calls decides what each entry holds.
// The fixture starts a new record before each test, which is why the tests can index sources from
// 0.
class RunRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    capture_console(&console_);
    start_run_record();
  }
  void TearDown() override { reset_faults(); }
  std::string console_;
};

// Both publications are noted after in/b.xml, yet out/A.xml is marked under in/a.xml: a message is
// found by its path, not through the latest source. No outcome is noted for in/b.xml, so it
// remains Handled.
TEST_F(RunRecordTest, MessagesBelongToTheSourceHandledWhenTheyWereNamed) {
  note_source("in/a.xml", 10);
  note_message("Finvoice", "out/A.xml");
  note_source("in/b.xml", 20);
  note_message("Finvoiceack", "fb/Finvoiceack.xml");
  note_published("out/A.xml");
  note_published("fb/Finvoiceack.xml");
  note_source_filed("in/a.xml", "in/old/a.xml");
  const std::vector<RecordedSource>& sources = recorded_sources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0].outcome, SourceOutcome::Filed);
  EXPECT_EQ(sources[0].archive, "in/old/a.xml");
  ASSERT_EQ(sources[0].messages.size(), 1u);
  EXPECT_TRUE(sources[0].messages[0].published);
  EXPECT_EQ(sources[1].outcome, SourceOutcome::Handled);
  EXPECT_EQ(sources[1].messages[0].kind, "Finvoiceack");
}

// The archive renames arrive before the filing that first mentions the archive, so the record has
// to remember them and follow the chain: a.xml to a_1.xml to a_2.xml.
TEST_F(RunRecordTest, NameFoundTakenAtTheLastMomentFollowsTheFileToItsNewName) {
  note_source("in/a.xml", 10);
  note_message("Finvoice", "out/A.xml");
  note_renamed("out/A.xml", "out/A_1.xml");
  note_published("out/A_1.xml");
  // The archive copy was named again as well; the filing names the old one.
  note_renamed("in/old/a.xml", "in/old/a_1.xml");
  note_renamed("in/old/a_1.xml", "in/old/a_2.xml");
  note_source_filed("in/a.xml", "in/old/a.xml");
  const RecordedSource& source = recorded_sources().at(0);
  EXPECT_EQ(source.messages[0].path, "out/A_1.xml");
  EXPECT_TRUE(source.messages[0].published);
  EXPECT_EQ(source.archive, "in/old/a_2.xml");
}

TEST_F(RunRecordTest, OutcomesGoToTheLatestUndecidedSourceOfThatPath) {
  // A source that stayed is handled again by a later pattern.
  note_source("in/a.xml", 10);
  // The two halves of the reason are joined with one blank between them.
  note_source_stays("No Finvoice invoices, Finvoiceack feedback or.",
                    "FinvoiceReceiverInfo receiver messages in the file.");
  note_source("in/a.xml", 10);
  // The first in/a.xml entry is already decided, so this outcome must land on the second and leave
  // the first reason alone. The last argument picks the outcome: false gives Stayed, true gives
  // Disappeared.
  note_source_kept("in/a.xml", "Source file changed while it was handled; it is kept.",
                   false);
  note_source("in/b.xml", 5);
  note_source_kept("in/b.xml", "Source file disappeared while it was handled.", true);
  const std::vector<RecordedSource>& sources = recorded_sources();
  EXPECT_EQ(
      sources[0].reason,
      "No Finvoice invoices, Finvoiceack feedback or. FinvoiceReceiverInfo receiver "
      "messages in the file.");
  EXPECT_EQ(sources[1].outcome, SourceOutcome::Stayed);
  EXPECT_EQ(sources[1].reason, "Source file changed while it was handled; it is kept.");
  EXPECT_EQ(sources[2].outcome, SourceOutcome::Disappeared);
}

TEST_F(RunRecordTest, FailureReportedIsTheLatestFailureLineAndProgressIsNot) {
  report_indented(kMsgSourceFileFaulty, "1234");
  EXPECT_EQ(recorded_failure_line(), "Source file faulty in position 1234");
  report_line(kMsgHandling, "in/b.xml");
  report_indented(kMsgWriting, "out/B.xml");
  EXPECT_EQ(recorded_failure_line(), "Source file faulty in position 1234");
  // The recorded line is the message alone; the path passed with it is left out.
  report_file_failure(kMsgWritingFailed, "out/B.xml");
  EXPECT_EQ(recorded_failure_line(), "Writing of file not succeeded.");
}

}  // namespace
}  // namespace fvsort
