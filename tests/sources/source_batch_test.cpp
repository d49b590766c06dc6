// Tests of process_source_pattern: which files are handled, what is filed,
// kept and deleted, the lines reported and what remains after each failure.
#include "sources/source_batch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "names/name_memory.h"
#include "platform/platform_faulty.h"
#include "split/message_splitter.h"
#include "support/platform_choice.h"
#include "support/run_fixture.h"
#include "support/run_setup.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::exists;
using test::list_names;
using test::read_bytes;
using test::write_bytes;

const std::string kMessage = "<?xml version=\"1.0\"?><Finvoiceack>b</Finvoiceack>";
const std::string kNotice =
    "   No Finvoice invoices, Finvoiceack feedback or.\n"
    "   FinvoiceReceiverInfo receiver messages in the file.\n";

std::string error_text(int error) { return std::strerror(error); }

class BatchTest : public test::RunFolderTest {
 protected:
  std::string source(const std::string& name) const {
    return temp_ / ("Incoming material/" + name);
  }
  std::string archive(const std::string& name) const {
    return temp_ / ("Incoming material/Archive/" + name);
  }
  std::string handling(const std::string& name) const {
    return "Handling " + source(name) + "\n";
  }
  std::string filing(const std::string& name) const {
    return "Filing " + archive(name) + "\n";
  }
  std::string writing_feedback(const std::string& name) const {
    return "   Writing " + temp_.path() + "/Feedback/" + name + "\n";
  }
  std::vector<std::string> archived() const {
    return list_names(temp_ / "Incoming material/Archive");
  }
};

TEST_F(BatchTest, APatternMatchingNothingReportsNothing) {
  write_bytes(source("a.xml"), kMessage);
  EXPECT_EQ(process_source_pattern(&parameters_, "*.txt"), 0);
  EXPECT_EQ(console_, "");
  EXPECT_TRUE(exists(source("a.xml")));
}

TEST_F(BatchTest, SubfoldersAreSkippedSilently) {
  std::filesystem::create_directory(source("sub.xml"));
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 0);
  EXPECT_EQ(console_, "");
}

TEST_F(BatchTest, FilesTheSourceAndDeletesIt) {
  const std::string bytes = "junk" + kMessage + "\r\nrest";
  write_bytes(source("a.xml"), bytes);
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 0);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + " \n");
  EXPECT_FALSE(exists(source("a.xml")));
  EXPECT_EQ(read_bytes(archive("a.xml")), bytes);
  EXPECT_EQ(read_bytes(temp_ / "Feedback/Finvoiceack.xml"), kMessage + "\r\n");
  EXPECT_EQ(list_names(temp_ / "Incoming material"), std::vector<std::string>{"Archive"});
}

TEST_F(BatchTest, HandlesFilesInNameOrderWithoutRegardToCase) {
  write_bytes(source("b.xml"), kMessage);
  write_bytes(source("A.xml"), kMessage);
  EXPECT_EQ(process_source_pattern(&parameters_, "*.XML"), 0);
  EXPECT_EQ(console_, handling("A.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("A.xml") + " \n" + handling("b.xml") +
                          writing_feedback("Finvoiceack_1.xml") + filing("b.xml") +
                          " \n");
}

TEST_F(BatchTest, ATakenArchiveNameGetsANumber) {
  write_bytes(archive("x.txt"), "older");
  write_bytes(source("x.txt"), kMessage);
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 0);
  EXPECT_EQ(console_, handling("x.txt") + writing_feedback("Finvoiceack.xml") +
                          filing("x_1.txt") + " \n");
  EXPECT_EQ(read_bytes(archive("x.txt")), "older");
  EXPECT_EQ(read_bytes(archive("x_1.txt")), kMessage);
}

