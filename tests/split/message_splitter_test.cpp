// Tests of split_source_file: which bytes become which message file, the
// lines reported, and what remains after each failure.
#include "split/message_splitter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "names/name_memory.h"
#include "output/publication.h"
#include "platform/platform_faulty.h"
#include "split/message_search.h"
#include "support/name_taken_later.h"
#include "support/platform_choice.h"
#include "support/run_fixture.h"
#include "support/run_setup.h"
#include "support/table_case.h"
#include "support/temp_folder.h"
#include "support/xml_check.h"
#include "xmlscan/tag_index.h"

namespace fvsort {
namespace {

using test::list_names;
using test::read_bytes;
using test::TempFolder;
using test::write_bytes;

// Writes sources of joined messages to a temporary folder, runs split_source_file on them and
// compares the return code, the message count, the output files and the console text with what is
// expected. The fixture's split() carries out one run, from opening the source to publishing the
// messages, and expect_split() derives its checks from one list of file names and contents. Inputs
// that differ only in their bytes or faults are tables of cases; the other tests build long
// messages, prepare taken names or count file calls. Parameters and faults are set before split()
// is called, and a test that needs numbering from 1 again points the parameters at new folders.
const std::string kDecl = "<?xml version=\"1.0\"?>";
// The quoted label takes bytes 29 to 41 of these 44, counted from 0. When labels are changed the 5
// is dropped, so the declaration in the message file is one byte shorter than the one in the
// source.
const std::string kDecl15 = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>";
// The lengths matter for the fault positions written out in the cases: kDecl has 21 bytes,
// kInvoice 22, kAck 28 and kReceiver 46. A change to one of these strings can move the positions
// 44 and 161.
const std::string kInvoice = "<Finvoice>a</Finvoice>";
// The root names of kAck and kReceiver both begin with the whole word Finvoice, so a search that
// compared only the beginning of a tag name would take them for invoices.
const std::string kAck = "<Finvoiceack>b</Finvoiceack>";
const std::string kReceiver = "<FinvoiceReceiverInfo>c</FinvoiceReceiverInfo>";

// The wording for an error number differs between C libraries, so the expected lines ask strerror
// at run time instead of spelling the text out.
std::string error_text(int error) { return std::strerror(error); }

// Adds the steps of one split to the inherited run folders. The inherited parameters_ carries the
// output folders, the name template and the label switch into the run, so a test changes them
// first and then calls split().
class SplitterTest : public test::RunFolderTest {
 protected:
  // Each call overwrites the same source.xml, so a test with several sources gives them all one
  // path. The length is passed as a 32-bit signed number, which keeps a source below 2 GiB. A
  // source that does not open is recorded as a failure, but the call goes on.
  ResultCode split(const std::string& bytes, int* count) {
    const std::string path = temp_ / "source.xml";
    write_bytes(path, bytes);
    // One stream object serves every call in the process, also across suites, so each open needs
    // its close before the next source is opened. Tests with several sources thereby also check
    // that nothing of one source shows up in the next.
    static SourceStream stream;
    EXPECT_TRUE(open_source(&stream, path.c_str()));
    const ResultCode result = split_source_file(
        &parameters_, &stream, static_cast<std::int32_t>(bytes.size()), count);
    close_source(&stream);
    // The messages written, also those before a failure, are published.
    const ResultCode published = flush_publication();
    // A failure of the split outranks one of the publication, so the code returned belongs to the
    // first cause. A failed publication decides the result only when the split itself succeeded.
    return result != kSuccess ? result : published;
  }

  std::string folder(const char* name) const { return temp_ / name; }

  // Every file of the three output folders, by folder/name, with contents.
  std::map<std::string, std::string> outputs() const {
    std::map<std::string, std::string> files;
    for (const char* name : {"Invoices", "Feedback", "Receiver messages"}) {
      for (const std::string& file : list_names(folder(name))) {
        // Archive belongs to the run folders and is not a message file, so it is not read as one.
        // Every other name is kept, so a surplus or left-over file makes the comparison in
        // expect_split fail.
        if (file == "Archive") continue;
        files[std::string(name) + "/" + file] = read_bytes(folder(name) + "/" + file);
      }
    }
    return files;
  }

  // One such line is expected for each name tried, not for each message: a message that has to be
  // named again at publication has two. The line also comes before a write that then fails.
  std::string writing(const std::string& relative) const {
    return "   Writing " + temp_.path() + "/" + relative + "\n";
  }

