// Tests of find_tag: the worked examples, ranges, NUL bytes and failures,
// each checked on the fast search and on the literal one alike.
#include "xmlscan/tag_scanner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "support/literal_scanner.h"
#include "xmlscan/scan_fixture.h"

namespace fvsort {
namespace {

using test::crlf;
using test::literal_find_tag;
using test::nul;

using FindFunction = ResultCode (*)(const char*, SourceStream*, std::int32_t,
                                    std::int32_t, TagMatch*);

// Each test loops over both entries, so fast and literal search must give the same results for the
// same bytes. The label goes into the failure messages to show which of the two differed.
struct Variant {
  const char* label;
  FindFunction find;
};
const Variant kVariants[] = {{"fast", find_tag}, {"literal", literal_find_tag}};

// One document and the outcome expected from a search over all of it. Offsets count bytes from 0,
// and each byte of a line break counts.
struct TagCase {
  const char* label;
  // The name as it stands right after '<', so a leading '?' or '/' belongs to it: "?xml",
  // "/Finvoice".
  const char* name;
  // A std::string rather than a char pointer, so that a NUL byte added with nul() counts towards
  // the size.
  std::string bytes;
  std::int32_t tag_start;  // -1: not found
  // Offset of the closing '>' itself, not the one after it: "<Finvoice>" gives 0 and 9.
  std::int32_t tag_end;
  // Expected to be false when nothing is found as well.
  bool empty_element;
};

class FindTagTest : public test::ScanTest {
 protected:
  // Runs every case over its whole bytes on both variants.
  void check_cases(const TagCase* cases, std::size_t count) {
    for (const Variant& variant : kVariants) {
      for (std::size_t k = 0; k < count; ++k) {
        const TagCase& c = cases[k];
        open(c.bytes);
        TagMatch match;
        const ResultCode result = variant.find(
            c.name, stream(), 0, static_cast<std::int32_t>(c.bytes.size()) - 1, &match);
        const std::string where = std::string(variant.label) + ": " + c.label;
        // Finding nothing is a success too: the result stays kSuccess, both offsets are -1 and
        // nothing goes to the console.
        EXPECT_EQ(result, kSuccess) << where;
        EXPECT_EQ(match.tag_start, c.tag_start) << where;
        EXPECT_EQ(match.tag_end, c.tag_end) << where;
        EXPECT_EQ(match.empty_element, c.empty_element) << where;
        EXPECT_EQ(console_, "") << where;
      }
    }
  }
};

TEST_F(FindTagTest, FindsTheWholeNameOutsideQuotesAndComments) {
  // Quotes do not shield anything. In "<Finvoice a='x>y'>" the tag ends at the quoted '>' at
  // offset 14, not at 17, and in "<Finvoice a='<b>'>" the quoted '<' drops the candidate and
  // starts a new one. Comments are skipped up to an unbroken "-->", and the dashes of "<!--" do
  // not count towards it: "<!-->-->" ends at offset 7, so the tag behind it starts at 8. A blank
  // between '/' and '>' makes the tag an ordinary one.
  const TagCase cases[] = {
      {"declaration", "?xml", "<?xml version='1.0' encoding='ISO-8859-15'?>", 0, 43,
       false},
      {"stylesheet is no declaration", "?xml", "<?xml-stylesheet href='a.xsl'?>", -1, -1,
       false},
      {"'?' right after the name", "?xml", "<?xml?>", -1, -1, false},
      {"longer name", "Finvoice", "<Finvoiceack>", -1, -1, false},
      {"second tag", "Finvoice", "<Finvoiceack><Finvoice>", 13, 22, false},
      {"shorter name", "Finvoiceack", "<Finvoice>", -1, -1, false},
      {"attribute", "Finvoice", "<Finvoice Version='1.3'>", 0, 23, false},
      {"empty element", "Finvoice", "<Finvoice/>", 0, 10, true},
      {"empty element after blank", "Finvoice", "<Finvoice />", 0, 11, true},
      {"blank after '/'", "Finvoice", "<Finvoice/ >", 0, 11, false},
      {"'>' in quotes", "Finvoice", "<Finvoice a='x>y'>", 0, 14, false},
      {"'<' in quotes", "Finvoice", "<Finvoice a='<b>'>", -1, -1, false},
      {"new candidate", "Finvoice", "<Fin<Finvoice>", 4, 13, false},
      {"comment skipped", "Finvoice", "<!-- <Finvoice> --><Finvoice>", 19, 28, false},
      {"comment broken by blank", "Finvoice", "<!-- x -- > <Finvoice> -->", -1, -1,
       false},
      {"'<!-->' does not close", "Finvoice", "<!-->--><Finvoice>", 8, 17, false},
      {"CDATA is scanned", "Finvoice", "<![CDATA[<Finvoice>]]>", 9, 18, false},
      {"DOCTYPE", "Finvoice", "<!DOCTYPE Finvoice SYSTEM 'Finvoice.dtd'><Finvoice>", 41,
       50, false},
      {"line break in name", "Finvoice", "<Fin" + crlf() + "voice>", 0, 11, false},
      {"line break after name", "Finvoice", "<Finvoice" + crlf() + "X>", 0, 12, false},
      {"name runs on", "Finvoice", "<FinvoiceX>", -1, -1, false},
      {"end tag", "/Finvoice", "</Finvoice >", 0, 11, false},
      {"blank in end tag", "/Finvoice", "</ Finvoice>", -1, -1, false},
      {"start name, end tag", "Finvoice", "</Finvoice>", -1, -1, false},
      {"NUL after the tag", "Finvoice", "<Finvoice>" + nul(), 0, 9, false},
  };
  check_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(FindTagTest, NamesEmptyElementsLineBreaksAndComments) {
  // A line break is passed over inside a name, but it also ends a name that is already complete.
  // "<Finvoice", CR LF, "ack>" therefore matches both "Finvoice" and "Finvoiceack", each with the
  // offsets 0 and 14. Between '/' and '>' a line break keeps the element empty, whereas a blank
  // does not. Only a full "<!--" opens a comment, even when line breaks split it; after "<!-x" the
  // next '<' is a candidate again. Processing instructions are searched like plain content.
  const TagCase cases[] = {
      {"no root kind for a longer name", "Finvoice", "<FinvoiceReceiverInfo>", -1, -1,
       false},
      {"'/' CR LF '>'", "Finvoice", "<Finvoice/" + crlf() + ">", 0, 12, true},
      {"quoted '/'", "Finvoice", "<Finvoice a='/'>", 0, 15, false},
      {"line break after '<'", "Finvoice", "<" + crlf() + "Finvoice>", 0, 11, false},
      {"blank after '<'", "Finvoice", "< Finvoice>", -1, -1, false},
      {"split name, short", "Finvoice", "<Finvoice" + crlf() + "ack>", 0, 14, false},
      {"split name, long", "Finvoiceack", "<Finvoice" + crlf() + "ack>", 0, 14, false},
      {"whole long name", "Finvoiceack", "<Finvoiceack>", 0, 12, false},
      {"tag in comment", "A", "<!-- <A> -->", -1, -1, false},
      {"'-- >' runs on", "A", "<!-- -- > <A> --><A>", 17, 19, false},
      {"three dashes close", "A", "<!-- x ---><A>", 11, 13, false},
      {"dashes, line break, '>'", "A", "<!-- --" + crlf() + "><A>", 10, 12, false},
      {"'<!--->' does not close", "A", "<!---><A>--><A>", 12, 14, false},
      {"line breaks inside '<!--'", "A", "<" + crlf() + "!-" + crlf() + "-<A>--><A>", 14,
       16, false},
      {"'<!-' is no comment", "A", "<!-x<A>", 4, 6, false},
      {"tag in processing instruction", "A", "<?pi <A> ?>", 5, 7, false},
      {"case matters", "Finvoice", "<finvoice><FINVOICE>", -1, -1, false},
      {"high bytes compare plainly", "\xC4iti", "<\xC4iti>", 0, 5, false},
      {"tab ends the name", "A", "<A\tb='1'>", 0, 8, false},
  };
  check_cases(cases, sizeof cases / sizeof cases[0]);
}

// Like TagCase, but with the search range given, both ends inclusive. The expected offsets still
// count from the start of the file, not from first.
struct RangeCase {
  const char* label;
  const char* name;
  std::string bytes;
  std::int32_t first;
  std::int32_t last;
  std::int32_t tag_start;
  std::int32_t tag_end;
};

TEST_F(FindTagTest, RangesLimitTheSearch) {
  // The '<' and the '>' must both lie in the range: "<A>" is found with 0 to 2 but not with 0 to
  // 1. A range of one byte or a reversed one finds nothing and still succeeds, and one that
  // reaches past the end of the file simply stops there. Starting at 1 in "<A><A>" misses the
  // first '<' and finds the tag at 3.
  const RangeCase cases[] = {
      {"whole tag in range", "A", "<A>", 0, 2, 0, 2},
      {"'>' outside", "A", "<A>", 0, 1, -1, -1},
      {"one byte range reads nothing", "A", "<A>", 0, 0, -1, -1},
      {"first above last", "A", "<A>", 2, 0, -1, -1},
      {"range past end of file", "A", "x<A", 0, 1000, -1, -1},
      {"range past end finds tag", "A", "x<A>", 0, 1000, 1, 3},
      {"first inside the tag", "Finvoice", "<Finvoice>", 1, 9, -1, -1},
      {"first at a later tag", "A", "<A><A>", 1, 5, 3, 5},
      {"first beyond end of file", "A", "<A>", 10, 20, -1, -1},
  };
  for (const Variant& variant : kVariants) {
    for (const RangeCase& c : cases) {
      open(c.bytes);
      TagMatch match;
      EXPECT_EQ(variant.find(c.name, stream(), c.first, c.last, &match), kSuccess)
          << variant.label << ": " << c.label;
      EXPECT_EQ(match.tag_start, c.tag_start) << variant.label << ": " << c.label;
      EXPECT_EQ(match.tag_end, c.tag_end) << variant.label << ": " << c.label;
    }
  }
}

// With a negative first the search goes on from where the stream stands, so two calls in a row
// depend on each other through the stream.
TEST_F(FindTagTest, NegativeFirstStartsAtTheStreamPosition) {
  for (const Variant& variant : kVariants) {
    open("<A><A>");
    // Offset 1 is just behind the first '<', so the tag found must be the second one, at 3.
    ASSERT_TRUE(seek_source(stream(), 1));
    TagMatch match;
    EXPECT_EQ(variant.find("A", stream(), -1, 5, &match), kSuccess);
    EXPECT_EQ(match.tag_start, 3) << variant.label;
    // The search left the stream after its '>', past the end of the range.
    EXPECT_EQ(variant.find("A", stream(), -1, 5, &match), kSuccess);
    EXPECT_EQ(match.tag_start, -1) << variant.label;
    // A position equal to last still reads that byte.
    open(std::string("ab") + nul());
    ASSERT_TRUE(seek_source(stream(), 2));
    // This differs from an explicit first equal to last, which reads nothing. Here the NUL at
    // offset 2 is read and reported, counted from 1, as position 3.
    EXPECT_EQ(variant.find("A", stream(), -1, 2, &match), kNulByte) << variant.label;
    EXPECT_EQ(console_, "   Source file faulty in position 3\n");
    // Emptied so that the next variant is compared with its own message only.
    console_.clear();
  }
}

struct NulCase {
  const char* label;
  std::string bytes;
  std::int32_t first;
  std::int32_t last;
  ResultCode result;
  const char* console;
};

TEST_F(FindTagTest, NulBytesInTheScannedPartEndTheSearch) {
  // A NUL counts only if the search reaches it within the range. It then ends the search with
  // kNulByte, even inside a comment and even if a matching tag follows, and only the first one is
  // reported. The message counts from 1: in "ab", NUL, "<Finvoice>" the offset is 2 and the
  // position 3. With the range 0 to 0 nothing is read, so a NUL at offset 0 goes unnoticed.
  const NulCase cases[] = {
      {"before a match", "ab" + nul() + "<Finvoice>", 0, 12, kNulByte,
       "   Source file faulty in position 3\n"},
      {"inside a comment", "<!-- " + nul() + " --><Finvoice>", 0, 20, kNulByte,
       "   Source file faulty in position 6\n"},
      {"in the tag", "<Finv" + nul() + "oice>", 0, 10, kNulByte,
       "   Source file faulty in position 6\n"},
      {"at offset 0, one byte range", nul() + "<Finvoice>", 0, 0, kSuccess, ""},
      {"outside the range", "<x>" + nul(), 0, 2, kSuccess, ""},
      {"first of two", "a" + nul() + nul(), 0, 2, kNulByte,
       "   Source file faulty in position 2\n"},
  };
  for (const Variant& variant : kVariants) {
    for (const NulCase& c : cases) {
      open(c.bytes);
      console_.clear();
      TagMatch match;
      EXPECT_EQ(variant.find("Finvoice", stream(), c.first, c.last, &match), c.result)
          << variant.label << ": " << c.label;
      EXPECT_EQ(match.tag_start, -1) << variant.label << ": " << c.label;
      EXPECT_EQ(match.tag_end, -1) << variant.label << ": " << c.label;
      EXPECT_EQ(console_, c.console) << variant.label << ": " << c.label;
    }
  }
}

TEST_F(FindTagTest, NulFarIntoALargeFileGivesItsPosition) {
  // Beyond the first block and the first look-ahead, in plain content.
  std::string bytes(200000, 'x');
  // The range starts at 3, yet the position is counted from the start of the file: offset 150001
  // becomes 150002.
  bytes[150001] = '\0';
  for (const Variant& variant : kVariants) {
    open(bytes);
    console_.clear();
    TagMatch match;
    EXPECT_EQ(variant.find("A", stream(), 3, 199999, &match), kNulByte);
    EXPECT_EQ(console_, "   Source file faulty in position 150002\n") << variant.label;
  }
}

// Only find_tag is run here, because the counts of reads and seeks at the end are a demand on the
// fast search.
TEST_F(FindTagTest, SearchesInsideTheBlockDoNotReadTheFileAgain) {
  // The splitter's pattern: a declaration, the root kinds from the same
  // place, the end tag, and again from an earlier offset.
  const std::string bytes =
      "<?xml version='1.0'?><Finvoice><A>x</A></Finvoice><?xml?><Finvoice/>";
  const std::int32_t last = static_cast<std::int32_t>(bytes.size()) - 1;
  open(bytes);
  TagMatch match;
  ASSERT_EQ(find_tag("?xml", stream(), 0, last, &match), kSuccess);
  EXPECT_EQ(match.tag_end, 20);
  // The two longer names do not occur, so these searches have to go through the rest of the range.
  // Each one starts again at 21, behind the declaration that ended at 20.
  for (const char* name : {"Finvoice", "Finvoiceack", "FinvoiceReceiverInfo"}) {
    ASSERT_EQ(find_tag(name, stream(), 21, last, &match), kSuccess);
  }
  ASSERT_EQ(find_tag("/Finvoice", stream(), 31, last, &match), kSuccess);
  EXPECT_EQ(match.tag_start, 39);
  // Goes back from the end tag at 39 to offset 21, which must be served from the block already
  // held.
  ASSERT_EQ(find_tag("A", stream(), 21, last, &match), kSuccess);
  EXPECT_EQ(match.tag_start, 31);
  // One block fill: the file's bytes and the end of the file behind them.
  EXPECT_EQ(call_count(FaultCall::Read), 2u);
  // Moving back and forth within the block must not reach the platform's seek.
  EXPECT_EQ(call_count(FaultCall::Seek), 0u);
}

TEST_F(FindTagTest, PositioningFailureIsReportedWithThePlatformText) {
  for (const Variant& variant : kVariants) {
    open("<A><A>");
    console_.clear();
    // The range starts at 1 so that the stream has to be moved before reading. A search from 0 on
    // a newly opened file needs no seek and would not meet this fault.
    add_fault({FaultCall::Seek, "source.xml", EIO});
    TagMatch match;
    EXPECT_EQ(variant.find("A", stream(), 1, 5, &match), kIoFailed);
    EXPECT_EQ(match.tag_start, -1);
    EXPECT_EQ(console_, std::string("   ") + std::strerror(EIO) + "\n") << variant.label;
    reset_faults();
    // Set again after the reset, so that the messages of the next variant arrive in console_.
    capture_console(&console_);
  }
}

TEST_F(FindTagTest, ReadFailureInTheMiddleOfTheRange) {
  // The first block reads well; the one after it fails.
  std::string bytes(3 * kSourceBlockSize, 'x');
  bytes += "<A>";
  const std::int32_t last = static_cast<std::int32_t>(bytes.size()) - 1;
  for (const Variant& variant : kVariants) {
    open(bytes);
    console_.clear();
    // The final 1 lets one read through before the fault strikes.
    add_fault({FaultCall::Read, "source.xml", EIO, 1});
    TagMatch match;
    EXPECT_EQ(variant.find("A", stream(), 0, last, &match), kIoFailed);
    EXPECT_EQ(match.tag_start, -1);
    EXPECT_EQ(console_, std::string("   ") + std::strerror(EIO) + "\n") << variant.label;
    reset_faults();
    capture_console(&console_);
  }
}

TEST_F(FindTagTest, TagsAcrossBlockBoundariesAreFound) {
  // Moves the tail byte by byte over the offset kSourceBlockSize. At shift -11 the CR is the last
  // byte before it and the LF the first behind it; at -2 the "<!--" is split in the middle; at 0
  // the comment starts exactly there.
  for (std::int32_t shift = -12; shift <= 2; ++shift) {
    std::string bytes(static_cast<std::size_t>(kSourceBlockSize + shift), 'x');
    // The commented "<A>" must be skipped although a line break splits the closing "-->". The
    // quoted '/' has no effect; the second one makes the element empty, since only a line break
    // separates it from '>'.
    bytes += "<!-- <A> -" + crlf() + "-><A" + crlf() + " b='/'/" + crlf() + ">";
    // The tail has 14 bytes before the real tag: 10 up to the first closing dash, 2 for the line
    // break and 2 for "->".
    const std::int32_t expected = kSourceBlockSize + shift + 14;
    for (const Variant& variant : kVariants) {
      open(bytes);
      TagMatch match;
      EXPECT_EQ(
          variant.find("A", stream(), 0, static_cast<std::int32_t>(bytes.size()), &match),
          kSuccess);
      EXPECT_EQ(match.tag_start, expected) << variant.label << " shift " << shift;
      EXPECT_EQ(match.tag_end, static_cast<std::int32_t>(bytes.size()) - 1)
          << variant.label << " shift " << shift;
      EXPECT_TRUE(match.empty_element) << variant.label << " shift " << shift;
    }
  }
}

}  // namespace
}  // namespace fvsort