TEST_F(BatchTest, FilesWithoutMessagesStayWithTheNotice) {
  struct {
    const char* name;
    std::uintmax_t size;  // 0: the bytes below
    std::string bytes;
  } const cases[] = {
      {"empty.xml", 0, ""},
      {"plain.xml", 0, "<Finvoice>no declaration</Finvoice>"},
      // Sparse files: their sizes do not fit the splitter's signed 32 bits.
      {"two-gib.xml", 2147483648ull, ""},
      {"four-gib.xml", 4294967296ull + 100, ""},
  };
  std::string expected;
  for (const auto& c : cases) {
    write_bytes(source(c.name), c.size == 0 ? c.bytes : kMessage);
    if (c.size != 0) std::filesystem::resize_file(source(c.name), c.size);
  }
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 0);
  for (const char* name : {"empty.xml", "four-gib.xml", "plain.xml", "two-gib.xml"}) {
    expected += handling(name) + kNotice + " \n";
    EXPECT_TRUE(exists(source(name))) << name;
  }
  EXPECT_EQ(console_, expected);
  EXPECT_EQ(archived(), std::vector<std::string>{});
  EXPECT_EQ(list_names(temp_ / "Feedback"), std::vector<std::string>{"Archive"});
}

TEST_F(BatchTest, CopiesTheSourceInChunksOfAtMost2009Bytes) {
  struct {
    std::size_t size;
    std::uint64_t archive_writes;
  } const cases[] = {{2009, 1}, {2010, 2}, {4019, 3}};
  for (const auto& c : cases) {
    const std::string bytes = kMessage + std::string(c.size - kMessage.size(), 'x');
    const std::string name = std::to_string(c.size) + ".xml";
    write_bytes(source(name), bytes);
    const std::uint64_t before = call_count(FaultCall::Write);
    ASSERT_EQ(process_source_pattern(&parameters_, name.c_str()), 0);
    // One chunk and the line break for the message file, then the copy.
    EXPECT_EQ(call_count(FaultCall::Write) - before, 2 + c.archive_writes) << c.size;
    EXPECT_EQ(read_bytes(archive(name)), bytes);
  }
}

TEST_F(BatchTest, NamesTooLongForTheirFoldersEndTheRunUntouched) {
  // A folder value of 230 bytes, wherever the temporary folder lies.
  const std::string long_folder = temp_ / std::string(229 - temp_.path().size(), 'f');
  struct {
    const char* keyword;
    bool long_source_folder;
  } const cases[] = {{"SourceFolder", true}, {"SourceArchiveFolder", false}};
  for (const auto& c : cases) {
    test::make_run_folders(temp_.path(), &parameters_);
    FolderParameter* folder = c.long_source_folder ? &parameters_.SourceFolder
                                                   : &parameters_.SourceArchiveFolder;
    test::set_folder(folder, long_folder);
    // The name brings the folder value to exactly 260 or 253 bytes.
    const int limit = c.long_source_folder ? 260 : 253;
    const std::string name(static_cast<std::size_t>(limit - folder->length), 'n');
    const std::string path =
        std::string(parameters_.SourceFolder.value,
                    static_cast<std::size_t>(parameters_.SourceFolder.length)) +
        name;
    write_bytes(test::long_path(path), kMessage);
    console_.clear();
    EXPECT_EQ(process_source_pattern(&parameters_, "*"), 3);
    EXPECT_EQ(console_,
              std::string("Parameter is faulty or missing: ") + c.keyword + "\n");
    EXPECT_TRUE(exists(test::long_path(path)));
    std::filesystem::remove(test::long_path(path));
  }
  // One byte shorter fits: the file is filed.
  test::make_run_folders(temp_.path(), &parameters_);
  test::set_folder(&parameters_.SourceArchiveFolder, long_folder);
  const std::string name(
      static_cast<std::size_t>(252 - parameters_.SourceArchiveFolder.length), 'n');
  write_bytes(source(name), kMessage);
  EXPECT_EQ(process_source_pattern(&parameters_, "*"), 0);
  EXPECT_TRUE(exists(long_folder + "/" + name));
}

TEST_F(BatchTest, ASplitterFailureKeepsTheSourceAndEarlierFiles) {
  write_bytes(source("a.xml"), kMessage);
  // The searches for the absent kinds reach the NUL byte before any message
  // of this file is written.
  const std::string faulty = kMessage + kMessage + std::string(1, '\0');
  write_bytes(source("b.xml"), faulty);
  EXPECT_EQ(process_source_pattern(&parameters_, "a.*"), 0);
  EXPECT_EQ(process_source_pattern(&parameters_, "b.*"), 8);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + " \n" + handling("b.xml") +
                          "   Source file faulty in position 99\n");
  EXPECT_FALSE(exists(source("a.xml")));
  EXPECT_EQ(read_bytes(source("b.xml")), faulty);
  EXPECT_EQ(archived(), std::vector<std::string>{"a.xml"});
}