  // Splits the case's source and checks the result, the count, every file
  // byte for byte and the lines reported.
  template <typename Case>
  void expect_split(const Case& c) {
    // No split can count -1 messages, so a run that leaves the count unset is noticed even where
    // no message is expected.
    int count = -1;
    EXPECT_EQ(split(c.source, &count), c.result);
    EXPECT_EQ(count, static_cast<int>(c.files.size()));
    std::map<std::string, std::string> expected;
    std::string lines;
    for (const auto& file : c.files) {
      // The map sorts by name and so loses the order of writing; that order is checked by the
      // lines collected next to it. Two entries with one name would merge here while the count
      // still expects both, so the names in a case must differ.
      expected[file.first] = file.second;
      lines += writing(file.first);
    }
    EXPECT_EQ(outputs(), expected);
    EXPECT_EQ(console_, lines + c.extra_console);
  }
};

struct SplitCase {
  const char* behaviour;
  std::string source;
  // The return code as a number. In the tests here 0 is success, 6 a message file that cannot be
  // opened, 7 a failed write, close or publication, and 8 a NUL byte in the source.
  int result;
  std::vector<std::pair<std::string, std::string>> files;  // in writing order
  std::string extra_console;                               // after the Writing lines
};

// A failing case prints its behaviour.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.behaviour; }

// The most tags a list of the one pass holds in the cases, so that a case's
// source can outgrow one.
constexpr std::int32_t kListedTags = 1024;

// These cases compare bytes only and do not ask for well-formed documents, because some expected
// files are not: a root without an end tag that runs on to a later one takes the declarations
// between them into its file.
class SplitCases : public SplitterTest, public ::testing::WithParamInterface<SplitCase> {
 protected:
  void SetUp() override {
    SplitterTest::SetUp();
    // The limit is not tied to an object, so it stays in force after this test until it is set
    // again.
    set_listed_tag_limit(kListedTags);
  }
  void TearDown() override {
    // Without this the suites that run later in the same process would split with lists of only
    // 1024 tags.
    set_listed_tag_limit(TagIndex::kMaxTags);
    SplitterTest::TearDown();
  }
};

TEST_P(SplitCases, WritesTheMessagesAsWritten) { expect_split(GetParam()); }

// Ends every message file, whether the source has a line feed, a CR LF pair or nothing behind the
// message. The expected contents therefore add it even where the source has no line break.
const std::string kCrLf = "\r\n";

// More declarations than a list of the one pass holds: the pass stops at
// the last one it can list.
std::string more_declarations_than_a_list_holds() {
  std::string declarations;
  // These are exactly 1024 declarations of 8 bytes. The case puts kDecl in front of them, which
  // makes 1025, one more than a list holds. The receiver message behind them must still be found,
  // and its file begins with the last "<?xml ?>", not with kDecl.
  for (std::int32_t k = 0; k < kListedTags; ++k) declarations += "<?xml ?>";
  return declarations;
}

// A message begins at the last declaration before its root and ends with the next end tag of the
// root's name, whatever stands between. Fault positions count from 1: kDecl and kInvoice fill 21 +
// 22 = 43 bytes, so the NUL is at 44. In the longer case 43 + 49 + 67 + 1 = 160 bytes precede it,
// which gives 161. The kAck and kReceiver messages are complete before that NUL and yet not
// written; only the first invoice is.
INSTANTIATE_TEST_SUITE_P(
    Messages, SplitCases,
    ::testing::Values(
        SplitCase{"empty file", "", 0, {}, ""},
        SplitCase{"no declaration", kInvoice + kAck, 0, {}, ""},
        SplitCase{
            "no root after the declaration", kInvoice + kDecl + "<x>y</x>", 0, {}, ""},
        SplitCase{"root before any declaration is not written",
                  kInvoice + kDecl + kAck,
                  0,
                  {{"Feedback/Finvoiceack.xml", kDecl + kAck + kCrLf}},
                  ""},
        SplitCase{
            "one of each kind in order",
            kDecl + kAck + "\n" + kDecl + kInvoice + "\n" + kDecl + kReceiver + "\n",
            0,
            {{"Feedback/Finvoiceack.xml", kDecl + kAck + kCrLf},
             {"Invoices/1.xml", kDecl + kInvoice + kCrLf},
             {"Receiver messages/1.xml", kDecl + kReceiver + kCrLf}},
            ""},
        SplitCase{"envelope declarations before a root: the last one starts it",
                  kDecl15 + "<env:Envelope>" + kDecl + "<!-- x -->" + kDecl +
                      "<Finvoice>a</Finvoice></env:Envelope>",
                  0,
                  {{"Invoices/1.xml", kDecl + kInvoice + kCrLf}},
                  ""},
        SplitCase{"root without end tag at the end of the file",
                  kDecl + kInvoice + kDecl + "<Finvoice>b",
                  0,
                  {{"Invoices/1.xml", kDecl + kInvoice + kCrLf}},
                  ""},
        SplitCase{"root without end tag runs through the next one of its kind",
                  kDecl + "<Finvoice>a" + kDecl + kAck + kDecl + "<Finvoice>b</Finvoice>",
                  0,
                  {{"Invoices/1.xml", kDecl + "<Finvoice>a" + kDecl + kAck + kDecl +
                                          "<Finvoice>b</Finvoice>" + kCrLf}},
                  ""},
        SplitCase{"empty-element root is taken as a start tag",
                  kDecl + "<Finvoice/>" + kDecl + kInvoice,
                  0,
                  {{"Invoices/1.xml", kDecl + "<Finvoice/>" + kDecl + kInvoice + kCrLf}},
                  ""},
        SplitCase{"a root of another kind inside a message stays in it",
                  kDecl + "<Finvoiceack>" + kInvoice + "</Finvoiceack>",
                  0,
                  {{"Feedback/Finvoiceack.xml",
                    kDecl + "<Finvoiceack>" + kInvoice + "</Finvoiceack>" + kCrLf}},
                  ""},
        SplitCase{
            "tags inside comments are not found",
            "<!-- " + kDecl + kAck + " -->" + kDecl + "<!-- <Finvoice> -->" + kInvoice,
            0,
            {{"Invoices/1.xml", kDecl + "<!-- <Finvoice> -->" + kInvoice + kCrLf}},
            ""},
        SplitCase{"an xml-stylesheet instruction is copied as part of the message",
                  kDecl + "<?xml-stylesheet href='a.xsl'?>" + kInvoice,
                  0,
                  {{"Invoices/1.xml",
                    kDecl + "<?xml-stylesheet href='a.xsl'?>" + kInvoice + kCrLf}},
                  ""},
        SplitCase{"the source's own line break is not copied",
                  kDecl + kInvoice + "\r\ntail",
                  0,
                  {{"Invoices/1.xml", kDecl + kInvoice + kCrLf}},
                  ""},
        SplitCase{"a malformed tag found by two names goes to Finvoice",
                  kDecl + "<Finvoice\r\nack>x</Finvoice>",
                  0,
                  {{"Invoices/1.xml", kDecl + "<Finvoice\r\nack>x</Finvoice>" + kCrLf}},
                  ""},
        SplitCase{"a NUL byte ends the splitting, even behind all messages",
                  kDecl + kInvoice + std::string(1, '\0'),
                  8,
                  {},
                  "   Source file faulty in position 44\n"},
        SplitCase{"files before a NUL byte stay",
                  kDecl + kInvoice + kDecl + kAck + kDecl + kReceiver +
                      std::string("x\0", 2) + kDecl + kInvoice,
                  8,
                  {{"Invoices/1.xml", kDecl + kInvoice + kCrLf}},
                  "   Source file faulty in position 161\n"},
        SplitCase{"a root of a kind that a pass stopped early did not reach is found",
                  kDecl + kInvoice + more_declarations_than_a_list_holds() + kReceiver,
                  0,
                  {{"Invoices/1.xml", kDecl + kInvoice + kCrLf},
                   {"Receiver messages/1.xml", "<?xml ?>" + kReceiver + kCrLf}},
                  ""},
        SplitCase{"feedback messages are numbered after their fixed name",
                  kDecl + kAck + kDecl + kAck + kDecl + kAck,
                  0,
                  {{"Feedback/Finvoiceack.xml", kDecl + kAck + kCrLf},
                   {"Feedback/Finvoiceack_1.xml", kDecl + kAck + kCrLf},
                   {"Feedback/Finvoiceack_2.xml", kDecl + kAck + kCrLf}},
                  ""}),
    test::BehaviourName());

// What kDecl15 becomes in a message file when labels are changed: 43 bytes instead of 44.
const std::string kDecl1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
const std::string kInvoice2 = "<Finvoice>d</Finvoice>";
// Leaves Header closed and Body open, so a root can be put behind it and kEnvelopeEnd after that.
// It holds no root of the three kinds itself, and with an empty body it gives no file.
const std::string kEnvelope =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Header><eb:MessageHeader xmlns:eb=\"urn:eb\">h</eb:MessageHeader>"
    "</SOAP-ENV:Header><SOAP-ENV:Body>";
const std::string kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
// The comment holds a wrapper's start tag, so a prolog cut at the first "<Finvoices>" in the bytes
// would end inside the comment. The line breaks at both ends belong to the prolog and must appear
// in every file made from it.
const std::string kStylesheet =
    "\n<?xml-stylesheet type=\"text/xsl\" href=\"Finvoice.xsl\"?>\n<!-- <Finvoices> "
    "-->\n";
// Built from a count and a character because a string made from the literal "\0" alone would be
// empty: that constructor stops at the first NUL.
const std::string kNul(1, '\0');

// Deliveries whose roots stand inside a wrapper, or follow a message without
// a declaration of their own: every root closed before the next declaration
// is a message, whose file holds the declaration's prolog and the root.
class WrappedCases : public SplitterTest,
                     public ::testing::WithParamInterface<SplitCase> {};

TEST_P(WrappedCases, WriteEveryClosedRootAsADocument) {
  const SplitCase& c = GetParam();
  expect_split(c);
  for (const auto& file : outputs()) {
    // xml_problem returns an empty text for a well-formed document. It does not object to a prefix
    // that is nowhere declared: the last case leaves fi:Note without its declaration and is still
    // expected to pass.
    EXPECT_EQ(test::xml_problem(file.second), "") << file.first;
  }
}

// The prolog runs from the declaration up to the wrapper, so the line break behind the declaration
// is copied, while text between the roots is not. The first root under a declaration may run past
// later declarations to its end tag, as a case of the Messages suite shows, but a further root
// must close before the next one: the open Finvoiceack here gives no file, and the receiver
// message inside it does. The NUL case has 21 + 11 + 22 + 28 + 46 = 128 bytes before the NUL, so
// its position is 129.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, WrappedCases,
    ::testing::Values(
        SplitCase{"a Finvoices wrapper gives each of its roots, of all three kinds",
                  kDecl15 + "\r\n<Finvoices>\r\n" + kInvoice + "\r\n" + kAck + "\r\n" +
                      kReceiver + "\r\n" + kInvoice2 + "\r\n</Finvoices>\r\n",
                  0,
                  {{"Invoices/1.xml", kDecl1 + "\r\n" + kInvoice + kCrLf},
                   {"Feedback/Finvoiceack.xml", kDecl1 + "\r\n" + kAck + kCrLf},
                   {"Receiver messages/1.xml", kDecl1 + "\r\n" + kReceiver + kCrLf},
                   {"Invoices/2.xml", kDecl1 + "\r\n" + kInvoice2 + kCrLf}},
                  ""},
        SplitCase{"a SOAP envelope whose body holds an invoice",
                  kDecl + kEnvelope + kInvoice + kEnvelopeEnd,
                  0,
                  {{"Invoices/1.xml", kDecl + kInvoice + kCrLf}},
                  ""},
        SplitCase{
            "a stylesheet instruction and a comment holding a wrapper stay in the prolog",
            kDecl + kStylesheet + "<Finvoices>" + kInvoice + kInvoice2 + "</Finvoices>",
            0,
            {{"Invoices/1.xml", kDecl + kStylesheet + kInvoice + kCrLf},
             {"Invoices/2.xml", kDecl + kStylesheet + kInvoice2 + kCrLf}},
            ""},
        SplitCase{"a plain concatenation is split as before",
                  kDecl15 + "\r\n" + kInvoice + "\r\n" + kDecl + kEnvelope +
                      kEnvelopeEnd + kDecl + "<!-- c -->" + kAck + "\r\n",
                  0,
                  {{"Invoices/1.xml", kDecl1 + "\r\n" + kInvoice + kCrLf},
                   {"Feedback/Finvoiceack.xml", kDecl + "<!-- c -->" + kAck + kCrLf}},
                  ""},
        SplitCase{"a root after a complete message without a declaration of its own",
                  kDecl + "\r\n" + kInvoice + "\r\ntext" + kInvoice2 + "\r\n",
                  0,
                  {{"Invoices/1.xml", kDecl + "\r\n" + kInvoice + kCrLf},
                   {"Invoices/2.xml", kDecl + "\r\n" + kInvoice2 + kCrLf}},
                  ""},
        SplitCase{"a root not closed before the next declaration is passed over",
                  kDecl + kInvoice + "<Finvoiceack>open" + kReceiver + kDecl + kAck,
                  0,
                  {{"Invoices/1.xml", kDecl + kInvoice + kCrLf},
                   {"Receiver messages/1.xml", kDecl + kReceiver + kCrLf},
                   {"Feedback/Finvoiceack.xml", kDecl + kAck + kCrLf}},
                  ""},
        SplitCase{"a root before the first declaration stays unhandled",
                  kInvoice + kDecl + "<Finvoices>" + kAck + kInvoice2 + "</Finvoices>",
                  0,
                  {{"Feedback/Finvoiceack.xml", kDecl + kAck + kCrLf},
                   {"Invoices/1.xml", kDecl + kInvoice2 + kCrLf}},
                  ""},
        SplitCase{
            "a NUL byte after the first root ends the run before the roots behind it",
            kDecl + "<Finvoices>" + kInvoice + kAck + kReceiver + kNul + kInvoice2 +
                "</Finvoices>",
            8,
            {{"Invoices/1.xml", kDecl + kInvoice + kCrLf}},
            "   Source file faulty in position " +
                std::to_string(
                    (kDecl + "<Finvoices>" + kInvoice + kAck + kReceiver).size() + 1) +
                "\n"},
        SplitCase{"a prefix declared on the wrapper is not carried over",
                  kDecl + "<fi:Finvoices xmlns:fi=\"urn:fi\">" +
                      "<Finvoice><fi:Note>n</fi:Note></Finvoice></fi:Finvoices>",
                  0,
                  {{"Invoices/1.xml",
                    kDecl + "<Finvoice><fi:Note>n</fi:Note></Finvoice>" + kCrLf}},
                  ""}),
    test::BehaviourName());

TEST_F(SplitterTest, NumbersTheNamesOfWrappedRootsOnFromTakenOnes) {
  ASSERT_TRUE(test::set_invoice_template(&parameters_,
                                         "SellerPartyDetails/SellerOrganisationName"));
  // The plain name is in use before the run starts, so even the first message needs a number, and
  // the numbers go on from _1 to _4 without a gap.
  write_bytes(folder("Invoices") + "/Seller_Ltd.xml", "taken");
  const std::string invoice =
      "<Finvoice><SellerPartyDetails><SellerOrganisationName>Seller Ltd"
      "</SellerOrganisationName></SellerPartyDetails></Finvoice>";
  int count = 0;
  // The fourth invoice stands behind the wrapper's end tag and has no declaration. It is still a
  // message, gets the same prolog as the three inside, and takes the next number.
  ASSERT_EQ(split(kDecl + "<Finvoices>" + invoice + invoice + invoice + "</Finvoices>" +
                      invoice,
                  &count),
            0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(console_, writing("Invoices/Seller_Ltd_1.xml") +
                          writing("Invoices/Seller_Ltd_2.xml") +
                          writing("Invoices/Seller_Ltd_3.xml") +
                          writing("Invoices/Seller_Ltd_4.xml"));
  EXPECT_EQ(read_bytes(folder("Invoices") + "/Seller_Ltd.xml"), "taken");
  for (const char* name : {"1", "2", "3", "4"}) {
    EXPECT_EQ(read_bytes(folder("Invoices") + "/Seller_Ltd_" + name + ".xml"),
              kDecl + invoice + kCrLf)
        << name;
  }
}

// The roots of one wrapper share its prolog; the next source's wrapper, with
// its prolog at the same place and of the same length, has its own bytes,
// and so does a prolog too long to be kept in memory.
TEST_F(SplitterTest, EveryWrappedRootGetsThePrologOfItsOwnSource) {
  const std::string long_comment = "<!--" + std::string(5000, 'c') + "-->";
  struct Source {
    std::string prolog;
  };
  // The first two prologs differ in one letter and have the same length, so a prolog remembered by
  // place and length alone would put a.xsl into the files of the second source. The third has 44 +
  // 5007 = 5051 bytes.
  const Source sources[] = {
      {kDecl15 + "<?xml-stylesheet href=\"a.xsl\"?>"},
      {kDecl15 + "<?xml-stylesheet href=\"b.xsl\"?>"},
      {kDecl15 + long_comment},
  };
  // All three sources write to the same folders, so the invoices are numbered on from 1 to 6 and
  // the counter must not start again for each source. The third source's feedback message is
  // accordingly Finvoiceack_2.
  int file = 0;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.prolog.substr(0, 80));
    int count = 0;
    ASSERT_EQ(
        split(source.prolog + "<Finvoices>" + kInvoice + kAck + kInvoice + "</Finvoices>",
              &count),
        0);
    EXPECT_EQ(count, 3);
    const std::string changed = kDecl1 + source.prolog.substr(kDecl15.size());
    for (int n = 0; n < 2; ++n) {
      EXPECT_EQ(read_bytes(folder("Invoices") + "/" + std::to_string(++file) + ".xml"),
                changed + kInvoice + kCrLf);
    }
  }
  EXPECT_EQ(read_bytes(folder("Feedback") + "/Finvoiceack_2.xml"),
            kDecl1 + long_comment + kAck + kCrLf);
}

