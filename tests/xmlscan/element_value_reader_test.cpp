// Tests of read_element_text and read_text_range: the worked examples, the
// walk of a path, the capacity cut and the failures, on the fast reader and
// on the literal one alike.
#include "xmlscan/element_value_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "support/literal_scanner.h"
#include "xmlscan/scan_fixture.h"
#include "xmlscan/tag_index.h"

namespace fvsort {
namespace {

using test::crlf;
using test::literal_read_element_text;
using test::nul;

using ReadFunction = ResultCode (*)(const char*, SourceStream*, std::int32_t,
                                    std::int32_t, char*, std::int32_t, std::int32_t*);

struct Variant {
  const char* label;
  ReadFunction read;
};
const Variant kVariants[] = {{"fast", read_element_text},
                             {"literal", literal_read_element_text}};

struct ValueCase {
  const char* label;
  std::string path;
  std::string bytes;
  std::int32_t capacity;
  std::string value;
};

class ElementValueTest : public test::ScanTest {
 protected:
  void check_cases(const ValueCase* cases, std::size_t count) {
    for (const Variant& variant : kVariants) {
      for (std::size_t k = 0; k < count; ++k) {
        const ValueCase& c = cases[k];
        open(c.bytes);
        check_read(variant.label, variant.read, c, 0);
      }
    }
    // The fast reader once more, answered from the index of the bytes inside
    // a root element, the path among those the index lists.
    for (std::size_t k = 0; k < count; ++k) {
      const ValueCase& c = cases[k];
      const std::int32_t first = open_indexed(c.path, c.bytes);
      EXPECT_NE(index_for_elements(stream(), first), nullptr) << c.label;
      check_read("indexed", read_element_text, c, first);
      use_index_for_elements(nullptr, nullptr);
    }
  }

  // Opens bytes behind a root start tag, with the index of them (path among
  // the paths it lists) answering the reads; returns the offset after the
  // root's start tag.
  std::int32_t open_indexed(const std::string& path, const std::string& bytes) {
    const std::string root = "<Finvoice>";
    open(root + bytes);
    for (int name = 0; name < kIndexNames; ++name) index_->names[name] = kRootNames[name];
    clear_element_names(index_.get());
    add_element_names(index_.get(), "Other/A");
    add_element_names(index_.get(), path.c_str());
    build_tag_index(index_.get(), stream(),
                    static_cast<std::int32_t>(root.size() + bytes.size()));
    use_index_for_elements(index_.get(), stream());
    return static_cast<std::int32_t>(root.size());
  }

  // Reads the case's value from first to the end of the bytes.
  void check_read(const char* label, ReadFunction read, const ValueCase& c,
                  std::int32_t first) {
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    std::int32_t length = -5;
    const ResultCode result = read(c.path.c_str(), stream(), first,
                                   first + static_cast<std::int32_t>(c.bytes.size()) - 1,
                                   buffer, c.capacity, &length);
    const std::string where = std::string(label) + ": " + c.label;
    EXPECT_EQ(result, kSuccess) << where;
    ASSERT_GE(length, 0) << where;
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), c.value) << where;
    // Nothing is placed behind the value.
    EXPECT_EQ(buffer[length], '#') << where;
    EXPECT_EQ(console_, "") << where;
  }

  static constexpr const char* kRootNames[kIndexNames] = {
      "?xml",      "Finvoice",     "Finvoiceack",          "FinvoiceReceiverInfo",
      "/Finvoice", "/Finvoiceack", "/FinvoiceReceiverInfo"};
  std::unique_ptr<TagIndex> index_ = std::make_unique<TagIndex>();
};

const char kInvoice[] =
    "<SellerPartyDetails><SellerPartyIdentifier>123</SellerPartyIdentifier>"
    "<SellerOrganisationName>Seller Ltd</SellerOrganisationName></SellerPartyDetails>"
    "<InvoiceDetails><InvoiceDate Format='CCYYMMDD'>20060131</InvoiceDate>"
    "</InvoiceDetails>";

