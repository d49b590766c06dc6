// Tests of the publication on its own: pending files and filed sources
// waiting for their flush, the bounds that make a batch due, the sources
// that leave or stay after each failing step, and the late archive copy.
#include "output/publication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "names/name_memory.h"
#include "names/output_naming.h"
#include "names/reserved_names.h"
#include "output/batch_record.h"
#include "output/source_open.h"
#include "platform/platform_faulty.h"
#include "support/platform_choice.h"
#include "support/run_fixture.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::list_names;

const std::string kMessage = "<?xml version=\"1.0\"?><Finvoiceack>b</Finvoiceack>";

// The names of a folder listing without the records of the batches.
std::vector<std::string> without_records(std::vector<std::string> names) {
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) {
                               return name.rfind("~fvsort-record-", 0) == 0;
                             }),
              names.end());
  return names;
}

// The names of a folder listing without its archive folder.
std::vector<std::string> without_archive(std::vector<std::string> names) {
  names.erase(std::remove(names.begin(), names.end(), "Archive"), names.end());
  return names;
}

class PublicationTest : public test::RunFolderTest {
 protected:
  std::string source(const std::string& name) const {
    return temp_ / ("Incoming material/" + name);
  }
  std::vector<std::string> sources() const {
    return without_archive(list_names(temp_ / "Incoming material"));
  }
  // The archive folder without the records of the batches.
  std::vector<std::string> archived() const {
    return without_records(list_names(temp_ / "Incoming material/Archive"));
  }
  std::vector<std::string> messages() const {
    return without_archive(list_names(temp_ / "Feedback"));
  }

  // Writes the given number of message files of the source as the splitter
  // writes them, then files the source as the batch does: by a move after
  // the flush, or by an archive copy written now.
  // With hold_after, the batch is flushed after that message as when it is
  // due in the middle of the source: the files written so far wait under
  // hidden names.
  ResultCode handle(const std::string& name, int count, bool copy, int hold_after = -1) {
    const std::string path = source(name);
    test::write_bytes(path, kMessage);
    ResultCode result = open_reported_source(stream_.get(), path.c_str());
    if (result != kSuccess) return result;
    const ByteRange whole = {0, static_cast<std::int32_t>(kMessage.size()) - 1};
    for (int m = 0; m < count && result == kSuccess; ++m) {
      result = write_message(name + "-" + std::to_string(m), whole);
      if (result == kSuccess && m == hold_after) result = flush_publication(true);
    }
    FiledSource filed;
    std::strcpy(filed.path, path.c_str());
    filed.listed_size = static_cast<std::int32_t>(kMessage.size());
    filed.move = !copy;
    EXPECT_TRUE(query_file_identity(path.c_str(), &filed.identity));
    if (result == kSuccess) {
      result = name_archive_copy(&parameters_.SourceArchiveFolder, name.c_str(),
                                 &filed.archive);
    }
    if (result == kSuccess && copy) {
      CopyOptions options;
      options.path_line = filed.archive.path;
      result = write_pending_file(filed.archive, stream_.get(), &whole, 1, options);
    }
    close_source(stream_.get());
    if (result == kSuccess) add_filed_source(filed);
    return result;
  }

  // Names a message of the composed name stem as the splitter does and
  // writes its pending file; given, when not nullptr, receives the name.
  ResultCode write_message(const std::string& stem, const ByteRange& whole,
                           std::string* given = nullptr) {
    FolderParameter* folder = &parameters_.FinvoiceackFolder;
    std::memcpy(folder->value + folder->length, stem.c_str(), stem.size() + 1);
    const int length = static_cast<int>(stem.size());
    const ResultCode result = number_composed_name(folder->value, folder->length, length);
    if (result != kSuccess) return result;
    FinalName name;
    name_message_file(*folder, length, &name);
    if (given != nullptr) *given = name.path;
    CopyOptions options;
    options.trailer = "\r\n";
    return write_pending_file(name, stream_.get(), &whole, 1, options);
  }

  // Flushes until nothing waits, as the end of a run does; the first
  // failure ends it.
  ResultCode finish() {
    ResultCode result = kSuccess;
    while (result == kSuccess && publication_waiting()) result = flush_publication();
    return result;
  }

  std::unique_ptr<SourceStream> stream_ = std::make_unique<SourceStream>();
};

struct BatchCase {
  const char* behaviour;
  int bound;
  int sources;   // a.xml, b.xml, ...
  int messages;  // of each source
  bool copies;   // filed by archive copies, else moved
  std::vector<Fault> faults;
  int due_after;  // the source after which the batch is first due; 0: never
  ResultCode result;
  std::vector<std::string> staying;  // the sources still in the source folder
  std::size_t published;             // message files
  int flushes;                       // flush_publication calls that finish() makes
  // A source stays with its message files published: the records stay for
  // the next run, which files it without publishing them again.
  bool records_stay = false;
};

