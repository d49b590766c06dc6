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
#include "output/publication.h"
#include "platform/platform_faulty.h"
#include "sources/batch_fixture.h"
#include "split/message_splitter.h"
#include "support/name_taken_later.h"
#include "support/platform_choice.h"
#include "support/run_fixture.h"
#include "support/run_setup.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

TEST_F(BatchTest, APatternMatchingNothingReportsNothing) {
  write_bytes(source("a.xml"), kMessage);
  EXPECT_EQ(run("*.txt"), 0);
  EXPECT_EQ(console_, "");
  EXPECT_TRUE(exists(source("a.xml")));
}

TEST_F(BatchTest, SubfoldersAreSkippedSilently) {
  std::filesystem::create_directory(source("sub.xml"));
  EXPECT_EQ(run("*.*"), 0);
  EXPECT_EQ(console_, "");
}

TEST_F(BatchTest, FilesTheSourceByMovingItWithItsTimesAndPermissions) {
  const std::string bytes = "junk" + kMessage + "\r\nrest";
  namespace fs = std::filesystem;
  write_bytes(source("a.xml"), bytes);
  // On Windows, where a read-only file cannot be removed, a run does not
  // handle it: the file keeps every permission there.
  fs::permissions(source("a.xml"), test::windows_build()
                                       ? fs::perms::owner_all
                                       : fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read);
  const fs::file_time_type modified =
      fs::last_write_time(source("a.xml")) - std::chrono::hours(24 * 365);
  fs::last_write_time(source("a.xml"), modified);
  const fs::perms mode = fs::status(source("a.xml")).permissions();
  const unsigned long long number = test::file_number(source("a.xml"));
  ASSERT_NE(number, 0u);
  EXPECT_EQ(run("*.*"), 0);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + " \n");
  EXPECT_FALSE(exists(source("a.xml")));
  EXPECT_EQ(read_bytes(archive("a.xml")), bytes);
  EXPECT_EQ(test::file_number(archive("a.xml")), number);  // moved, not copied
  EXPECT_EQ(fs::status(archive("a.xml")).permissions(), mode);
  EXPECT_EQ(fs::last_write_time(archive("a.xml")), modified);
  EXPECT_EQ(read_bytes(temp_ / "Feedback/Finvoiceack.xml"), kMessage + "\r\n");
  EXPECT_EQ(list_names(temp_ / "Incoming material"), std::vector<std::string>{"Archive"});
}

TEST_F(BatchTest, ASourceThatIsALinkIsCopiedAndOnlyTheLinkIsDeleted) {
  if (!test::make_symlink(temp_ / "Param.txt", temp_ / "probe", false)) {
    GTEST_SKIP() << test::kNoSymlinks;
  }
  const std::string target = copied_source("a.xml", kMessage);
  ASSERT_TRUE(std::filesystem::is_symlink(source("a.xml")));
  EXPECT_EQ(run("*.*"), 0);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + " \n");
  EXPECT_FALSE(exists(source("a.xml")));
  EXPECT_EQ(read_bytes(target), kMessage);
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(archive("a.xml"))));
  EXPECT_EQ(read_bytes(archive("a.xml")), kMessage);
}

TEST_F(BatchTest, ASourceTheSystemRefusesToMoveIsCopiedAndDeleted) {
  write_bytes(source("a.xml"), kMessage);
  write_bytes(source("b.xml"), kMessage);
  // As across file systems: the move says EXDEV.
  add_fault({FaultCall::Rename, "Archive/a.xml", EXDEV});
  EXPECT_EQ(run("*.*"), 0);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + " \n" + handling("b.xml") +
                          writing_feedback("Finvoiceack_1.xml") + filing("b.xml") +
                          " \n");
  EXPECT_EQ(list_names(temp_ / "Incoming material"), std::vector<std::string>{"Archive"});
  EXPECT_EQ(read_bytes(archive("a.xml")), kMessage);
  EXPECT_EQ(read_bytes(archive("b.xml")), kMessage);
  struct stat status;
  ASSERT_EQ(::stat(archive("a.xml").c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 1u);
}