TEST_F(ElementValueTest, ReadsTheTextOfTheElementAtThePath) {
  const ValueCase cases[] = {
      {"seller name", "SellerPartyDetails/SellerOrganisationName", kInvoice, 200,
       "Seller Ltd"},
      {"date with attribute", "InvoiceDetails/InvoiceDate", kInvoice, 200, "20060131"},
      {"backslash", "InvoiceDetails\\InvoiceDate", kInvoice, 200, "20060131"},
      {"element alone", "InvoiceDate", kInvoice, 200, "20060131"},
      {"missing element", "BuyerPartyDetails/BuyerOrganisationName", kInvoice, 200, ""},
      {"capacity cut", "SellerPartyDetails", kInvoice, 30,
       "<SellerPartyIdentifier>123</Se"},
  };
  check_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(ElementValueTest, WalksThePathThroughNestedElements) {
  const std::string name100(100, 'N');
  const std::string name101(101, 'N');
  const std::string other100(100, 'M');
  const std::string third100(100, 'P');
  const ValueCase cases[] = {
      {"mixed separators", "A/B\\C", "<A><B><C>v</C></B></A>", 200, "v"},
      {"any depth", "A/B", "<A><C><B>1</B></C><B>2</B></A>", 200, "1"},
      {"first tag wins", "B", "<B>0</B><A><B>1</B></A>", 200, "0"},
      {"inside the first element", "A/B", "<B>0</B><A><B>1</B></A>", 200, "1"},
      {"empty-element tag wins", "A", "<A/><A>v</A>", 200, ""},
      {"empty-element child", "A/B", "<A><B/></A>", 200, ""},
      {"child shown as content", "A", "<A><B/></A>", 200, "<B/>"},
      {"empty content", "A", "<A></A>", 200, ""},
      {"no end tag", "A", "<A>x", 200, ""},
      {"end tag in comment", "A", "<A><!-- </A> -->x</A>", 200, "<!-- </A> -->x"},
      {"end tag in CDATA", "A", "<A>x<![CDATA[</A>]]>y</A>", 200, "x<![CDATA["},
      {"nested same name", "A", "<A><A>x</A></A>", 200, "<A>x"},
      {"nested same name path", "A/A", "<A><A>x</A></A>", 200, ""},
      {"line breaks left out", "A", "<A>Line one" + crlf() + "line two\n\r</A>", 200,
       "Line oneline two"},
      {"blanks and entities stay", "A", "<A> a &amp;\tb </A>", 200, " a &amp;\tb "},
      {"capacity 3", "A", "<A>12345</A>", 3, "123"},
      {"capacity 0", "A", "<A>12345</A>", 0, ""},
      {"negative capacity", "A", "<A>12345</A>", -4, ""},
      {"line breaks do not count in capacity", "A", "<A>1\r\n2345</A>", 2, "12"},
      {"trailing separator", "A/", "<A>v</A>", 200, "v"},
      {"empty path", "", "<A>v</A>", 200, ""},
      {"empty element name", "A//B", "<A><B>v</B></A>", 200, ""},
      {"leading separator", "/A", "<A>v</A>", 200, ""},
      {"100-byte name", name100, "<" + name100 + ">v</" + name100 + ">", 200, "v"},
      {"101-byte name", name101, "<" + name101 + ">v</" + name101 + ">", 200, ""},
      {"nine elements deep", "A/B/C/D/E/F/G/H/I",
       "<A><B><C><D><E><F><G><H><I>v</I></H></G></F></E></D></C></B></A>", 200, "v"},
      {"a name that no list takes", "A/B C", "<A><B C>v</B></A>", 200, ""},
      {"a path longer than the index keeps", name100 + "/" + other100 + "/" + third100,
       "<" + name100 + "><" + other100 + "><" + third100 + ">v</" + third100 + "></" +
           other100 + "></" + name100 + ">",
       200, "v"},
      {"capacity reached before a line break", "A", "<A>12\r\n34</A>", 2, "12"},
      {"line break at the end of the content", "A", "<A>1234\n</A>", 200, "1234"},
      {"a long value among line breaks", "A",
       "<A>" + std::string(40, 'a') + "\r\n" + std::string(40, 'b') + "</A>", 200,
       std::string(40, 'a') + std::string(40, 'b')},
  };
  check_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(ElementValueTest, RangesNarrowTheWalk) {
  struct RangeCase {
    const char* label;
    std::int32_t first;
    std::int32_t last;
    const char* value;
  };
  // Offsets:        0123456789012345678
  const char bytes[] = "x<A>value</A>y<A>";
  const RangeCase cases[] = {
      {"whole", 0, 16, "value"},
      {"last inside the end tag", 0, 11, ""},
      {"first inside the start tag", 2, 16, ""},
      {"exactly the element", 1, 12, "value"},
  };
  for (const Variant& variant : kVariants) {
    for (const RangeCase& c : cases) {
      open(bytes);
      char buffer[32];
      std::int32_t length = -1;
      EXPECT_EQ(variant.read("A", stream(), c.first, c.last, buffer, 32, &length),
                kSuccess);
      EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), c.value)
          << variant.label << ": " << c.label;
    }
  }
}

