// Tests of copy_ranges: the bytes of a sequence of ranges, kept bytes, the
// trailer, the label change per piece, the writes per block and the lines of
// each failure.
#include "output/range_copy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "output/transfer_buffer.h"
#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

// A source whose bytes tell their offsets apart.
std::string numbered_bytes(std::size_t size) {
  std::string bytes(size, ' ');
  // Steps of 7 letters wrapped at 26 give a, h, o, v, c and so on. As 7 and 26 share no factor, 26
  // neighbouring bytes all differ, and the pattern repeats only after that.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
  return bytes;
}

const std::string kSmall = "0123456789";
const std::string kBig = numbered_bytes(200000);
const std::string kLabel = "\"ISO-8859-15\"";

// kSmall with the label placed so that it begins at offset `at`.
std::string label_at(std::size_t at) {
  // Ten numbered bytes follow the 13-byte label, so label_at(100) has 123 bytes and a wrong shift
  // behind the label shows.
  std::string bytes = numbered_bytes(at + kLabel.size() + 10);
  // The stretch replaced is as long as the label, so the size stays and the bytes behind it keep
  // the letters of their offsets.
  bytes.replace(at, kLabel.size(), kLabel);
  return bytes;
}

// A range of the table; kept bytes, when given, stand for it.
struct Range {
  // Both ends belong to the range: {2, 5} is four bytes, and {3, 2}, whose last lies just below
  // its first, is empty.
  std::int32_t first;
  std::int32_t last;
  // Empty means that the bytes are read from the source.
  std::string kept;
};

struct RangeCase {
  const char* behaviour;
  std::string source;
  std::vector<Range> ranges;
  const char* trailer;
  bool change_label;
  std::string expected;
  // Write calls expected from copy_ranges; the number pins how much it gathers before a block goes
  // out.
  std::uint64_t writes;
};

// A failing case prints its behaviour.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.behaviour; }

class RangeCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    capture_console(&console_);
  }
  void TearDown() override {
    // The flag keeps a stream from being closed when the test never opened it or the opening
    // failed.
    if (open_) close_source(stream_.get());
    reset_faults();
  }

  // ASSERT_TRUE leaves only this helper, not the test that called it, so a failed opening is
  // recorded but the test runs on.
  void use_source(const std::string& bytes) {
    test::write_bytes(source_path_, bytes);
    open_ = open_source(stream_.get(), source_path_.c_str());
    ASSERT_TRUE(open_);
  }

  // Copies the ranges into a new file; *bytes receives what the file holds
  // when the copy succeeds.
  ResultCode copy(const std::vector<Range>& table, const CopyOptions& options,
                  std::string* bytes, ByteRange* first = nullptr) {
    std::vector<ByteRange> ranges;
    // Taken by reference because range.kept points into the string of the table's own element; a
    // copy made per turn of the loop would be gone before copy_ranges reads it.
    for (const Range& r : table) {
      ByteRange range{r.first, r.last};
      if (!r.kept.empty())
        range.kept = reinterpret_cast<const unsigned char*>(r.kept.data());
      ranges.push_back(range);
    }
    // Only the keep pointer is taken over, and only for the first range; the offsets in *first are
    // ignored in favour of the table's.
    if (first != nullptr && !ranges.empty()) ranges[0].keep = first->keep;
    PendingFile file;
    EXPECT_TRUE(create_pending_file((temp_.path() + "/").c_str(), &file));
    // The count starts after the file is created and ends before it is finished, so writes_ holds
    // the calls of copy_ranges alone.
    const std::uint64_t before = call_count(FaultCall::Write);
    const ResultCode result =
        copy_ranges(stream_.get(), ranges.data(), static_cast<int>(ranges.size()),
                    file.file, options);
    writes_ = call_count(FaultCall::Write) - before;
    // After a failure nothing is published and *bytes stays as the caller left it.
    if (result != kSuccess) {
      discard_pending_file(&file);
      return result;
    }
    const std::string target = temp_ / "copy.xml";
    // The file is finished and made durable before it receives its published name, and the bytes
    // are then read under that name.
    EXPECT_TRUE(finish_pending_file(&file));
    EXPECT_TRUE(make_pending_files_durable());
    EXPECT_EQ(publish_pending_file(&file, target.c_str()), PublishResult::Published);
    *bytes = test::read_bytes(target);
    return result;
  }

  // Declared before source_path_, whose initialiser uses it, and therefore destroyed after the
  // stream that reads from the folder.
  test::TempFolder temp_;
  const std::string source_path_ = temp_ / "source.xml";
  std::unique_ptr<SourceStream> stream_ = std::make_unique<SourceStream>();
  bool open_ = false;
  std::string console_;
  std::uint64_t writes_ = 0;
};

// RangeCopyTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring a second Test base.
class RangeCopies : public RangeCopyTest,
                    public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeCopies, GiveTheSequenceInBlocks) {
  const RangeCase& c = GetParam();
  use_source(c.source);
  CopyOptions options;
  options.change_label = c.change_label;
  options.trailer = c.trailer;
  std::string bytes;
  // A failure ends the test here, since the comparison below has a meaning only for a completed
  // copy.
  ASSERT_EQ(copy(c.ranges, options, &bytes), kSuccess);
  EXPECT_EQ(bytes, c.expected);
  EXPECT_EQ(writes_, c.writes);
  EXPECT_EQ(console_, "");
}

constexpr std::int32_t kChunk = kTransferChunk;
// Whole pieces that the block takes before it goes out.
constexpr std::int32_t kPiecesPerBlock = 32;
// The largest sequence that still goes out in one write. The trailer may come on top of it without
// a second write, while one more byte of a range starts a new piece and with it a new block.
constexpr std::int32_t kFullBlock = kChunk * kPiecesPerBlock;

// The boundary cases depend on where a piece ends. With the label at kChunk - 5, five of its 13
// bytes close the first piece and eight open the second, so no piece holds it whole and it stays.
// Put 100 bytes of another range before it and it fills offsets 100 to 112 of the sequence, inside
// the first piece, and is changed. The two long ranges have 40001 + 24289 = 64290 bytes together,
// though neither fills a block alone.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeCopies,
    ::testing::Values(
        RangeCase{"one range is copied as it stands",
                  kSmall,
                  {{2, 5, ""}},
                  nullptr,
                  false,
                  "2345",
                  1},
        RangeCase{"ranges follow each other as one sequence",
                  kSmall,
                  {{0, 1, ""}, {7, 9, ""}},
                  nullptr,
                  false,
                  "01789",
                  1},
        RangeCase{"a range may go back in the source",
                  kSmall,
                  {{7, 9, ""}, {0, 1, ""}},
                  nullptr,
                  false,
                  "78901",
                  1},
        RangeCase{"an empty range adds nothing",
                  kSmall,
                  {{3, 2, ""}, {4, 4, ""}},
                  nullptr,
                  false,
                  "4",
                  1},
        RangeCase{"no range gives an empty file and no write",
                  kSmall,
                  {},
                  nullptr,
                  false,
                  "",
                  0},
        RangeCase{"kept bytes are taken instead of the stream",
                  kSmall,
                  {{0, 2, "abc"}, {5, 6, ""}},
                  nullptr,
                  false,
                  "abc56",
                  1},
        RangeCase{"the trailer follows the last byte unchanged",
                  "\"ISO-8859-15\"",
                  {{0, 12, ""}},
                  "\r\n\"ISO-8859-15\"",
                  true,
                  "\"ISO-8859-1\"\r\n\"ISO-8859-15\"",
                  1},
        RangeCase{"the trailer alone", kSmall, {}, "\r\n", false, "\r\n", 1},
        RangeCase{"a label inside a piece is changed",
                  label_at(100),
                  {{0, static_cast<std::int32_t>(label_at(100).size()) - 1, ""}},
                  nullptr,
                  true,
                  label_at(100).replace(100, kLabel.size(), "\"ISO-8859-1\""),
                  1},
        RangeCase{"a label that a piece boundary cuts stays",
                  label_at(kChunk - 5),
                  {{0, static_cast<std::int32_t>(label_at(kChunk - 5).size()) - 1, ""}},
                  nullptr,
                  true,
                  label_at(kChunk - 5),
                  1},
        // The label stands across offset 2009 of the source, but early in
        // the sequence that the pieces count.
        RangeCase{"pieces count from the first byte of the sequence",
                  label_at(kChunk - 5),
                  {{0, 99, ""},
                   {kChunk - 5,
                    static_cast<std::int32_t>(label_at(kChunk - 5).size()) - 1, ""}},
                  nullptr,
                  true,
                  label_at(kChunk - 5).substr(0, 100) + "\"ISO-8859-1\"" +
                      label_at(kChunk - 5).substr(kChunk - 5 + kLabel.size()),
                  1},
        RangeCase{"a copy of whole pieces that fills the block is one write",
                  kBig,
                  {{0, kFullBlock - 1, ""}},
                  "\r\n",
                  false,
                  kBig.substr(0, kFullBlock) + "\r\n",
                  1},
        RangeCase{"one byte more takes a second write",
                  kBig,
                  {{0, kFullBlock, ""}},
                  nullptr,
                  false,
                  kBig.substr(0, kFullBlock + 1),
                  2},
        RangeCase{"two ranges across the block boundary",
                  kBig,
                  {{0, 40000, ""}, {100000, 124288, ""}},
                  nullptr,
                  false,
                  kBig.substr(0, 40001) + kBig.substr(100000, 24289),
                  2},
        RangeCase{"a long copy goes out block by block",
                  kBig,
                  {{0, 199999, ""}},
                  nullptr,
                  false,
                  kBig,
                  4}),
    test::BehaviourName());