TEST_F(SplitterTest, CountsTheChunksOfAWrappedRootFromItsFilesFirstByte) {
  // The prolog ends 29 bytes before the end of the file's first chunk, and
  // the root's bytes follow it in that chunk, although they stand 1000 bytes
  // further on in the source. A label is changed only where it lies wholly
  // in one chunk of the message file.
  const std::string label = "\"ISO-8859-15\"";
  // Padded to exactly 1980 bytes: 44 for the declaration, 4 and 3 for the comment marks and 1929
  // for the filler. With chunks of 2009 bytes that leaves the 29 bytes named above.
  const std::string prolog =
      kDecl15 + "<!--" + std::string(1980 - kDecl15.size() - 7, 'p') + "-->";
  const std::string wrapper = "<Finvoices><Header>" + std::string(981, 'w') + "</Header>";
  struct {
    std::size_t label_at;  // in the message file, before any change
    // The label has 13 bytes and the first chunk holds bytes 0 to 2008. At 1996 the label ends on
    // byte 2008 and is changed; at 1997 its last byte falls into the second chunk, and at 2008
    // only its first byte is in the first. At 2009 it lies wholly in the second chunk and is
    // changed again.
    bool changed;
  } const cases[] = {{1996, true}, {1997, false}, {2008, false}, {2009, true}};
  for (const auto& c : cases) {
    std::string root = "<Finvoice>" + std::string(2100, 'x') + "</Finvoice>";
    // Turns the place in the message file into one in the root, where the file's first 1980 bytes
    // do not count: 1996 becomes 16. All four places fall into the filler, so the tags stay whole,
    // and the replacement keeps the root's length.
    root.replace(c.label_at - prolog.size(), label.size(), label);
    std::string expected = prolog + root;
    // Byte 11 of the quoted label is its 5. This later label is shortened before the one in the
    // declaration, because removing a byte there first would shift label_at by one.
    if (c.changed) expected.erase(c.label_at + 11, 1);
    expected.erase(kDecl15.find(label) + 11, 1);
    const std::string folder_name = std::to_string(c.label_at);
    test::make_run_folders(temp_ / folder_name, &parameters_);
    reset_name_memory();
    int count = 0;
    ASSERT_EQ(split(prolog + wrapper + root + root + "</Finvoices>", &count), 0);
    ASSERT_EQ(count, 2);
    // The second root stands further on in the source but at the same place in its own file, so
    // both files must be equal, including whether the label is changed.
    for (const char* name : {"1.xml", "2.xml"}) {
      EXPECT_EQ(read_bytes(temp_ / (folder_name + "/Invoices/" + name)), expected + kCrLf)
          << c.label_at << " " << name;
    }
  }
}