TEST_F(ElementValueTest, NulInTheContentGivesTheScannersLine) {
  for (const Variant& variant : kVariants) {
    const std::string bytes = "<A>ab" + nul() + "</A>";
    open(bytes);
    console_.clear();
    char buffer[32];
    std::int32_t length = -1;
    EXPECT_EQ(variant.read("A", stream(), 0, static_cast<std::int32_t>(bytes.size()) - 1,
                           buffer, 32, &length),
              kNulByte);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(console_, "   Source file faulty in position 6\n") << variant.label;
  }
}

// The index's pass ends at a NUL byte: a search of the walk that would read
// it, after earlier searches were answered from the lists, leaves the read
// to walk the bytes, which meets the NUL byte and reports it as the literal
// reader does; one that ends before it is still answered.
TEST_F(ElementValueTest, AnIndexedWalkThatMeetsTheNulByteReportsItAsTheLiteralReader) {
  struct NulCase {
    const char* label;
    const char* path;
    std::string bytes;
  };
  const NulCase cases[] = {
      {"in the last element's content", "A/B", "<A><B>v" + nul() + "</B></A>"},
      {"between the last element and the end of its parent", "A/B",
       "<A><B>v</B>" + nul() + "</A>"},
      {"before the last element", "A/B", "<A>" + nul() + "<B>v</B></A>"},
      {"in the first element's start tag", "A/B", "<A" + nul() + "><B>v</B></A>"},
      {"after the value's whole path", "A/B", "<A><B>v</B></A>" + nul()},
  };
  for (const NulCase& c : cases) {
    const std::int32_t first = open_indexed(c.path, c.bytes);
    const std::int32_t last = first + static_cast<std::int32_t>(c.bytes.size()) - 1;
    console_.clear();
    char buffer[32];
    std::int32_t length = -1;
    const ResultCode result =
        read_element_text(c.path, stream(), first, last, buffer, 32, &length);
    const std::string value(buffer, static_cast<std::size_t>(length));
    const std::string console = console_;
    use_index_for_elements(nullptr, nullptr);

    console_.clear();
    std::int32_t literal_length = -1;
    EXPECT_EQ(result, literal_read_element_text(c.path, stream(), first, last, buffer, 32,
                                                &literal_length))
        << c.label;
    EXPECT_EQ(value, std::string(buffer, static_cast<std::size_t>(literal_length)))
        << c.label;
    EXPECT_EQ(console, console_) << c.label;
  }
}

struct FailureCase {
  const char* label;
  Fault fault;
  std::int32_t length;  // bytes placed before the failure
};

