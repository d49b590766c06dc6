// Tests of the batch against sources that change while they are handled,
// through the call hook of the POSIX fault layer: the change comes at an
// exact moment of the run.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sources/batch_fixture.h"
#include "support/table_case.h"

namespace fvsort {
namespace {

class ChangingSources : public BatchTest {};

// Sources wait for the flush at the end of their pattern. One that another
// process changes meanwhile stays with none of its files published; one
// that disappears keeps its published files, the only copy left.
TEST_F(ChangingSources, ASourceThatChangedOrDisappearedWhileWaitingIsKept) {
  write_bytes(source("a-gone.xml"), kMessage);
  write_bytes(source("b-grown.xml"), kMessage);
  write_bytes(source("c-later.xml"), kMessage);
  bool changed = false;
  set_call_hook([&](FaultCall call, const char* path) {
    if (changed || call != FaultCall::Open || std::strstr(path, "c-later") == nullptr)
      return;
    changed = true;
    std::filesystem::remove(source("a-gone.xml"));
    write_bytes(source("b-grown.xml"), kMessage + "late");
  });
  EXPECT_EQ(run("*.*"), 0);
  set_call_hook(nullptr);
  EXPECT_EQ(console_,
            handling("a-gone.xml") + writing_feedback("Finvoiceack.xml") +
                filing("a-gone.xml") + " \n" + handling("b-grown.xml") +
                writing_feedback("Finvoiceack_1.xml") + filing("b-grown.xml") + " \n" +
                handling("c-later.xml") + writing_feedback("Finvoiceack_2.xml") +
                filing("c-later.xml") +
                " \n   Source file disappeared while it was handled.\n   " +
                source("a-gone.xml") +
                "\n   Source file changed while it was handled; it is kept.\n   " +
                source("b-grown.xml") + "\n" + kDiscarded);
  EXPECT_EQ(read_bytes(source("b-grown.xml")), kMessage + "late");
  EXPECT_EQ(archived(), std::vector<std::string>{"c-later.xml"});
  EXPECT_EQ(
      list_names(temp_ / "Feedback"),
      (std::vector<std::string>{"Archive", "Finvoiceack.xml", "Finvoiceack_2.xml"}));
}

// Bytes appended after the listing and before the source is opened are
// split and filed with the rest, whether the source is moved or copied into
// the archive: no message goes into the archive unsplit.
TEST_F(ChangingSources, BytesAppendedBeforeTheOpenAreSplitToo) {
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "copied" : "moved");
    const std::string name = copied ? "b.xml" : "a.xml";
    write_bytes(source(name), kMessage);
    if (copied) add_fault({FaultCall::Rename, "Archive/", EXDEV});
    bool appended = false;
    set_call_hook([&](FaultCall call, const char* path) {
      if (appended || call != FaultCall::Open ||
          std::strstr(path, name.c_str()) == nullptr)
        return;
      appended = true;
      write_bytes(source(name), kMessage + kMessage);
    });
    EXPECT_EQ(run("*.*"), 0);
    set_call_hook(nullptr);
    EXPECT_TRUE(appended);
    const std::string second = copied ? "Finvoiceack_3.xml" : "Finvoiceack_1.xml";
    EXPECT_NE(console_.find(writing_feedback(second)), std::string::npos) << console_;
    EXPECT_TRUE(exists(temp_ / ("Feedback/" + second)));
    EXPECT_EQ(read_bytes(archive(name)), kMessage + kMessage);
    EXPECT_FALSE(exists(source(name)));
  }
}

struct StayingCase {
  const char* behaviour;
  std::string bytes;
  std::vector<Fault> faults;
  // Replaces the source by a new file of the same size while it waits.
  bool replaced;
  ResultCode result;
  std::string lines;  // after "Handling "; <source> stands for its path
};

// A failing case prints its behaviour.
void PrintTo(const StayingCase& c, std::ostream* out) { *out << c.behaviour; }

class SourcesThatStay : public BatchTest,
                        public ::testing::WithParamInterface<StayingCase> {};