struct DocumentCase {
  const char* behaviour;
  std::string document;
  bool well_formed;
};

void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.behaviour; }

class DocumentCheck : public ::testing::TestWithParam<DocumentCase> {};

// The check that the message files are documents must itself catch what a
// wrong split leaves in them.
TEST_P(DocumentCheck, TellsWellFormedDocumentsFromBrokenOnes) {
  // Cases of both outcomes are needed: a check that accepted everything would pass the good
  // documents, and the split tests that rely on it would then prove nothing about the files.
  EXPECT_EQ(test::xml_problem(GetParam().document).empty(), GetParam().well_formed);
}

// The broken documents include what a wrong cut would leave: a wrapper's start tag, a second root,
// text behind the root or the next message's declaration. A line break after the root is allowed,
// as each message file ends with one.
INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentCheck,
    ::testing::Values(
        DocumentCase{"a message with a prolog", kDecl + kStylesheet + kInvoice + kCrLf,
                     true},
        DocumentCase{"attributes, CDATA, references and an empty element",
                     kDecl + "<a x='1' y=\"&lt;2&#38;\"><![CDATA[<b>]]><c/>&amp;</a>",
                     true},
        DocumentCase{"a wrapper's start tag left in", kDecl + "<Finvoices>" + kInvoice,
                     false},
        DocumentCase{"two roots", kInvoice + kInvoice2, false},
        DocumentCase{"end tags crossed", "<a><b></a></b>", false},
        DocumentCase{"an unquoted attribute", "<a x=1></a>", false},
        DocumentCase{"text after the root", kInvoice + "x", false},
        DocumentCase{"a comment holding two dashes", "<a><!-- x -- y --></a>", false},
        DocumentCase{"a bare ampersand", "<a>&</a>", false},
        DocumentCase{"an attribute given twice", "<a x='1' x='2'/>", false},
        DocumentCase{"a second declaration", kDecl + kInvoice + kDecl, false}),
    test::BehaviourName());