TEST_F(ElementValueTest, FailuresGiveOneIndentedLineAndIoFailed) {
  // The value begins in the first block and runs on into the third; the
  // searches read the first two blocks and the copy reads them again.
  std::string value(2 * kSourceBlockSize, 'v');
  const std::string bytes = "<A>" + value + "</A>";
  const std::int32_t last = static_cast<std::int32_t>(bytes.size()) - 1;
  const std::string line = std::string("   ") + std::strerror(EIO) + "\n";
  const FailureCase cases[] = {
      // The searches read block 1, block 2, the short block 3 and the end of
      // the file (reads 1 to 4); the copy positions back to offset 3 (the only
      // positioning of the file) and reads a block (read 5) and another (6).
      {"start tag search reads", {FaultCall::Read, "source.xml", EIO, 0}, 0},
      {"end tag search reads", {FaultCall::Read, "source.xml", EIO, 1}, 0},
      {"copy positions", {FaultCall::Seek, "source.xml", EIO, 0}, 0},
      {"copy reads", {FaultCall::Read, "source.xml", EIO, 5}, kSourceBlockSize},
  };
  for (const Variant& variant : kVariants) {
    for (const FailureCase& c : cases) {
      open(bytes);
      console_.clear();
      add_fault(c.fault);
      std::string buffer(bytes.size(), '\0');
      std::int32_t length = -1;
      EXPECT_EQ(variant.read("A", stream(), 0, last, buffer.data(),
                             static_cast<std::int32_t>(buffer.size()), &length),
                kIoFailed)
          << variant.label << ": " << c.label;
      EXPECT_EQ(length, c.length) << variant.label << ": " << c.label;
      EXPECT_EQ(console_, line) << variant.label << ": " << c.label;
      reset_faults();
      capture_console(&console_);
    }
  }
}

// read_text_range against the rule byte by byte (the bytes of the range up to
// the file's end, line breaks left out, until capacity bytes are placed):
// ranges from every offset, so that line breaks lie at every place of the
// 64 bytes after the first byte, runs without line breaks longer than 64
// bytes, ranges that end within the file and past it (fewer than 64 bytes
// left in the window) and capacities that end the copy early.
TEST_F(ElementValueTest, CopiesARangeAsTheByteRuleAtEveryPlace) {
  std::string bytes;
  for (int k = 0; k < 150; ++k) {
    bytes += k % 7 == 3 ? '\n' : k % 11 == 5 ? '\r' : static_cast<char>('a' + k % 26);
  }
  bytes += std::string(100, 'x') + "\r\n" + std::string(30, 'y') + "\n";
  open(bytes);
  const auto size = static_cast<std::int32_t>(bytes.size());
  for (const std::int32_t capacity : {1, 9, 64, 300}) {
    for (std::int32_t first = 0; first < size; ++first) {
      for (std::int32_t last = first - 1; last <= first + 140; ++last) {
        std::string expected;
        for (std::int32_t at = first; at <= last && at < size; ++at) {
          if (static_cast<std::int32_t>(expected.size()) == capacity) break;
          const char byte = bytes[static_cast<std::size_t>(at)];
          if (byte != '\r' && byte != '\n') expected += byte;
        }
        char buffer[300];
        std::int32_t length = -1;
        ASSERT_EQ(read_text_range(stream(), first, last, buffer, capacity, &length),
                  kSuccess);
        ASSERT_EQ(std::string(buffer, static_cast<std::size_t>(length)), expected)
            << "first " << first << " last " << last << " capacity " << capacity;
      }
    }
  }
}

TEST_F(ElementValueTest, EndOfFileDuringTheCopyEndsTheValue) {
  open("<A>abc");
  char buffer[16];
  std::int32_t length = -1;
  EXPECT_EQ(read_text_range(stream(), 3, 100, buffer, 16, &length), kSuccess);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "abc");
  EXPECT_EQ(read_text_range(stream(), 5, 4, buffer, 16, &length), kSuccess);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(console_, "");
}

}  // namespace
}  // namespace fvsort