// A failing case prints its behaviour.
void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.behaviour; }

class Batches : public PublicationTest,
                public ::testing::WithParamInterface<BatchCase> {};

TEST_P(Batches, PublishWhatIsCompleteAndLetItsSourcesLeave) {
  const BatchCase& c = GetParam();
  start_publication(64 + c.bound);
  ASSERT_EQ(pending_bound(), c.bound);
  int due_after = 0;
  for (int s = 0; s < c.sources; ++s) {
    const std::string name = std::string(1, static_cast<char>('a' + s)) + ".xml";
    ASSERT_EQ(handle(name, c.messages, c.copies), kSuccess) << name;
    if (due_after == 0 && publication_due()) due_after = s + 1;
  }
  EXPECT_EQ(due_after, c.due_after);
  for (const Fault& fault : c.faults) add_fault(fault);
  int flushes = 0;
  ResultCode result = kSuccess;
  while (result == kSuccess && publication_waiting()) {
    result = flush_publication();
    ++flushes;
  }
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(flushes, c.flushes);
  // Nothing waits: the records of the batches go, unless a source stays
  // with a file of it published.
  EXPECT_EQ(remove_run_records(), kSuccess);
  EXPECT_EQ(without_records(list_names(temp_ / "Incoming material/Archive")).size() !=
                list_names(temp_ / "Incoming material/Archive").size(),
            c.records_stay);
  EXPECT_FALSE(publication_waiting());
  EXPECT_EQ(sources(), c.staying);
  EXPECT_EQ(messages().size(), c.published);
  EXPECT_EQ(archived().size(), static_cast<std::size_t>(c.sources) - c.staying.size());
}

const std::vector<std::string> kNone;

INSTANTIATE_TEST_SUITE_P(
    Bounds, Batches,
    ::testing::Values(
        BatchCase{"a batch below the bound waits for one flush",
                  8,
                  3,
                  1,
                  false,
                  {},
                  0,
                  kSuccess,
                  kNone,
                  3,
                  1},
        BatchCase{"the bound of files makes the batch due",
                  8,
                  8,
                  1,
                  false,
                  {},
                  8,
                  kSuccess,
                  kNone,
                  8,
                  1},
        BatchCase{"a source of many files makes it due at once",
                  8,
                  2,
                  9,
                  false,
                  {},
                  1,
                  kSuccess,
                  kNone,
                  18,
                  1},
        BatchCase{"archive copies count towards the bound",
                  8,
                  4,
                  1,
                  true,
                  {},
                  4,
                  kSuccess,
                  kNone,
                  4,
                  1},
        BatchCase{"sources refused at the move are copied and leave with the next flush",
                  8,
                  3,
                  1,
                  false,
                  {{FaultCall::Rename, "Archive/", EXDEV}},
                  0,
                  kSuccess,
                  kNone,
                  3,
                  2},
        // Eight late copies fill the batch again: the same flush goes on.
        BatchCase{"late copies that fill the batch are flushed at once",
                  8,
                  8,
                  1,
                  false,
                  {{FaultCall::Rename, "Archive/", EXDEV}},
                  8,
                  kSuccess,
                  kNone,
                  8,
                  1},
        BatchCase{"a failed flush of the contents keeps every source",
                  8,
                  3,
                  1,
                  false,
                  {{FaultCall::Sync, "", EIO}},
                  0,
                  kIoFailed,
                  {"a.xml", "b.xml", "c.xml"},
                  0,
                  1},
        BatchCase{"a failed publication keeps its source and those after it",
                  8,
                  3,
                  1,
                  false,
                  {{FaultCall::Link, "Feedback/b.xml-0", EIO}},
                  0,
                  kIoFailed,
                  {"b.xml", "c.xml"},
                  1,
                  1},
        BatchCase{"a late copy whose publication fails keeps its source",
                  8,
                  2,
                  1,
                  false,
                  {{FaultCall::Rename, "Archive/b.xml", EXDEV},
                   {FaultCall::Link, "Archive/b.xml", EIO}},
                  0,
                  kIoFailed,
                  {"b.xml"},
                  2,
                  2,
                  true}),
    test::BehaviourName());