// The source stays byte for byte, no message file and no archive copy of it
// stands anywhere, and the lines say why.
TEST_P(SourcesThatStay, KeepTheSourceWithNoFileOfItPublished) {
  const StayingCase& c = GetParam();
  write_bytes(source("a.xml"), c.bytes);
  for (const Fault& fault : c.faults) add_fault(fault);
  const std::string replacement(c.bytes.size(), 'x');
  bool done = false;
  if (c.replaced) {
    // While it is split: the open file is the old one, its path names the
    // new one from then on.
    set_call_hook([&](FaultCall call, const char* at) {
      if (done || call != FaultCall::Read || std::strstr(at, "a.xml") == nullptr) return;
      done = true;
      write_bytes(source("new.xml"), replacement);
      std::filesystem::rename(source("new.xml"), source("a.xml"));
    });
  }
  EXPECT_EQ(run("*.*"), c.result);
  set_call_hook(nullptr);
  std::string lines = c.lines;
  for (const auto& [marker, value] :
       {std::pair<std::string, std::string>{"<source>", source("a.xml")},
        {"<archive>", archive("")},
        {"<root>", temp_.path() + "/"}}) {
    for (std::size_t at; (at = lines.find(marker)) != std::string::npos;) {
      lines.replace(at, marker.size(), value);
    }
  }
  EXPECT_EQ(console_, handling("a.xml") + lines);
  EXPECT_EQ(read_bytes(source("a.xml")), c.replaced ? replacement : c.bytes);
  EXPECT_EQ(archived(), std::vector<std::string>{});
  for (const char* folder : {"Feedback", "Invoices", "Receiver messages"}) {
    EXPECT_EQ(list_names(temp_ / folder), std::vector<std::string>{"Archive"}) << folder;
  }
}

// Messages of the three kinds in turn keep every root search ahead of the
// NUL byte until the fifth message.
const std::string kThreeKinds =
    "<?xml version=\"1.0\"?><Finvoice>i</Finvoice>" + kMessage +
    "<?xml version=\"1.0\"?><FinvoiceReceiverInfo>r</FinvoiceReceiverInfo>";

INSTANTIATE_TEST_SUITE_P(
    Reasons, SourcesThatStay,
    ::testing::Values(
        StayingCase{"another process still writes it",
                    kMessage,
                    {{FaultCall::Lease, "a.xml", EAGAIN}},
                    false,
                    kSuccess,
                    "   Source file is still being written; it stays for the next run.\n"
                    "   <source>\n \n"},
        StayingCase{
            "a NUL byte after four messages",
            kThreeKinds + kThreeKinds + std::string(1, '\0'),
            {},
            false,
            kNulByte,
            "   Writing <root>Invoices/1.xml\n   Writing <root>Feedback/Finvoiceack.xml\n"
            "   Writing <root>Receiver messages/1.xml\n   Writing "
            "<root>Invoices/2.xml\n"
            "   Source file faulty in position 319\n" +
                kDiscarded},
        StayingCase{
            "replaced by a file of the same size before its flush",
            kMessage,
            {},
            true,
            kSuccess,
            "   Writing <root>Feedback/Finvoiceack.xml\nFiling <archive>a.xml\n \n"
            "   Source file changed while it was handled; it is kept.\n"
            "   <source>\n" +
                kDiscarded}),
    test::BehaviourName());

// A source with more messages than one flush takes publishes them all at
// its filing, none before: one that changes meanwhile has none published.
TEST_F(ChangingSources, ASourceLargerThanTheBoundIsPublishedWholeOrNotAtAll) {
  std::string bytes;
  for (int i = 0; i < 20; ++i) bytes += kMessage;
  for (const bool grows : {false, true}) {
    SCOPED_TRACE(grows ? "grows" : "stays as it is");
    test::make_run_folders(temp_ / (grows ? "grows" : "same"), &parameters_);
    start_publication(64 + 8);
    const std::string path = std::string(parameters_.SourceFolder.value) + "a.xml";
    write_bytes(path, bytes);
    write_bytes(std::string(parameters_.SourceFolder.value) + "b.xml", kMessage);
    const std::string feedback = parameters_.FinvoiceackFolder.value;
    int listed_early = -1;
    set_call_hook([&](FaultCall call, const char* at) {
      if (call != FaultCall::Open || std::strstr(at, "b.xml") == nullptr ||
          listed_early >= 0) {
        return;
      }
      // Before the source is filed its messages have no names of their own;
      // those that waited beyond a flush have hidden ones.
      listed_early = 0;
      for (const std::string& name : list_names(feedback)) {
        listed_early += name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0;
      }
      if (grows) write_bytes(path, bytes + "more");
    });
    EXPECT_EQ(run("*.*"), 0);
    set_call_hook(nullptr);
    EXPECT_EQ(listed_early, 0);
    for (const std::string& name : list_names(feedback)) {
      EXPECT_EQ(name.find("~fvsort-"), std::string::npos) << name;
    }
    EXPECT_EQ(list_names(feedback).size(), grows ? 2u : 22u);
    EXPECT_EQ(exists(path), grows);
  }
}