// The label fills offsets 10 to 22 of a 33-byte source. The keep buffer must show the old 13-byte
// label, while the file gets the new one of 12 bytes and is therefore 32 bytes long.
TEST_F(RangeCopyTest, KeepStoresTheBytesReadBeforeTheLabelChange) {
  const std::string source = label_at(10);
  use_source(source);
  // One byte for each of the offsets 0 to 29; the buffer has to be as long as the range that is
  // kept.
  std::vector<unsigned char> kept(30, 0);
  ByteRange keep{0, 29};
  keep.keep = kept.data();
  CopyOptions options;
  options.change_label = true;
  std::string bytes;
  ASSERT_EQ(copy({{0, 29, ""}, {30, 32, ""}}, options, &bytes, &keep), kSuccess);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), source.substr(0, 30));
  // Source bytes 23 to 29 follow the label in the first range, and 30 to 32 are the second range.
  EXPECT_EQ(bytes, source.substr(0, 10) + "\"ISO-8859-1\"" + source.substr(23, 7) +
                       source.substr(30, 3));
}

struct CopyFailure {
  const char* behaviour;
  // May be empty, when the ranges themselves make the copy fail.
  std::vector<Fault> faults;
  std::vector<Range> ranges;
  std::string lines;  // <io> stands for the platform's text of EIO
};

// A failing case prints its behaviour.
void PrintTo(const CopyFailure& c, std::ostream* out) { *out << c.behaviour; }

class CopyFailures : public RangeCopyTest,
                     public ::testing::WithParamInterface<CopyFailure> {};

TEST_P(CopyFailures, ReportTheirLinesAndGiveIoFailed) {
  const CopyFailure& c = GetParam();
  use_source(kBig);
  // Added only after the source is open, so that the faults meet the copy and not its preparation.
  for (const Fault& fault : c.faults) add_fault(fault);
  CopyOptions options;
  // Expected as the last line of a failed write only; failed reads and a failed positioning do not
  // print it.
  options.path_line = "/the/copy.xml";
  std::string bytes;
  EXPECT_EQ(copy(c.ranges, options, &bytes), kIoFailed);
  std::string lines = c.lines;
  const std::size_t at = lines.find("<io>");
  // The system's text differs between platforms, so it is filled in at run time; a case without
  // the mark, such as the early end, is compared as written.
  if (at != std::string::npos) lines.replace(at, 4, std::strerror(EIO));
  EXPECT_EQ(console_, lines);
}

// The early end asks for 20 bytes from offset 199990, of which the 200000-byte source has ten. The
// write fault on the long copy would meet several blocks, so a single group of three lines shows
// that the copy stopped at the first failure.
INSTANTIATE_TEST_SUITE_P(
    FailingStep, CopyFailures,
    ::testing::Values(
        CopyFailure{"a failed read gives the reading line",
                    {{FaultCall::Read, "source.xml", EIO}},
                    {{0, 10, ""}},
                    "   <io>\n   Reading of file not succeeded.\n"},
        CopyFailure{"a source that ends early reads as an unexpected end",
                    {},
                    {{199990, 200009, ""}},
                    "   Unexpected end of file\n   Reading of file not succeeded.\n"},
        CopyFailure{"a failed write gives the writing line and the path",
                    {{FaultCall::Write, "", EIO}},
                    {{0, 10, ""}},
                    "   <io>\n   Writing of file not succeeded.\n   /the/copy.xml\n"},
        CopyFailure{"a failed write of a full block stops the copy",
                    {{FaultCall::Write, "", EIO}},
                    {{0, 199999, ""}},
                    "   <io>\n   Writing of file not succeeded.\n   /the/copy.xml\n"},
        CopyFailure{"a failed positioning gives the platform's text alone",
                    {{FaultCall::Seek, "source.xml", EIO}},
                    {{0, 1, ""}, {150000, 150001, ""}},
                    "   <io>\n"}),
    test::BehaviourName());

}  // namespace
}  // namespace fvsort
