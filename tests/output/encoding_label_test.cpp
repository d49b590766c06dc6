// Tests of change_encoding_label: which double-quoted ISO-8859-15 labels of a
// chunk become ISO-8859-1, and which bytes stay as they are.
#include "output/encoding_label.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/table_case.h"

namespace fvsort {
namespace {

// The chunk is changed in a buffer of exactly its bytes, so that the
// sanitizers catch a read past its end.
std::string changed(const std::string& chunk) {
  std::vector<unsigned char> bytes(chunk.begin(), chunk.end());
  const std::int32_t length =
      change_encoding_label(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return std::string(bytes.begin(), bytes.begin() + length);
}

struct LabelCase {
  const char* behaviour;
  std::string chunk;
  std::string expected;
};

// A failing case prints its behaviour.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << c.behaviour; }

class EncodingLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(EncodingLabelTest, RewritesOnlyWholeDoubleQuotedLabels) {
  EXPECT_EQ(changed(GetParam().chunk), GetParam().expected) << GetParam().behaviour;
}

INSTANTIATE_TEST_SUITE_P(
    Labels, EncodingLabelTest,
    ::testing::Values(
        LabelCase{"declaration label", "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>",
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"},
        LabelCase{"label alone, exactly 13 bytes", "\"ISO-8859-15\"", "\"ISO-8859-1\""},
        LabelCase{"12 bytes are too few", "\"ISO-8859-15", "\"ISO-8859-15"},
        LabelCase{"lower case letters keep their case", "\"iso-8859-15\"",
                  "\"iso-8859-1\""},
        LabelCase{"mixed case letters", "\"iSo-8859-15\"", "\"iSo-8859-1\""},
        LabelCase{"single quotes are not a label", "encoding='ISO-8859-15'",
                  "encoding='ISO-8859-15'"},
        LabelCase{"no hyphen after the letters", "\"ISO8859-15\"", "\"ISO8859-15\""},
        LabelCase{"other text inside the quotes", "\"ISO-8859-155\"", "\"ISO-8859-155\""},
        LabelCase{"a different part number", "\"ISO-8859-16\"", "\"ISO-8859-16\""},
        LabelCase{"label in element text", "<a>\"ISO-8859-15\"</a>",
                  "<a>\"ISO-8859-1\"</a>"},
        LabelCase{"two labels apart are both changed", "\"ISO-8859-15\" \"ISO-8859-15\"",
                  "\"ISO-8859-1\" \"ISO-8859-1\""},
        LabelCase{"of two adjacent labels only the first changes",
                  "\"ISO-8859-15\"\"ISO-8859-15\"", "\"ISO-8859-1\"\"ISO-8859-15\""},
        LabelCase{"three adjacent: the third is looked at again",
                  "\"ISO-8859-15\"\"ISO-8859-15\"\"ISO-8859-15\"",
                  "\"ISO-8859-1\"\"ISO-8859-15\"\"ISO-8859-1\""},
        LabelCase{"label at the very end of the chunk", "xx\"ISO-8859-15\"",
                  "xx\"ISO-8859-1\""},
        LabelCase{"a quote right before the label", "\"\"ISO-8859-15\"",
                  "\"\"ISO-8859-1\""},
        LabelCase{"quoted texts before the label", "a=\"1\" b=\"ISO\" \"ISO-8859-15\"",
                  "a=\"1\" b=\"ISO\" \"ISO-8859-1\""},
        LabelCase{"empty chunk", "", ""}),
    test::BehaviourName());

TEST(EncodingLabel, LeavesEveryOtherByteAlone) {
  std::string chunk(2009, 'x');
  for (int i = 0; i < 256; ++i) chunk[static_cast<std::size_t>(i)] = static_cast<char>(i);
  chunk.replace(1000, 13, "\"ISO-8859-15\"");
  std::string expected = chunk;
  expected.erase(1011, 1);
  EXPECT_EQ(changed(chunk), expected);
}

// The rule byte by byte: at each offset a double-quoted ISO-8859-15 (letters
// in any case) loses its '5', and the byte right after its closing quote is
// not looked at.
std::string changed_literally(std::string chunk) {
  std::string out;
  std::size_t at = 0;
  while (at < chunk.size()) {
    const std::string piece = chunk.substr(at, 13);
    std::string upper = piece;
    for (char& byte : upper)
      byte = static_cast<char>(std::toupper(static_cast<unsigned char>(byte)));
    if (upper == "\"ISO-8859-15\"") {
      out += piece.substr(0, 11) + "\"";
      out += chunk.substr(at + 13, 1);
      at += 14;
    } else {
      out += chunk[at++];
    }
  }
  return out;
}

// Chunks of up to a piece's length, with labels, near-labels and quotes at
// every place of the 64-byte groups of the search, several labels a chunk.
TEST(EncodingLabel, ChangesWhatTheByteByByteRuleChangesInLongChunks) {
  static const std::vector<std::string> pieces = {"\"ISO-8859-15\"",
                                                  "\"iso-8859-15\"",
                                                  "\"ISO-8859-1\"",
                                                  "\"",
                                                  "\"\"",
                                                  "x",
                                                  "ISO-8859-15\"",
                                                  "\"ISO-8859-15",
                                                  "-8859-",
                                                  "-",
                                                  std::string(1, '\0'),
                                                  "<a b=\"c\">"};
  std::mt19937 random(2009);
  int changes = 0;
  for (int chunk_number = 0; chunk_number < 3000; ++chunk_number) {
    std::string chunk;
    const std::size_t target = random() % 2010;
    while (chunk.size() < target) {
      chunk += random() % 3 == 0 ? pieces[random() % pieces.size()]
                                 : std::string(random() % 70, ' ');
    }
    chunk.resize(target);
    const std::string expected = changed_literally(chunk);
    changes += expected.size() != chunk.size() ? 1 : 0;
    ASSERT_EQ(changed(chunk), expected) << ::testing::PrintToString(chunk);
  }
  EXPECT_GT(changes, 1000);
}

// Every chunk length up to a few 64-byte masks and every place of a label
// in it, among fillers of near misses: the label's quotes beside other
// quotes and beside a quote 12 places away that opens no label, and dashes
// at the label's dash places that open none, so that each place of the
// masks, their overlaps and the chunk's last bytes hold a label start, a
// near miss or a closing quote.
TEST(EncodingLabel, ChangesALabelAtEveryPlaceOfEveryShortChunk) {
  const std::string fillers[] = {"x\"yyyyyyyyyyy\"\"z", "\"ISO-8859-1-\"-", "-",
                                 "\"iso-8859-16\"ISO-8859-15\""};
  for (const std::string& filler : fillers) {
    for (std::size_t length = 13; length <= 200; ++length) {
      for (std::size_t at = 0; at + 13 <= length; ++at) {
        std::string chunk;
        while (chunk.size() < length) chunk += filler;
        chunk.resize(length);
        chunk.replace(at, 13, at % 2 == 0 ? "\"ISO-8859-15\"" : "\"iSo-8859-15\"");
        ASSERT_EQ(changed(chunk), changed_literally(chunk))
            << ::testing::PrintToString(chunk);
      }
    }
  }
}

}  // namespace
}  // namespace fvsort