// Each record of a flush names every source it files with that source's
// own message files, in the order of the split: the files held beyond an
// earlier flush first, and never the archive copy.
TEST_F(PublicationTest, TheRecordNamesEachSourceWithItsOwnFilesInOrder) {
  start_publication(64 + 8);
  ASSERT_EQ(handle("a.xml", 3, false), kSuccess);
  ASSERT_EQ(handle("b.xml", 4, true, 1), kSuccess);
  ASSERT_EQ(handle("c.xml", 1, false), kSuccess);
  ASSERT_EQ(handle("d.xml", 2, true), kSuccess);
  ASSERT_EQ(finish(), kSuccess);
  std::map<std::string, std::vector<std::string>> recorded;
  int records = 0;
  const std::string archive = temp_ / "Incoming material/Archive";
  for (const std::string& name : list_names(archive)) {
    if (name.rfind("~fvsort-record-", 0) != 0) continue;
    ++records;
    std::vector<BatchRecordSource> sources;
    ASSERT_TRUE(parse_record(test::read_bytes(archive + "/" + name), &sources)) << name;
    for (const BatchRecordSource& source : sources) {
      std::vector<std::string>& names =
          recorded[std::filesystem::path(source.path).filename().string()];
      for (const FinalName& message : source.messages) {
        names.push_back(std::filesystem::path(message.path).filename().string());
      }
    }
  }
  EXPECT_EQ(records, 2);  // a alone, as b holds its first files; then b, c and d
  const std::map<std::string, std::vector<std::string>> expected = {
      {"a.xml", {"a.xml-0.xml", "a.xml-1.xml", "a.xml-2.xml"}},
      {"b.xml", {"b.xml-0.xml", "b.xml-1.xml", "b.xml-2.xml", "b.xml-3.xml"}},
      {"c.xml", {"c.xml-0.xml"}},
      {"d.xml", {"d.xml-0.xml", "d.xml-1.xml"}}};
  EXPECT_EQ(recorded, expected);
  EXPECT_EQ(remove_run_records(), kSuccess);
  EXPECT_EQ(messages().size(), 10u);
  EXPECT_TRUE(sources().empty());
}

// A source of many messages with long names: its record is written out in
// several parts, its held files come back with their names from where they
// waited, and the record still names every file in the order of the split.
TEST_F(PublicationTest, ARecordOfManyPartsNamesEveryFileInOrder) {
  start_publication(64 + 4096);
  const std::string name = std::string(150, 'm') + ".xml";
  const int count = 700;
  ASSERT_EQ(handle(name, count, false, 349), kSuccess);
  ASSERT_EQ(finish(), kSuccess);
  const std::string archive = temp_ / "Incoming material/Archive";
  std::vector<std::string> recorded;
  for (const std::string& file : list_names(archive)) {
    if (file.rfind("~fvsort-record-", 0) != 0) continue;
    const std::string text = test::read_bytes(archive + "/" + file);
    EXPECT_GT(text.size(), 3u * 64 * 1024);
    std::vector<BatchRecordSource> sources;
    ASSERT_TRUE(parse_record(text, &sources)) << file;
    ASSERT_EQ(sources.size(), 1u);
    for (const FinalName& message : sources[0].messages) {
      recorded.push_back(std::filesystem::path(message.path).filename().string());
    }
  }
  ASSERT_EQ(recorded.size(), static_cast<std::size_t>(count));
  for (int m = 0; m < count; ++m) {
    EXPECT_EQ(recorded[static_cast<std::size_t>(m)],
              name + "-" + std::to_string(m) + ".xml");
  }
  // Every file has its final name: none is left under a hidden one.
  std::vector<std::string> written = messages();
  std::sort(written.begin(), written.end());
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(written, recorded);
  EXPECT_EQ(remove_run_records(), kSuccess);
  EXPECT_TRUE(sources().empty());
}

// A record that fails after its first part was written names nothing: the
// source stays, none of its files is published and none waits under a
// hidden name.
TEST_F(PublicationTest, ARecordThatFailsInItsSecondPartPublishesNothing) {
  start_publication(64 + 4096);
  const std::string name = std::string(150, 'm') + ".xml";
  ASSERT_EQ(handle(name, 700, false, 349), kSuccess);
  add_fault({FaultCall::Write, "Archive/", EIO, 1});
  EXPECT_EQ(finish(), kIoFailed);
  reset_faults();
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(list_names(temp_ / "Incoming material/Archive").empty());
  EXPECT_EQ(sources(), std::vector<std::string>{name});
  EXPECT_FALSE(publication_waiting());
}