TEST_F(SplitterTest, ChangesLabelsOnlyWhenTheSwitchIsNotNo) {
  // One label is in capitals in the declaration, the other in small letters in the root. Both are
  // changed and each keeps its case, so the change is not limited to the declaration.
  const std::string source = kDecl15 + "<Finvoice>\"iso-8859-15\"</Finvoice>";
  const std::string changed =
      "<?xml version=\"1.0\" "
      "encoding=\"ISO-8859-1\"?><Finvoice>\"iso-8859-1\"</Finvoice>" +
      kCrLf;
  for (const Switch value : {kSwitchNotGiven, kSwitchYes, kSwitchNo}) {
    test::make_run_folders(temp_ / std::to_string(value + 1), &parameters_);
    reset_name_memory();
    parameters_.ChangeEncoding = value;
    int count = 0;
    ASSERT_EQ(split(source, &count), 0);
    // A switch that was not given works like yes; only no leaves the bytes alone. The line break
    // is added here for the unchanged source because the other text already contains it.
    EXPECT_EQ(read_bytes(temp_ / (std::to_string(value + 1) + "/Invoices/1.xml")),
              value == kSwitchNo ? source + kCrLf : changed);
  }
}

// A message of a given length: declaration, root with filler, end tag.
std::string message_of_length(std::size_t length,
                              std::size_t label_at = std::string::npos) {
  std::string message = kDecl + "<Finvoice>";
  const std::string end = "</Finvoice>";
  // Fills up to the wanted total, so length must be at least 42: 21 for the declaration, 10 and 11
  // for the tags. A smaller value would wrap around in the unsigned subtraction and ask for a huge
  // string.
  message += std::string(length - message.size() - end.size(), 'x');
  // Replaces 13 filler bytes by the 13 of the quoted label, so the length stays as asked. The
  // label has to lie between byte 31 and the end of the filler.
  if (label_at != std::string::npos) message.replace(label_at, 13, "\"ISO-8859-15\"");
  return message + end;
}

