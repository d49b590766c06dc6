// Tests of the ASCII case fold: only a-z change, the bytes next to the two
// letter ranges and letters outside ASCII stay as they are.
#include "text/ascii_case.h"

#include <gtest/gtest.h>

namespace fvsort {
namespace {

TEST(AsciiCaseTest, OnlyLowerCaseAsciiLettersFold) {
  const struct {
    const char* name;
    unsigned char byte;
    unsigned char upper;
  } cases[] = {
      {"a", 'a', 'A'},
      {"z", 'z', 'Z'},
      {"capital stays", 'Q', 'Q'},
      {"backquote before a", '`', '`'},
      {"brace after z", '{', '{'},
      {"at sign before A", '@', '@'},
      {"bracket after Z", '[', '['},
      {"a diaeresis in ISO-8859-1", 0xE4, 0xE4},
      {"a diaeresis in CP850", 0x84, 0x84},
      {"NUL", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ascii_upper(c.byte), c.upper) << c.name;
  }
}

TEST(AsciiCaseTest, SameIgnoringCaseComparesFoldedBytes) {
  const struct {
    const char* name;
    char a;
    char b;
    bool same;
  } cases[] = {
      {"letters of either case", 'x', 'X', true},
      {"equal bytes", '-', '-', true},
      {"different letters", 'x', 'Y', false},
      {"byte next to a letter range", '`', '@', false},
      {"letters outside ASCII", '\xE4', '\xC4', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_ignoring_case(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(same_ignoring_case(c.b, c.a), c.same) << c.name;
  }
}

}  // namespace
}  // namespace fvsort