// After a failed flush of the contents nothing of the batch stays: no file
// under any name, no named temporary and no open pending file.
TEST_F(PublicationTest, AFailedFlushOfTheContentsLeavesNoPendingFile) {
  struct {
    const char* behaviour;
    bool named_temporaries;
  } const cases[] = {{"unnamed files", false}, {"named temporaries", true}};
  // Under Wine the host's descriptor folder counts the emulator's own files,
  // which come and go: the open files are counted on POSIX only.
  const bool descriptors =
      !test::windows_build() && std::filesystem::exists("/proc/self/fd");
  auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  for (const auto& c : cases) {
    reset_faults();
    capture_console(&console_);
    start_publication(1024);
    // The platform keeps one file's descriptor per file system until its
    // next flush, also from an earlier test: a flush of nothing gives it
    // back before the count.
    EXPECT_TRUE(make_pending_files_durable());
    // Windows has named temporaries only.
    if (c.named_temporaries && !test::windows_build()) {
      add_fault({FaultCall::OpenUnnamed, "", EOPNOTSUPP});
    }
    const auto before = descriptors ? open_files() : 0;
    ASSERT_EQ(handle("a.xml", 2, true), kSuccess);
    ASSERT_EQ(handle("b.xml", 1, false), kSuccess);
    add_fault({FaultCall::Sync, "", EIO});
    EXPECT_EQ(finish(), kIoFailed) << c.behaviour;
    EXPECT_FALSE(publication_waiting()) << c.behaviour;
    if (descriptors) {
      EXPECT_EQ(open_files(), before) << c.behaviour;
    }
    EXPECT_EQ(messages(), kNone) << c.behaviour;
    EXPECT_EQ(archived(), kNone) << c.behaviour;
    EXPECT_EQ(sources(), (std::vector<std::string>{"a.xml", "b.xml"})) << c.behaviour;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(temp_.path())) {
      EXPECT_EQ(entry.path().filename().string().rfind("~fvsort-", 0), std::string::npos)
          << c.behaviour << ": " << entry.path();
    }
  }
}

// A source of more messages than a flush takes: the files held at the
// flush wait on their descriptors while there is room for them and under
// hidden names beyond it. At the source's end every one of them gets its
// final name, in the order of the split; when the source fails instead,
// or a name cannot be given, none stays under any name and no descriptor
// stays open.
TEST_F(PublicationTest, HeldFilesWaitOnTheirDescriptorsWhileThereIsRoom) {
  struct {
    const char* behaviour;
    const char* source;         // each case its own, as the names stay given
    bool source_fails;          // discarded while it is split, after the flush
    std::vector<Fault> faults;  // at the last flush
    ResultCode result;
    std::size_t published;
  } const cases[] = {
      {"every held file gets its name at the source's end", "a", false, {}, kSuccess, 12},
      {"a source that fails after the flush leaves nothing", "b", true, {}, kSuccess, 0},
      {"a held file on its descriptor that cannot be named takes the others with it",
       "c",
       false,
       {{FaultCall::Link, "Feedback/c-1.xml", EIO}},
       kIoFailed,
       0},
      {"a held file under a hidden name that cannot be named takes the others with it",
       "d",
       false,
       {{FaultCall::Rename, "Feedback/d-4.xml", EIO}},
       kIoFailed,
       0},
  };
  // Under Wine the host's descriptor folder counts the emulator's own files:
  // the open files are counted on POSIX only.
  const bool descriptors =
      !test::windows_build() && std::filesystem::exists("/proc/self/fd");
  auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator{});
  };
  auto hidden = [this] {
    std::vector<std::string> names;
    for (const std::string& name : messages()) {
      if (name.rfind("~fvsort-held-", 0) == 0) names.push_back(name);
    }
    return names;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    reset_faults();
    std::filesystem::remove_all(temp_ / "Feedback");
    std::filesystem::create_directories(temp_ / "Feedback");
    // A full flush leaves room for 3 held files on their descriptors.
    start_publication(64 + kMaxPendingFiles + 3);
    ASSERT_EQ(pending_bound(), kMaxPendingFiles);
    const auto before = descriptors ? open_files() : 0;
    const std::string stem = c.source;
    const std::string path = source(stem + ".xml");
    test::write_bytes(path, kMessage);
    ASSERT_EQ(open_reported_source(stream_.get(), path.c_str()), kSuccess);
    const ByteRange whole = {0, static_cast<std::int32_t>(kMessage.size()) - 1};
    for (int m = 0; m < 12; ++m) {
      ASSERT_EQ(write_message(stem + "-" + std::to_string(m), whole), kSuccess);
      if (m != 4) continue;
      ASSERT_EQ(flush_publication(true), kSuccess);
      // Five files held: three wait on their descriptors, two under hidden
      // names. On Windows a pending file is a temporary with a name, which
      // the system deletes when its handle closes.
      EXPECT_EQ(hidden().size(), 2u);
      EXPECT_EQ(messages().size(), test::windows_build() ? 5u : 2u);
    }
    close_source(stream_.get());
    if (c.source_fails) {
      EXPECT_TRUE(discard_current_source());
    } else {
      FiledSource filed;
      std::strcpy(filed.path, path.c_str());
      filed.listed_size = static_cast<std::int32_t>(kMessage.size());
      filed.move = true;
      ASSERT_TRUE(query_file_identity(path.c_str(), &filed.identity));
      ASSERT_EQ(name_archive_copy(&parameters_.SourceArchiveFolder,
                                  (stem + ".xml").c_str(), &filed.archive),
                kSuccess);
      add_filed_source(filed);
    }
    for (const Fault& fault : c.faults) add_fault(fault);
    EXPECT_EQ(finish(), c.result);
    reset_faults();
    EXPECT_FALSE(publication_waiting());
    std::vector<std::string> expected;
    for (std::size_t m = 0; m < c.published; ++m) {
      expected.push_back(stem + "-" + std::to_string(m) + ".xml");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(messages(), expected);
    // The platform keeps one file's descriptor per file system until its
    // next flush: a flush of nothing gives it back.
    EXPECT_TRUE(make_pending_files_durable());
    if (descriptors) {
      EXPECT_EQ(open_files(), before);
    }
    EXPECT_EQ(sources().empty(), c.published != 0);
    EXPECT_EQ(remove_run_records(), kSuccess);
    std::filesystem::remove_all(temp_ / "Incoming material/Archive");
    std::filesystem::create_directories(temp_ / "Incoming material/Archive");
    std::filesystem::remove(path);
  }
}

