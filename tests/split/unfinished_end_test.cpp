// Tests of the end of a split: a source whose bytes after its last message
// begin one more message that the file does not hold to its end.
#include "split/unfinished_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>

#include "output/publication.h"
#include "platform/platform_faulty.h"
#include "split/message_splitter.h"
#include "support/run_fixture.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

// Builds small XML sources from the pieces below, splits each one and checks the result, the
// message count and whether the bytes after the last message begin another that never ends. The
// table rows run through one fixture helper, which writes the source, opens it, splits it, closes
// it and then flushes the publication. Two further tests drive the splitter directly, one with a
// plan of callbacks and one with a failing read.
const std::string kDecl = "<?xml version=\"1.0\"?>";
const std::string kInvoice = "<Finvoice>a</Finvoice>";
const std::string kAck = "<Finvoiceack>b</Finvoiceack>";
// The envelope and its body stay open here while the header closes itself, so a source needs the
// whole of kSoapEnd to be complete.
const std::string kSoapStart =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Header/><SOAP-ENV:Body>";
const std::string kSoapEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Rows fill the fields by position, and the result comes last so that a row expecting success can
// leave it out.
struct EndCase {
  const char* behaviour;
  std::string source;
  int messages;
  bool ends_inside;
  ResultCode result = kSuccess;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of EndCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.behaviour; }

class UnfinishedEnd : public test::RunFolderTest,
                      public ::testing::WithParamInterface<EndCase> {
 protected:
  // Splits source with an outcome and returns the result; the messages
  // written are published.
  ResultCode split(const std::string& source, int* count, SplitOutcome* outcome,
                   const RunPlan* plan = nullptr) {
    const std::string path = temp_ / "source.xml";
    test::write_bytes(path, source);
    // The stream is static and serves each call in turn, so it has to be closed before the next
    // row opens it.
    static SourceStream stream;
    EXPECT_TRUE(open_source(&stream, path.c_str()));
    outcome->ends_inside_message = true;  // must be set either way
    const ResultCode result =
        split_source_file(&parameters_, &stream, static_cast<std::int32_t>(source.size()),
                          count, plan, outcome);
    close_source(&stream);
    // The flush runs even when the split failed, but the split's own error wins over the flush
    // result in the return below.
    const ResultCode published = flush_publication();
    return result != kSuccess ? result : published;
  }
};

TEST_P(UnfinishedEnd, TellsWhetherTheFileEndsInsideAMessage) {
  const EndCase& c = GetParam();
  // No row expects -1, so a count that the split leaves unwritten fails the check, even for rows
  // that expect 0.
  int count = -1;
  SplitOutcome outcome;
  EXPECT_EQ(split(c.source, &count, &outcome), c.result);
  EXPECT_EQ(count, c.messages);
  EXPECT_EQ(outcome.ends_inside_message, c.ends_inside);
}

// Only the bytes after the last message decide. In the row with an unclosed <Finvoiceack>, a full
// invoice follows it, so the count is 2 and the flag false. With no message at all the flag stays
// false although the root is cut. The NUL row builds its byte with std::string(1, '\0') because a
// literal would end there, and it expects a count of 0 despite the whole invoice before it.
INSTANTIATE_TEST_SUITE_P(
    Complete, UnfinishedEnd,
    ::testing::Values(
        EndCase{"one message and nothing after it", kDecl + kInvoice, 1, false},
        EndCase{"text and a line break after the last message",
                kDecl + kInvoice + "\r\ntrailer text\r\n", 1, false},
        EndCase{"a wrapper closed after its roots",
                kDecl + "<Finvoices>" + kInvoice + kInvoice + "</Finvoices>\r\n", 2,
                false},
        EndCase{"a SOAP envelope closed after its message",
                kDecl + kSoapStart + kInvoice + kSoapEnd, 1, false},
        EndCase{"a wrapper name broken by line breaks, closed",
                kDecl + "<\r\nInvoice\r\nBatch\r\n>" + kInvoice + "</Invoice\r\nBatch >",
                1, false},
        EndCase{"an element closed before the root is no wrapper",
                kDecl + "<Info>x</Info>" + kInvoice, 1, false},
        EndCase{"an empty element before the root is no wrapper",
                kDecl + "<Info/>" + kInvoice, 1, false},
        EndCase{"an unclosed root that a later message follows is passed over",
                kDecl + kInvoice + "<Finvoiceack>" + kDecl + kInvoice, 2, false},
        EndCase{
            "a root whose end tag comes behind a declaration",
            kDecl + kInvoice + "<Finvoiceack>" + kDecl + "</Finvoiceack>" + kDecl + kAck,
            2, false},
        EndCase{"a closed comment after the last message",
                kDecl + kInvoice + "<!-- a > b -->", 1, false},
        EndCase{"roots and declarations inside a comment after the message",
                kDecl + kInvoice + "<!-- " + kDecl + "<Finvoice> -->", 1, false},
        EndCase{"a stray '>' after the last message", kDecl + kInvoice + " > ", 1, false},
        EndCase{"no message at all keeps the no-messages outcome",
                kDecl + "<Finvoice>cut", 0, false},
        EndCase{"an empty file", "", 0, false},
        EndCase{"a NUL byte after the last message fails the split",
                kDecl + kInvoice + std::string(1, '\0') + "<Fin", 0, false, kNulByte}),
    test::BehaviourName());