TEST_F(BatchTest, HandlesFilesInNameOrderWithoutRegardToCase) {
  write_bytes(source("b.xml"), kMessage);
  write_bytes(source("A.xml"), kMessage);
  EXPECT_EQ(run("*.XML"), 0);
  EXPECT_EQ(console_, handling("A.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("A.xml") + " \n" + handling("b.xml") +
                          writing_feedback("Finvoiceack_1.xml") + filing("b.xml") +
                          " \n");
}

TEST_F(BatchTest, ATakenArchiveNameGetsANumber) {
  write_bytes(archive("x.txt"), "older");
  write_bytes(source("x.txt"), kMessage);
  EXPECT_EQ(run("*.*"), 0);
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
  EXPECT_EQ(run("*.*"), 0);
  for (const char* name : {"empty.xml", "four-gib.xml", "plain.xml", "two-gib.xml"}) {
    expected += handling(name) + kNotice + " \n";
    EXPECT_TRUE(exists(source(name))) << name;
  }
  EXPECT_EQ(console_, expected);
  EXPECT_EQ(archived(), std::vector<std::string>{});
  EXPECT_EQ(list_names(temp_ / "Feedback"), std::vector<std::string>{"Archive"});
}

TEST_F(BatchTest, WritesAnArchiveCopyThatFitsTheBlockWithOneCall) {
  struct {
    std::size_t size;
    std::uint64_t archive_writes;
  } const cases[] = {{2009, 1}, {64288, 1}, {64289, 2}, {200000, 4}};
  for (const auto& c : cases) {
    const std::string bytes = kMessage + std::string(c.size - kMessage.size(), 'x');
    const std::string name = std::to_string(c.size) + ".xml";
    copied_source(name, bytes);
    const std::uint64_t before = call_count(FaultCall::Write);
    ASSERT_EQ(run(name.c_str()), 0);
    // One write for the message file, then the copy, and one for the
    // batch's record.
    EXPECT_EQ(call_count(FaultCall::Write) - before, 1 + c.archive_writes + 1) << c.size;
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
    EXPECT_EQ(run("*"), 3);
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
  EXPECT_EQ(run("*"), 0);
  EXPECT_TRUE(exists(long_folder + "/" + name));
}

TEST_F(BatchTest, ASplitterFailureKeepsTheSourceAndEarlierFiles) {
  write_bytes(source("a.xml"), kMessage);
  // The searches for the absent kinds reach the NUL byte before any message
  // of this file is written.
  const std::string faulty = kMessage + kMessage + std::string(1, '\0');
  write_bytes(source("b.xml"), faulty);
  EXPECT_EQ(run("a.*"), 0);
  EXPECT_EQ(run("b.*"), 8);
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
  int result;
  std::string lines;      // after "Handling " (and "Writing ", "Filing ")
  bool filing;            // the "Filing " line comes before the failure
  bool at_flush = false;  // the failure comes with the flush, after " "
};

// A failing case prints its behaviour.
void PrintTo(const BatchFailure& c, std::ostream* out) { *out << c.behaviour; }

class BatchFailures : public BatchTest,
                      public ::testing::WithParamInterface<BatchFailure> {};

// After every failure the source stays where it is, and neither the
// archive folder nor the message folder holds a file of it, complete or
// partial: its files are discarded, also those named before the flush of
// their names failed. The source is filed by a copy.
TEST_P(BatchFailures, KeepTheSourceAndLeaveNoArchiveCopy) {
  const BatchFailure& c = GetParam();
  copied_source("a.xml", kMessage);
  for (const Fault& fault : c.faults) add_fault(fault);
  EXPECT_EQ(run("*.*"), c.result);
  std::string lines = c.lines;
  for (const char* marker : {"<archive>"}) {
    for (std::size_t at; (at = lines.find(marker)) != std::string::npos;) {
      lines.replace(at, std::strlen(marker), archive("a.xml"));
    }
  }
  std::string before =
      c.filing ? handling("a.xml") + writing_feedback("Finvoiceack.xml") + filing("a.xml")
               : handling("a.xml");
  if (c.at_flush) before += " \n";
  if (c.filing) lines += kDiscarded;
  EXPECT_EQ(console_, before + lines);
  EXPECT_EQ(read_bytes(source("a.xml")), kMessage);
  EXPECT_EQ(archived(), std::vector<std::string>{});
  EXPECT_EQ(list_names(temp_ / "Feedback"), std::vector<std::string>{"Archive"});
}

const std::string kIo = error_text(EIO);

INSTANTIATE_TEST_SUITE_P(
    FailingStep, BatchFailures,
    ::testing::Values(
        // Windows first opens the source to see that it can be removed.
        BatchFailure{"source cannot be opened",
                     {{FaultCall::Open, "Incoming material/a.xml", EACCES,
                       test::by_platform(0, 1)}},
                     6,
                     "   " + error_text(EACCES) + "\n   Opening of file not succeeded\n",
                     false},
        BatchFailure{"archive copy cannot be created",
                     {{FaultCall::OpenUnnamed, "Archive/", EACCES}},
                     6,
                     "   " + error_text(EACCES) +
                         "\n   Opening of file not succeeded\n   <archive>\n",
                     true},
        BatchFailure{"writing the archive copy",
                     {{FaultCall::Write, "Archive/", EIO}},
                     7,
                     "   " + kIo + "\n   Writing of file not succeeded.\n   <archive>\n",
                     true},
        BatchFailure{"flushing the contents",
                     {{FaultCall::Sync, "", EIO}},
                     7,
                     "   " + kIo + "\n   Shutting down of file not succeeded\n",
                     true,
                     true},
        // Windows flushes each file through its own handle, the message
        // file and the copy, before it flushes the names.
        BatchFailure{"flushing the names",
                     {{FaultCall::Sync, "", EIO, test::by_platform(1, 2)}},
                     7,
                     "   " + kIo + "\n   Shutting down of file not succeeded\n",
                     true,
                     true},
        // Windows keeps its named temporary open through the flush and
        // cancels its deletion just before the rename.
        BatchFailure{
            "closing a named temporary archive copy",
            test::by_platform(
                std::vector<Fault>{{FaultCall::OpenUnnamed, "", EOPNOTSUPP},
                                   {FaultCall::Close, "Archive/~fvsort-", EIO}},
                std::vector<Fault>{{FaultCall::Unlink, "Archive/~fvsort-", EIO, 3, 1}}),
            7, "   " + kIo + "\n   Shutting down of file not succeeded\n   <archive>\n",
            true, test::windows_build()},
        BatchFailure{
            "publishing the archive copy",
            {{FaultCall::Link, "Archive/a.xml", EIO}},
            7,
            "   " + kIo + "\n   Shutting down of file not succeeded\n   <archive>\n",
            true,
            true}),
    test::BehaviourName());

TEST_F(BatchTest, AFailedReadOfTheCopyKeepsTheSource) {
  // Large enough that the copy has to read the file again from its start.
  const std::string bytes = kMessage + std::string(200000, 'x');
  copied_source("a.xml", bytes);
  // A split of the same file tells how many reads come before the copy.
  test::TempFolder dry;
  RunParameters dry_parameters;
  test::make_run_folders(dry.path(), &dry_parameters);
  static SourceStream stream;
  ASSERT_TRUE(open_source(&stream, source("a.xml").c_str()));
  int count = 0;
  // The batch asks how the split ended, which reads the bytes after the
  // last message; so does this split.
  SplitOutcome outcome;
  const std::uint64_t before = call_count(FaultCall::Read);
  ASSERT_EQ(
      split_source_file(&dry_parameters, &stream, static_cast<std::int32_t>(bytes.size()),
                        &count, nullptr, &outcome),
      0);
  const int reads = static_cast<int>(call_count(FaultCall::Read) - before);
  close_source(&stream);
  // The dry run's message goes to its own folder, so that no pending file
  // stays open there (on Windows it would hold its folder until the end).
  ASSERT_EQ(flush_publication(), 0);
  start_publication(1024);

  struct {
    int error;
    std::string text;
  } const cases[] = {{EIO, error_text(EIO)}, {0, "Unexpected end of file"}};
  for (const auto& c : cases) {
    reset_faults();
    reset_name_memory();
    std::string console;
    capture_console(&console);
    copy_unless_link("a.xml");
    add_fault({FaultCall::Read, "", c.error, reads});
    EXPECT_EQ(run("*.*"), 7);
    EXPECT_EQ(console, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                           filing("a.xml") + "   " + c.text +
                           "\n   Reading of file not succeeded.\n" + kDiscarded);
    EXPECT_EQ(read_bytes(source("a.xml")), bytes);
    EXPECT_EQ(archived(), std::vector<std::string>{});
    std::filesystem::remove(temp_ / "Feedback/Finvoiceack.xml");
  }
}

TEST_F(BatchTest, AnArchiveNameTakenAtTheMoveIsSearchedAgainAndReported) {
  write_bytes(source("a.xml"), kMessage);
  add_fault({FaultCall::Rename, "Archive/a.xml", EEXIST, 0, 1});
  test::take_name_after_first_query("/Archive/a.xml");
  EXPECT_EQ(run("*.*"), 0);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + " \n" + filing("a_1.xml"));
  EXPECT_EQ(archived(), std::vector<std::string>{"a_1.xml"});
  EXPECT_FALSE(exists(source("a.xml")));
}

TEST_F(BatchTest, ArchiveNamesWaitingForTheMoveAreNotHandedOutTwice) {
  // x.txt is taken, so x.txt's source gets x_1.txt; the source x_1.txt must
  // not get that name too while the first still waits for its move.
  write_bytes(archive("x.txt"), "older");
  write_bytes(source("x.txt"), kMessage);
  write_bytes(source("x_1.txt"), kMessage);
  EXPECT_EQ(run("*.*"), 0);
  EXPECT_EQ(console_, handling("x.txt") + writing_feedback("Finvoiceack.xml") +
                          filing("x_1.txt") + " \n" + handling("x_1.txt") +
                          writing_feedback("Finvoiceack_1.xml") + filing("x_1_1.txt") +
                          " \n");
  EXPECT_EQ(archived(), (std::vector<std::string>{"x.txt", "x_1.txt", "x_1_1.txt"}));
}

// A source that two patterns list is handled under the first only: it has
// left before the second lists the folder.
TEST_F(BatchTest, ASourceThatTwoPatternsListIsHandledOnce) {
  write_bytes(source("a.xml"), kMessage);
  EXPECT_EQ(finish_sources(process_source_pattern(&parameters_, "*.xml") == kSuccess
                               ? process_source_pattern(&parameters_, "a*")
                               : kIoFailed),
            0);
  EXPECT_EQ(console_, handling("a.xml") + writing_feedback("Finvoiceack.xml") +
                          filing("a.xml") + " \n");
  EXPECT_EQ(archived(), std::vector<std::string>{"a.xml"});
  EXPECT_EQ(list_names(temp_ / "Feedback"),
            (std::vector<std::string>{"Archive", "Finvoiceack.xml"}));
}

// Each source's lines in the call log: it leaves (moved or deleted) only
// after a flush that follows the publication of everything from it.
TEST_F(BatchTest, NoSourceLeavesBeforeTheFlushThatCoversEverythingFromIt) {
  start_publication(64 + 8);  // a bound of 8 files: several batches
  for (int i = 0; i < 20; ++i) {
    const std::string name = "s" + std::to_string(100 + i) + ".xml";
    if (i % 3 == 0) {
      copied_source(name, kMessage + kMessage);
    } else {
      write_bytes(source(name), kMessage + kMessage);
    }
  }
  ASSERT_EQ(run("*.*"), 0);
  EXPECT_EQ(list_names(temp_ / "Incoming material"), std::vector<std::string>{"Archive"});
  const std::vector<std::string>& log = call_log();
  const std::string flush = test::by_platform("syncfs ", "flush ");
  std::size_t last_link = 0, last_sync_after_link = 0;
  int left = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind("link ", 0) == 0) last_link = i;
    if (log[i].rfind(flush, 0) == 0 && i > last_link) last_sync_after_link = i;
    const bool leaves =
        log[i].find(temp_ / "Incoming material/s") != std::string::npos &&
        (log[i].rfind("rename ", 0) == 0 || log[i].rfind("unlink ", 0) == 0);
    if (!leaves) continue;
    ++left;
    // Every file published before this point is covered by a later flush.
    EXPECT_GT(last_sync_after_link, last_link) << log[i];
  }
  EXPECT_EQ(left, 20);
}