// A source of more messages than the names of waiting files have room for
// in their table, with more composed names than the run remembers: a name
// it has forgotten is searched from its first number again, and every
// number that a held file has is taken, however many files are held. Each
// message gets a name of its own as it is written (the name the console
// reports), and each file is published under that name.
TEST_F(PublicationTest, EveryHeldFileKeepsItsNameFromTheSearchHoweverManyAreHeld) {
  // The names' bookkeeping is the same code on both systems; under Wine the
  // 13,000 files of this case take minutes.
  if (test::windows_build()) GTEST_SKIP() << "13,000 files are too slow under Wine";
  constexpr int kBound = 256;
  // More names than are remembered, each met again after the others.
  constexpr int kStems = kRememberedNamesPerFolder + 44;
  // Held at the last flush: more than the table of waiting names holds.
  constexpr int kHeld = (kMaxReservedNames / kBound + 1) * kBound;
  constexpr int kMessages = kHeld + 2 * kStems;
  static_assert(kHeld > kMaxReservedNames + kStems / 2, "the fault needs these");
  start_publication(64 + kBound);
  ASSERT_EQ(pending_bound(), kBound);
  std::filesystem::create_directories(temp_ / "Feedback");
  const std::string path = source("many.xml");
  test::write_bytes(path, kMessage);
  ASSERT_EQ(open_reported_source(stream_.get(), path.c_str()), kSuccess);
  const ByteRange whole = {0, static_cast<std::int32_t>(kMessage.size()) - 1};
  std::map<std::string, int> given;  // each name, with the first message given it
  std::vector<std::string> twice;
  for (int m = 0; m < kMessages; ++m) {
    std::string name;
    ASSERT_EQ(write_message("n" + std::to_string(m % kStems), whole, &name), kSuccess);
    if (!given.emplace(name, m).second && twice.size() < 5) {
      twice.push_back(name + ": messages " + std::to_string(given[name]) + " and " +
                      std::to_string(m));
    }
    if (publication_due()) {
      ASSERT_EQ(flush_publication(true), kSuccess);
    }
  }
  EXPECT_EQ(twice, std::vector<std::string>{});
  close_source(stream_.get());
  FiledSource filed;
  std::strcpy(filed.path, path.c_str());
  filed.listed_size = static_cast<std::int32_t>(kMessage.size());
  filed.move = true;
  ASSERT_TRUE(query_file_identity(path.c_str(), &filed.identity));
  ASSERT_EQ(
      name_archive_copy(&parameters_.SourceArchiveFolder, "many.xml", &filed.archive),
      kSuccess);
  add_filed_source(filed);
  EXPECT_EQ(finish(), kSuccess);
  std::vector<std::string> expected;
  for (const auto& name : given) {
    expected.push_back(std::filesystem::path(name.first).filename().string());
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages(), expected);
  EXPECT_EQ(remove_run_records(), kSuccess);
}

}  // namespace
}  // namespace fvsort