// These rows still expect kSuccess, since an unfinished end is reported through the outcome and
// not as an error. An open wrapper is enough: in the last row <W a='1'> is never closed, so the
// flag is true although the ack before it and the invoice and ack inside it make 3 whole messages.
INSTANTIATE_TEST_SUITE_P(
    Unfinished, UnfinishedEnd,
    ::testing::Values(
        EndCase{"cut in the middle of a root",
                kDecl + kInvoice + "\r\n" + kDecl + "<Finvoice><Seller>x", 1, true},
        EndCase{"cut inside the start tag of the last root",
                kDecl + kInvoice + kDecl + "<Finvoice Version=\"2.", 1, true},
        EndCase{"cut inside the name of the last root", kDecl + kInvoice + kDecl + "<Fin",
                1, true},
        EndCase{"a declaration that no root follows",
                kDecl + kAck + "\r\n" + kDecl + "\r\n", 1, true},
        EndCase{"cut inside a declaration", kDecl + kAck + "<?xml vers", 1, true},
        EndCase{"cut inside a comment that holds a '>'", kDecl + kInvoice + "<!-- a > b",
                1, true},
        EndCase{"a root without a declaration and without its end tag",
                kDecl + kInvoice + "<Finvoiceack><x>", 1, true},
        EndCase{"an empty-element root after the message, taken as a start tag",
                kDecl + kInvoice + "<Finvoiceack/>", 1, true},
        EndCase{"a wrapped delivery cut between two roots",
                kDecl + "<Finvoices>" + kInvoice + "\r\n" + kInvoice + "\r\n", 2, true},
        EndCase{"a SOAP envelope cut after its body",
                kDecl + kSoapStart + kInvoice + "</SOAP-ENV:Body>", 1, true},
        EndCase{"a wrapper name broken by line breaks, never closed",
                kDecl + "<\r\nInvoice\r\nBatch\r\n>" + kInvoice, 1, true},
        EndCase{"a wrapper whose roots follow a message of their own",
                kDecl + kAck + kDecl + "<W a='1'>" + kInvoice + kAck, 3, true}),
    test::BehaviourName());

using UnfinishedEndRuns = test::RunFolderTest;

TEST_F(UnfinishedEndRuns, ADryRunTellsTheUnfinishedEndToo) {
  const std::string path = temp_ / "source.xml";
  const std::string source = kDecl + kInvoice + kDecl + "<Finvoice>";
  test::write_bytes(path, source);
  static SourceStream stream;
  ASSERT_TRUE(open_source(&stream, path.c_str()));
  int messages = 0;
  // The lambdas capture nothing, so the counter reaches them as the context pointer, which must
  // point to an int to match the cast. Only the message callback counts; the others do nothing.
  const RunPlan plan = {
      &messages, [](void*, const char*) {},
      [](void* context, MessageKind, const char*) { ++*static_cast<int*>(context); },
      [](void*, const char*) {}, [](void*) {}};
  SplitOutcome outcome;
  int count = 0;
  EXPECT_EQ(
      split_source_file(&parameters_, &stream, static_cast<std::int32_t>(source.size()),
                        &count, &plan, &outcome),
      kSuccess);
  close_source(&stream);
  EXPECT_EQ(messages, 1);
  EXPECT_TRUE(outcome.ends_inside_message);
}

// The source is split twice. The first run passes no outcome and measures the reads of the split
// alone; the second asks for the outcome and fails the read that comes after that many.
TEST_F(UnfinishedEndRuns, AReadFailureInTheEndCheckFailsTheSplit) {
  // The bytes after the message lie in a second block of the stream; the
  // read of that block by the end check fails.
  const std::string source = kDecl + kInvoice + std::string(70 * 1024, ' ') + "<Fin";
  const std::string path = temp_ / "source.xml";
  test::write_bytes(path, source);
  static SourceStream stream;
  ASSERT_TRUE(open_source(&stream, path.c_str()));
  SplitOutcome outcome;
  int count = 0;
  // Every read after the ones the split itself needs.
  int reads = 0;
  {
    // The difference is taken after the stream is open, so reads made earlier do not count. The
    // fault below is likewise added after the open, which keeps both runs counting from the same
    // point.
    const std::uint64_t before = call_count(FaultCall::Read);
    EXPECT_EQ(
        split_source_file(&parameters_, &stream, static_cast<std::int32_t>(source.size()),
                          &count, nullptr, nullptr),
        kSuccess);
    reads = static_cast<int>(call_count(FaultCall::Read) - before);
  }
  close_source(&stream);
  EXPECT_EQ(flush_publication(), kSuccess);
  // The second run writes the same message again, so the names are reset and the publication
  // restarted once the first run's output is flushed.
  reset_name_memory();
  start_publication(1024);
  ASSERT_TRUE(open_source(&stream, path.c_str()));
  add_fault({FaultCall::Read, "source.xml", EIO, reads});
  // Drops the first run's lines, so that the line count below covers the second run alone.
  console_.clear();
  EXPECT_EQ(
      split_source_file(&parameters_, &stream, static_cast<std::int32_t>(source.size()),
                        &count, nullptr, &outcome),
      kIoFailed);
  close_source(&stream);
  // The source does end in "<Fin", but a check that could not read that far must not report an
  // unfinished end.
  EXPECT_FALSE(outcome.ends_inside_message);
  // The failure's own line follows the message's "Writing" line.
  EXPECT_GT(std::count(console_.begin(), console_.end(), '\n'), 1) << console_;
  // The failed read does not spoil the publication: flushing after it still succeeds.
  EXPECT_EQ(flush_publication(), kSuccess);
}

}  // namespace
}  // namespace fvsort