TEST_F(BatchTest, FlushesOncePerBatchOfAtMostTheBound) {
  struct {
    int sources;
    // Contents and names of each batch; a batch that fills up with the last
    // message of a source is flushed once that source is filed, so it is
    // moved without another.
    std::uint64_t flushes;
  } const cases[] = {{1, 2}, {7, 2}, {8, 2}, {9, 4}, {16, 4}, {17, 6}};
  for (const auto& c : cases) {
    test::make_run_folders(temp_ / std::to_string(c.sources), &parameters_);
    start_publication(64 + 8);  // a bound of 8 pending files
    ASSERT_EQ(pending_bound(), 8);
    for (int i = 0; i < c.sources; ++i) {
      write_bytes(temp_ / (std::to_string(c.sources) + "/Incoming material/" +
                           std::to_string(i) + ".xml"),
                  kMessage);
    }
    const std::uint64_t before = call_count(FaultCall::Sync);
    ASSERT_EQ(run("*.*"), 0);
    // Windows flushes each file through its own handle (the batch's record
    // too), and the folders whose names changed (the record's as well) once
    // per batch.
    // And once more the folders of the sources that left, before the
    // batches' records are removed.
    EXPECT_EQ(call_count(FaultCall::Sync) - before,
              test::windows_build()
                  ? static_cast<std::uint64_t>(c.sources) + 3 * (c.flushes / 2) + 2
                  : c.flushes + 1)
        << c.sources;
    EXPECT_EQ(list_names(temp_ / (std::to_string(c.sources) + "/Feedback")).size(),
              static_cast<std::size_t>(c.sources) + 1);
  }
}

}  // namespace
}  // namespace fvsort