TEST_F(SplitterTest, WritesAMessageThatFitsTheBlockWithOneCall) {
  // The block holds 32 pieces of 2009 bytes (64,288 bytes) and the line break.
  struct {
    std::size_t length;
    // The lengths stand on both sides of each limit. 2010 bytes need a second piece but no second
    // call; 64288 fill the block, and the line break still goes out with them; one byte more costs
    // another call, and so does one byte more than 2 * 64288 = 128576.
    std::uint64_t writes;
  } const cases[] = {{2009, 1},  {2010, 1},   {64288, 1},
                     {64289, 2}, {128576, 2}, {128577, 3}};
  for (const auto& c : cases) {
    test::make_run_folders(temp_ / std::to_string(c.length), &parameters_);
    const std::string message = message_of_length(c.length);
    const std::uint64_t writes_before = call_count(FaultCall::Write);
    int count = 0;
    // The source is written inside split(), between the two readings of the counter, so the
    // expected numbers also rely on write_bytes not being counted. The tail must not reach the
    // message file.
    ASSERT_EQ(split(message + "tail", &count), 0);
    EXPECT_EQ(call_count(FaultCall::Write) - writes_before, c.writes) << c.length;
    EXPECT_EQ(read_bytes(temp_ / (std::to_string(c.length) + "/Invoices/1.xml")),
              message + kCrLf);
  }
}

TEST_F(SplitterTest, AFailedWriteOfALaterBlockLeavesNoFile) {
  // The 1 lets the first write pass. The message of 100000 bytes needs two blocks of at most
  // 64288, so the fault strikes when part of it has already been written.
  add_fault({FaultCall::Write, "Invoices/", EIO, 1});
  int count = -1;
  EXPECT_EQ(split(message_of_length(100000), &count), 7);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list_names(folder("Invoices")), std::vector<std::string>{"Archive"});
  EXPECT_EQ(console_, writing("Invoices/1.xml") + "   " + error_text(EIO) +
                          "\n   Writing of file not succeeded.\n");
}

TEST_F(SplitterTest, LabelsAcrossTheChunkBoundaryStayUnchanged) {
  struct {
    std::size_t label_at;
    bool changed;
  } const cases[] = {{1996, true}, {1997, false}, {2008, false}, {2009, true}};
  for (const auto& c : cases) {
    test::make_run_folders(temp_ / std::to_string(c.label_at), &parameters_);
    // The declaration of this message has no encoding label, so the one placed in the filler is
    // the only one that can change, and at most one byte is removed.
    const std::string message = message_of_length(3000, c.label_at);
    std::string expected = message;
    if (c.changed) expected.erase(c.label_at + 11, 1);
    int count = 0;
    ASSERT_EQ(split(message, &count), 0);
    EXPECT_EQ(read_bytes(temp_ / (std::to_string(c.label_at) + "/Invoices/1.xml")),
              expected + kCrLf)
        << c.label_at;
  }
}