struct BatchFailure {
  const char* behaviour;
  std::vector<Fault> faults;
  ResultCode result;
  std::string lines;  // after "Handling " (and "Writing ", "Filing ")
  bool filing;        // the "Filing " line comes before the failure
};

// A failing case prints its behaviour.
void PrintTo(const BatchFailure& c, std::ostream* out) { *out << c.behaviour; }

class BatchFailures : public BatchTest,
                      public ::testing::WithParamInterface<BatchFailure> {};

// After every failure the source stays where it is and the archive folder
// holds no copy, neither complete nor partial.
TEST_P(BatchFailures, KeepTheSourceAndLeaveNoArchiveCopy) {
  const BatchFailure& c = GetParam();
  write_bytes(source("a.xml"), kMessage);
  for (const Fault& fault : c.faults) add_fault(fault);
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), c.result);
  std::string lines = c.lines;
  for (const char* marker : {"<archive>"}) {
    for (std::size_t at; (at = lines.find(marker)) != std::string::npos;) {
      lines.replace(at, std::strlen(marker), archive("a.xml"));
    }
  }
  const std::string before =
      c.filing ? handling("a.xml") + writing_feedback("Finvoiceack.xml") + filing("a.xml")
               : handling("a.xml");
  EXPECT_EQ(console_, before + lines);
  EXPECT_EQ(read_bytes(source("a.xml")), kMessage);
  EXPECT_EQ(archived(), std::vector<std::string>{});
}

const std::string kIo = error_text(EIO);

INSTANTIATE_TEST_SUITE_P(
    FailingStep, BatchFailures,
    ::testing::Values(
        BatchFailure{"source cannot be opened",
                     {{FaultCall::Open, "Incoming material/a.xml", EACCES}},
                     6,
                     "   " + error_text(EACCES) + "\n   Opening of file not succeeded\n",
                     false},
        BatchFailure{"archive copy cannot be created",
                     {{FaultCall::Open, "Archive/~fvsort-", EACCES}},
                     6,
                     "   " + error_text(EACCES) +
                         "\n   Opening of file not succeeded\n   <archive>\n",
                     true},
        BatchFailure{"writing the archive copy",
                     {{FaultCall::Write, "Archive/~fvsort-", EIO}},
                     7,
                     "   " + kIo + "\n   Writing of file not succeeded.\n   <archive>\n",
                     true},
        BatchFailure{
            "flushing the archive copy",
            {{FaultCall::Sync, "Incoming material/Archive/", EIO}},
            7,
            "   " + kIo + "\n   Shutting down of file not succeeded\n   <archive>\n",
            true},
        BatchFailure{
            "closing the archive copy",
            {{FaultCall::Close, "Archive/~fvsort-", EIO}},
            7,
            "   " + kIo + "\n   Shutting down of file not succeeded\n   <archive>\n",
            true},
        BatchFailure{"writing and closing the archive copy",
                     {{FaultCall::Write, "Archive/~fvsort-", EIO},
                      {FaultCall::Close, "Archive/~fvsort-", EBADF}},
                     7,
                     "   " + kIo +
                         "\n   Writing of file not succeeded.\n   <archive>\n   " +
                         error_text(EBADF) +
                         "\n   Shutting down of file not succeeded\n   <archive>\n",
                     true},
        BatchFailure{
            "publishing the archive copy",
            {{FaultCall::Rename, "Archive/a.xml", EIO}},
            7,
            "   " + kIo + "\n   Shutting down of file not succeeded\n   <archive>\n",
            true}),
    test::BehaviourName());