// A source that stays after its files were published (here its query just
// before it leaves fails) keeps the batch's record; the next run completes
// it: the source is filed without its message being published again (or,
// when the message's file is gone, with it written again under its recorded
// name), and the record goes.
TEST_F(ChangingSources, TheNextRunCompletesASourceThatStayedAfterItsPublication) {
  for (const bool message_gone : {false, true}) {
    SCOPED_TRACE(message_gone ? "its message file is gone" : "its message file stands");
    test::make_run_folders(temp_ / (message_gone ? "gone" : "stands"), &parameters_);
    start_publication(1024);
    reset_faults();
    capture_console(&console_);
    console_.clear();
    const std::string path = std::string(parameters_.SourceFolder.value) + "a.xml";
    const std::string message =
        std::string(parameters_.FinvoiceackFolder.value) + "Finvoiceack.xml";
    const std::string archived_path =
        std::string(parameters_.SourceArchiveFolder.value) + "a.xml";
    write_bytes(path, kMessage);
    add_fault({FaultCall::Stat, "/a.xml", EIO, 1, 1});
    EXPECT_EQ(run("*.*"), 0);
    EXPECT_EQ(console_, "Handling " + path + "\n   Writing " + message + "\nFiling " +
                            archived_path +
                            "\n \n   Source file disappeared while it was handled.\n   " +
                            path + "\n");
    EXPECT_TRUE(exists(path));
    if (message_gone) std::filesystem::remove(message);
    reset_faults();
    capture_console(&console_);
    console_.clear();
    start_publication(1024);
    EXPECT_EQ(finish_sources(complete_earlier_runs(&parameters_, 0, 0)), 0);
    EXPECT_EQ(console_, "Completing " + path + "\n" +
                            (message_gone ? "   Writing " + message + "\n" : "") +
                            "Filing " + archived_path + "\n \n");
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(read_bytes(archived_path), kMessage);
    EXPECT_EQ(read_bytes(message), kMessage + "\r\n");
    EXPECT_EQ(list_names(parameters_.SourceArchiveFolder.value),
              std::vector<std::string>{"a.xml"});
    EXPECT_EQ(list_names(parameters_.FinvoiceackFolder.value),
              (std::vector<std::string>{"Archive", "Finvoiceack.xml"}));
  }
}

// A recorded move whose archive name another file took after the killed
// run: the source is not deleted as if that file were its filing, it is
// moved under a name found again (its line comes with the move, after the
// separator), and the other file is left alone.
TEST_F(ChangingSources, TheNextRunMovesARecordedSourceWhoseArchiveNameWasTaken) {
  test::make_run_folders(temp_ / "taken", &parameters_);
  start_publication(1024);
  reset_faults();
  capture_console(&console_);
  const std::string path = std::string(parameters_.SourceFolder.value) + "a.xml";
  const std::string archived_path =
      std::string(parameters_.SourceArchiveFolder.value) + "a.xml";
  write_bytes(path, kMessage);
  add_fault({FaultCall::Stat, "/a.xml", EIO, 1, 1});
  EXPECT_EQ(run("*.*"), 0);
  ASSERT_TRUE(exists(path));
  write_bytes(archived_path, "theirs");
  reset_faults();
  capture_console(&console_);
  console_.clear();
  start_publication(1024);
  EXPECT_EQ(finish_sources(complete_earlier_runs(&parameters_, 0, 0)), 0);
  const std::string renamed =
      std::string(parameters_.SourceArchiveFolder.value) + "a_1.xml";
  EXPECT_EQ(console_, "Completing " + path + "\nFiling " + archived_path +
                          "\n \nFiling " + renamed + "\n");
  EXPECT_FALSE(exists(path));
  EXPECT_EQ(read_bytes(archived_path), "theirs");
  EXPECT_EQ(read_bytes(renamed), kMessage);
  EXPECT_EQ(list_names(parameters_.FinvoiceackFolder.value),
            (std::vector<std::string>{"Archive", "Finvoiceack.xml"}));
}