// The values are joined with an underscore, and the space and the dots in them become underscores
// too: "Seller Ltd" and "1.2.06" give Seller_Ltd_1_2_06. The second message has the same values
// and gets _1 behind the name.
TEST_F(SplitterTest, NamesTheMessageAfterItsValues) {
  ASSERT_TRUE(test::set_invoice_template(
      &parameters_,
      "SellerPartyDetails/SellerOrganisationName + InvoiceDetails/InvoiceDate"));
  const std::string invoice =
      kDecl +
      "<Finvoice><SellerPartyDetails><SellerOrganisationName>Seller Ltd"
      "</SellerOrganisationName></SellerPartyDetails><InvoiceDetails>"
      "<InvoiceDate>1.2.06</InvoiceDate></InvoiceDetails></Finvoice>";
  int count = 0;
  ASSERT_EQ(split(invoice + invoice, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(console_, writing("Invoices/Seller_Ltd_1_2_06.xml") +
                          writing("Invoices/Seller_Ltd_1_2_06_1.xml"));
}

struct FailureCase {
  const char* behaviour;
  std::vector<Fault> faults;
  int result;
  std::string lines;         // after the Writing line
  // Counts writing, not publishing: when the publication fails it is 2 although no file remains.
  // The default of 1 is the feedback message, complete before the invoice fails.
  int count = 1;             // messages completely written
  bool earlier_kept = true;  // the feedback message before it is published
};

// A failing case prints its behaviour.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.behaviour; }

class SplitFailures : public SplitterTest,
                      public ::testing::WithParamInterface<FailureCase> {};

// Every failure of the message file leaves nothing in the output folder, not
// even a temporary file, and keeps the earlier message, unless the failure
// comes with the publication of both: then none of them is published, as
// both come from one source, and the line says so.
TEST_P(SplitFailures, LeaveNoFileBehind) {
  const FailureCase& c = GetParam();
  for (const Fault& fault : c.faults) add_fault(fault);
  int count = -1;
  // The feedback message comes first, so faults limited to "Invoices/" leave it alone and strike
  // only the second message. A fault with an empty path strikes both.
  EXPECT_EQ(split(kDecl + kAck + kDecl + kInvoice, &count), c.result);
  EXPECT_EQ(count, c.count);
  // The listing shows all names in the folder, so a forgotten temporary file would be seen here as
  // well as a half-written message.
  EXPECT_EQ(list_names(folder("Invoices")), std::vector<std::string>{"Archive"});
  const std::vector<std::string> feedback =
      c.earlier_kept ? std::vector<std::string>{"Archive", "Finvoiceack.xml"}
                     : std::vector<std::string>{"Archive"};
  EXPECT_EQ(list_names(folder("Feedback")), feedback);
  EXPECT_EQ(console_,
            writing("Feedback/Finvoiceack.xml") + writing("Invoices/1.xml") + c.lines);
}

const std::string kIo = error_text(EIO);
const std::string kDiscarded =
    "   Its message files are discarded; the source stays for the next run.\n";

// Refusing the unnamed file for every path makes the feedback message use a named temporary too,
// and the later fault then picks out the invoice by its folder. Where a write fails with EIO and
// the close after it with EBADF, only EIO is reported: the first error is the one shown. The line
// about discarded files is expected only where the publication of both messages fails.
INSTANTIATE_TEST_SUITE_P(
    FailingStep, SplitFailures,
    ::testing::Values(
        FailureCase{"creating",
                    {{FaultCall::OpenUnnamed, "Invoices/", EACCES}},
                    6,
                    "   " + error_text(EACCES) + "\n   Opening of file not succeeded\n"},
        // Where the unnamed file is refused, the pending file is a named
        // temporary; on Windows it always is one, hidden and deleted when
        // its handle closes, so there its creation fails when it cannot be
        // marked for that deletion (and then it is removed at once).
        FailureCase{
            "creating a named temporary",
            test::by_platform(std::vector<Fault>{{FaultCall::OpenUnnamed, "", EOPNOTSUPP},
                                                 {FaultCall::Open, "Invoices/~fvsort-",
                                                  EACCES}},
                              std::vector<Fault>{{FaultCall::Unlink, "Invoices/~fvsort-",
                                                  EACCES, 0, 1}}),
            6, "   " + error_text(EACCES) + "\n   Opening of file not succeeded\n"},
        FailureCase{"writing",
                    {{FaultCall::Write, "Invoices/", EIO}},
                    7,
                    "   " + kIo + "\n   Writing of file not succeeded.\n"},
        FailureCase{
            "flushing",
            {{FaultCall::Sync, "", EIO}},
            7,
            "   " + kIo + "\n   Shutting down of file not succeeded\n" + kDiscarded,
            2,
            false},
        // The named temporary's last step before its rename: closing it; on
        // Windows, where it stays open through the flush, cancelling its
        // deletion, which comes after the flush.
        FailureCase{
            "closing a named temporary",
            test::by_platform(
                std::vector<Fault>{{FaultCall::OpenUnnamed, "", EOPNOTSUPP},
                                   {FaultCall::Close, "Invoices/~fvsort-", EIO}},
                std::vector<Fault>{{FaultCall::Unlink, "Invoices/~fvsort-", EIO, 1, 1}}),
            // Windows fails at the publication of both messages: neither
            // is published.
            7,
            "   " + kIo + "\n   Shutting down of file not succeeded\n" +
                test::by_platform("", kDiscarded),
            test::by_platform(1, 2), !test::windows_build()},
        FailureCase{
            "writing and then closing a named temporary",
            test::by_platform(
                std::vector<Fault>{{FaultCall::OpenUnnamed, "", EOPNOTSUPP},
                                   {FaultCall::Write, "Invoices/~fvsort-", EIO},
                                   {FaultCall::Close, "Invoices/~fvsort-", EBADF}},
                std::vector<Fault>{{FaultCall::Write, "Invoices/~fvsort-", EIO},
                                   {FaultCall::Close, "Invoices/~fvsort-", EBADF}}),
            7, "   " + kIo + "\n   Writing of file not succeeded.\n"},
        FailureCase{
            "publishing",
            {{FaultCall::Link, "Invoices/", EIO}},
            7,
            "   " + kIo + "\n   Shutting down of file not succeeded\n" + kDiscarded,
            2,
            false},
        // Windows publishes its named temporary by a rename of the open file.
        FailureCase{
            "publishing a named temporary",
            test::by_platform(std::vector<Fault>{{FaultCall::OpenUnnamed, "", EOPNOTSUPP},
                                                 {FaultCall::Rename, "Invoices/", EIO}},
                              std::vector<Fault>{{FaultCall::Link, "Invoices/", EIO}}),
            7, "   " + kIo + "\n   Shutting down of file not succeeded\n" + kDiscarded, 2,
            false}),
    test::BehaviourName());

TEST_F(SplitterTest, NameTakenBeforePublishingIsNamedAgain) {
  // The publication finds 1.xml taken, and from then on the free-name search
  // sees it taken too.
  add_fault({FaultCall::Link, "Invoices/1.xml", EEXIST, 0, 1});
  // The first query still finds the name free, which lets the message be written as 1.xml; only
  // the search after the refused publication is told that it is taken. No such file really exists,
  // so the folder holds just 2.xml and Archive.
  test::take_name_after_first_query("/Invoices/1.xml");
  int count = 0;
  ASSERT_EQ(split(kDecl + kInvoice, &count), 0);
  // The message was given two names and reported twice but is counted once.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(console_, writing("Invoices/1.xml") + writing("Invoices/2.xml"));
  EXPECT_EQ(list_names(folder("Invoices")),
            (std::vector<std::string>{"2.xml", "Archive"}));
  EXPECT_EQ(read_bytes(folder("Invoices") + "/2.xml"), kDecl + kInvoice + kCrLf);
}

TEST_F(SplitterTest, NeverReplacesAFileThatAppearedMeanwhile) {
  // The free-name search misses the file (its query fails), the publication
  // does not replace it.
  write_bytes(folder("Invoices") + "/1.xml", "precious");
  // Only the first query fails, and the name then counts as free. The refusal at publication is a
  // real one, caused by the file written above, and the second search can see that file and goes
  // on to 2.xml.
  add_fault({FaultCall::Lstat, "Invoices/1.xml", EACCES, 0, 1});
  int count = 0;
  ASSERT_EQ(split(kDecl + kInvoice, &count), 0);
  EXPECT_EQ(read_bytes(folder("Invoices") + "/1.xml"), "precious");
  EXPECT_EQ(read_bytes(folder("Invoices") + "/2.xml"), kDecl + kInvoice + kCrLf);
  EXPECT_EQ(console_, writing("Invoices/1.xml") + writing("Invoices/2.xml"));
}

TEST_F(SplitterTest, ReadsEachPartOfTheFileABoundedNumberOfTimes) {
  // Invoices only: done literally, the two absent kinds would be searched to
  // the end of the file once per message.
  const std::string invoice =
      kDecl + "<Finvoice>" + std::string(4000, 'x') + "</Finvoice>\n";
  std::uint64_t reads[2];
  for (int i = 0; i < 2; ++i) {
    // The second round has twice the messages, so the two counts show how the reads grow and not
    // only how many there are.
    const int messages = 300 * (i + 1);
    std::string source;
    // Each message follows a declaration with an envelope tag but no root, so every message has a
    // declaration before it that starts nothing. One round adds 4069 bytes per message.
    for (int m = 0; m < messages; ++m) source += kDecl + "<env>" + invoice;
    test::make_run_folders(temp_ / std::to_string(i), &parameters_);
    const std::uint64_t before = call_count(FaultCall::Read);
    int count = 0;
    ASSERT_EQ(split(source, &count), 0);
    ASSERT_EQ(count, messages);
    reads[i] = call_count(FaultCall::Read) - before;
    // More messages than wait for one flush: every one is published.
    EXPECT_EQ(list_names(temp_ / (std::to_string(i) + "/Invoices")).size(),
              static_cast<std::size_t>(messages) + 1);
    // At most a few passes over the file's 64 KiB blocks, and a few reads per
    // message for its name and its copy.
    EXPECT_LT(reads[i],
              8 * (source.size() / 65536 + 1) + 4 * static_cast<std::size_t>(messages));
  }
  // Twice the messages should cost about twice the reads. A search to the end of the file for each
  // message would come near four times, well above 2.3.
  EXPECT_LT(static_cast<double>(reads[1]) / static_cast<double>(reads[0]), 2.3);
}

}  // namespace
}  // namespace fvsort