TEST_F(BatchTest, AFailedReadOfTheCopyKeepsTheSource) {
  // Large enough that the copy has to read the file again from its start.
  const std::string bytes = kMessage + std::string(200000, 'x');
  write_bytes(source("a.xml"), bytes);
  // A split of the same file tells how many reads come before the copy.
  test::TempFolder dry;
  RunParameters dry_parameters;
  test::make_run_folders(dry.path(), &dry_parameters);
  static SourceStream stream;
  ASSERT_TRUE(open_source(&stream, source("a.xml").c_str()));
  int count = 0;
  const std::uint64_t before = call_count(FaultCall::Read);
  ASSERT_EQ(split_source_file(&dry_parameters, &stream,
                              static_cast<std::int32_t>(bytes.size()), &count),
            0);
  const int reads = static_cast<int>(call_count(FaultCall::Read) - before);
  close_source(&stream);

  struct {
    int error;
    std::string text;
  } const cases[] = {{EIO, error_text(EIO)}, {0, "Unexpected end of file"}};
  for (const auto& c : cases) {
    reset_faults();
    reset_name_memory();
    std::string console;
    capture_console(&console);
    add_fault({FaultCall::Read, "", c.error, reads});
    EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 7);
    EXPECT_EQ(console, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                           filing("a.xml") + "   " + c.text +
                           "\n   Reading of file not succeeded.\n");
    EXPECT_EQ(read_bytes(source("a.xml")), bytes);
    EXPECT_EQ(archived(), std::vector<std::string>{});
    std::filesystem::remove(temp_ / "Feedback/Finvoiceack.xml");
  }
}

TEST_F(BatchTest, AnArchiveNameTakenBeforePublishingIsSearchedAgain) {
  write_bytes(source("a.xml"), kMessage);
  add_fault({FaultCall::Rename, "Archive/a.xml", EEXIST, 0, 1});
  test::take_name_after_first_query("/Archive/a.xml");
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 0);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + filing("a_1.xml") + " \n");
  EXPECT_EQ(archived(), std::vector<std::string>{"a_1.xml"});
  EXPECT_FALSE(exists(source("a.xml")));
}

TEST_F(BatchTest, ASourceThatChangedIsKept) {
  write_bytes(source("a.xml"), kMessage);
  // The listing's query succeeds, the one just before deletion fails.
  add_fault({FaultCall::Stat, "Incoming material/a.xml", ENOENT, 1, 1});
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 0);
  EXPECT_EQ(console_,
            handling("a.xml") + writing_feedback("Finvoiceack.xml") + filing("a.xml") +
                "   Source file changed while it was handled; it is kept.\n \n");
  EXPECT_TRUE(exists(source("a.xml")));
  EXPECT_EQ(read_bytes(archive("a.xml")), kMessage);
}

TEST_F(BatchTest, EverythingIsOnStableStorageBeforeTheSourceIsDeleted) {
  write_bytes(source("a.xml"), kMessage + kMessage);
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 0);
  // POSIX: one flush of the file system for both message files, one for the
  // archive copy, and one for the names in each of the four folders that may
  // have received a file. Windows has no flush of a whole file system for
  // every user: each file is flushed by itself, and its folder with it.
  EXPECT_EQ(call_count(FaultCall::Sync), static_cast<std::uint64_t>(test::by_platform(
                                             1 + 1 + 4, (2 + 1) + (1 + 1) + 4)));

  // When a folder cannot be put on stable storage the source is not deleted.
  test::make_run_folders(temp_ / "second", &parameters_);
  write_bytes(temp_ / "second/Incoming material/a.xml", kMessage);
  // The first flush for that folder is for the message file's contents, the
  // next for the names (on Windows the contents take two: the file's and its
  // folder's).
  add_fault({FaultCall::Sync, "second/Feedback/", EIO, test::by_platform(1, 2)});
  console_.clear();
  EXPECT_EQ(process_source_pattern(&parameters_, "*.*"), 7);
  EXPECT_TRUE(exists(temp_ / "second/Incoming material/a.xml"));
  const std::string tail = "   " + kIo + "\n   Shutting down of file not succeeded\n   " +
                           temp_.path() + "/second/Feedback/\n";
  ASSERT_GE(console_.size(), tail.size());
  EXPECT_EQ(console_.substr(console_.size() - tail.size()), tail);
}

}  // namespace
}  // namespace fvsort