// Runs around a source that an earlier run recorded: the folders of one
// case, a fresh start of each run, and the case's texts with the paths.
class RecordedSourceTest : public BatchTest {
 protected:
  void make_folders(const char* name) {
    test::make_run_folders(temp_ / name, &parameters_);
    path_ = std::string(parameters_.SourceFolder.value) + "a.xml";
    archived_ = std::string(parameters_.SourceArchiveFolder.value) + "a.xml";
    feedback_ = parameters_.FinvoiceackFolder.value;
    start_run();
  }
  void start_run() {
    reset_faults();
    capture_console(&console_);
    console_.clear();
    start_publication(1024);
  }
  // The first run, started by make_folders(): the source's query just
  // before it leaves fails, so its messages are published and it stays with
  // its record.
  void publish_and_stay(const std::string& bytes) {
    write_bytes(path_, bytes);
    add_fault({FaultCall::Stat, "/a.xml", EIO, 1, 1});
    EXPECT_EQ(run("*.*"), 0);
    ASSERT_TRUE(exists(path_));
  }
  // text with <source>, <archived> and <feedback> replaced by the paths.
  std::string with_paths(std::string text) const {
    for (const auto& [place, value] :
         {std::pair<std::string, std::string>{"<source>", path_},
          {"<archived>", archived_},
          {"<feedback>", feedback_}}) {
      for (std::size_t at; (at = text.find(place)) != std::string::npos;) {
        text.replace(at, place.size(), value);
      }
    }
    return text;
  }

  std::string path_, archived_, feedback_;
};

// How another file came to stand under a recorded message name: it took the
// name at the last moment, so the message was published under the next
// number, or it took the name after the run was killed before the message
// was published at all.
struct TakenRecordedNameCase {
  const char* behaviour;
  bool taken_at_publication;
  std::string console;  // of the completion; <source>, <archived>, <feedback>
};

// A failing case prints its behaviour.
void PrintTo(const TakenRecordedNameCase& c, std::ostream* out) { *out << c.behaviour; }

class TakenRecordedNames : public RecordedSourceTest,
                           public ::testing::WithParamInterface<TakenRecordedNameCase> {};

// The completion knows the message's file by its bytes, not by the recorded
// name: the message exists once, beside the other file.
TEST_P(TakenRecordedNames, LeaveTheMessageFiledExactlyOnce) {
  const TakenRecordedNameCase& c = GetParam();
  make_folders("run");
  bool taken = false;
  set_call_hook([&](FaultCall call, const char*) {
    if (!c.taken_at_publication || taken ||
        (call != FaultCall::Link && call != FaultCall::LinkByDescriptor)) {
      return;
    }
    taken = true;
    write_bytes(feedback_ + "Finvoiceack.xml", "theirs");
  });
  publish_and_stay(kMessage);
  set_call_hook(nullptr);
  EXPECT_EQ(taken, c.taken_at_publication);
  if (!c.taken_at_publication) {
    // Killed before the publication: the name is free, then another's.
    std::filesystem::remove(feedback_ + "Finvoiceack.xml");
    write_bytes(feedback_ + "Finvoiceack.xml", "theirs");
  }
  start_run();
  EXPECT_EQ(finish_sources(complete_earlier_runs(&parameters_, 0, 0)), 0);
  EXPECT_EQ(console_, with_paths(c.console));
  EXPECT_FALSE(exists(path_));
  EXPECT_EQ(read_bytes(archived_), kMessage);
  EXPECT_EQ(read_bytes(feedback_ + "Finvoiceack.xml"), "theirs");
  EXPECT_EQ(read_bytes(feedback_ + "Finvoiceack_1.xml"), kMessage + "\r\n");
  EXPECT_EQ(list_names(feedback_), (std::vector<std::string>{"Archive", "Finvoiceack.xml",
                                                             "Finvoiceack_1.xml"}));
}

INSTANTIATE_TEST_SUITE_P(
    ChangingSources, TakenRecordedNames,
    ::testing::Values(
        TakenRecordedNameCase{"taken at its publication", true,
                              "Completing <source>\nFiling <archived>\n \n"},
        TakenRecordedNameCase{
            "taken before its publication", false,
            "Completing <source>\n   Writing <feedback>Finvoiceack_1.xml\n"
            "Filing <archived>\n \n"}),
    test::BehaviourName());

// What became of a recorded source after the run that published its
// messages stayed and before the next run: the file grew, or another file
// took the name of a repeated message's file, whose twin must not pass for
// it.
struct RecordedChangeCase {
  const char* behaviour;
  std::string first;     // the source as the first run split it
  std::string appended;  // added to it after that run
  const char* replaced;  // a message file another took after that run, or nullptr
  // The completion's lines after "Completing <source>\n"; <feedback>,
  // <archived> and <source> stand for the paths.
  std::string lines;
  bool stays;                              // the source stays for a later run
  std::vector<std::string> message_files;  // in the feedback folder
};

// A failing case prints its behaviour.
void PrintTo(const RecordedChangeCase& c, std::ostream* out) { *out << c.behaviour; }

class RecordedSourcesThatChanged
    : public RecordedSourceTest,
      public ::testing::WithParamInterface<RecordedChangeCase> {};

// Every message of the source ends up filed once: the published ones are
// known by their bytes, the rest are written, and a source that ends inside
// a message stays, with its record, until it is whole.
TEST_P(RecordedSourcesThatChanged, FileEveryMessageOnce) {
  const RecordedChangeCase& c = GetParam();
  make_folders("changed");
  publish_and_stay(c.first);
  write_bytes(path_, c.first + c.appended);
  if (c.replaced != nullptr) write_bytes(feedback_ + c.replaced, "theirs");
  // A later run: the completion, then the pattern, which must not take the
  // source for a new one.
  const auto later_run = [&] {
    start_run();
    ResultCode result = complete_earlier_runs(&parameters_, 0, 0);
    if (result == kSuccess) result = process_source_pattern(&parameters_, "*.*");
    return finish_sources(result);
  };
  EXPECT_EQ(later_run(), 0);
  EXPECT_EQ(console_, with_paths("Completing <source>\n" + c.lines));
  std::vector<std::string> names = c.message_files;
  names.insert(names.begin(), "Archive");
  EXPECT_EQ(list_names(feedback_), names);
  EXPECT_EQ(exists(path_), c.stays);
  if (!c.stays) {
    EXPECT_EQ(read_bytes(archived_), c.first + c.appended);
    return;
  }
  EXPECT_EQ(read_bytes(path_), c.first + c.appended);
  // Once the delivery is whole, the next run completes it with the rest.
  write_bytes(path_, c.first + c.appended + "</Finvoiceack>");
  EXPECT_EQ(later_run(), 0);
  EXPECT_FALSE(exists(path_));
  names.push_back("Finvoiceack_1.xml");
  EXPECT_EQ(list_names(feedback_), names);
  EXPECT_EQ(read_bytes(feedback_ + "Finvoiceack_1.xml"),
            "<?xml version=\"1.0\"?><Finvoiceack>c</Finvoiceack>\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    ChangingSources, RecordedSourcesThatChanged,
    ::testing::Values(
        RecordedChangeCase{
            "a source that grew by a message",
            kMessage,
            kMessage,
            nullptr,
            "   Writing <feedback>Finvoiceack_1.xml\nFiling <archived>\n \n",
            false,
            {"Finvoiceack.xml", "Finvoiceack_1.xml"}},
        RecordedChangeCase{
            "a source that grew by part of a message",
            kMessage,
            "<?xml version=\"1.0\"?><Finvoiceack>c",
            nullptr,
            "   Source file ends inside a message; it stays for the next run.\n"
            "   <source>\n \n",
            true,
            {"Finvoiceack.xml"}},
        RecordedChangeCase{
            "another took the name of a repeated message's file",
            kMessage + kMessage,
            "",
            "Finvoiceack_1.xml",
            "   Writing <feedback>Finvoiceack_2.xml\nFiling <archived>\n \n",
            false,
            {"Finvoiceack.xml", "Finvoiceack_1.xml", "Finvoiceack_2.xml"}}),
    test::BehaviourName());

}  // namespace
}  // namespace fvsort
