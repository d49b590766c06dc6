// Tests of the FNV-1a hash against the published 64-bit test vectors, of
// the bytes above 127 that a signed char would spoil, and of the word-wise
// hash that tables of names use.
#include "text/fnv1a.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "support/table_case.h"

namespace fvsort {
namespace {

struct HashCase {
  const char* behaviour;
  std::string bytes;
  std::uint64_t hash;
};

void PrintTo(const HashCase& c, std::ostream* out) { *out << c.behaviour; }

class Fnv1aTest : public ::testing::TestWithParam<HashCase> {};

TEST_P(Fnv1aTest, GivesTheKnownHash) {
  const HashCase& c = GetParam();
  EXPECT_EQ(fnv1a(c.bytes.data(), c.bytes.size()), c.hash);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Fnv1aTest,
    ::testing::Values(HashCase{"nothing is the start value", "", 0xcbf29ce484222325ull},
                      HashCase{"one letter", "a", 0xaf63dc4c8601ec8cull},
                      HashCase{"a word", "foobar", 0x85944171f73967e8ull},
                      HashCase{"a byte above 127 counts unsigned", "\xE4",
                               0xaf64594c8602c0f3ull},
                      HashCase{"a zero byte is hashed, not an end",
                               std::string("a\0b", 3), 0xe5d29919042666b2ull}),
    test::BehaviourName());

TEST(Fnv1aMix, WholeUnitIsOneStep) {
  // The fault layer mixes whole words: one step, not one per byte.
  EXPECT_EQ(fnv1a_mix(kFnv1aStart, 'a'), 0xaf63dc4c8601ec8cull);
  EXPECT_NE(fnv1a_mix(kFnv1aStart, 0x100), fnv1a_mix(kFnv1aStart, 0x1));
}

// Tables choose a name's slot by the hash's low bits: a change of any one
// byte, wherever it lies in the units, moves the name to another slot, and
// names that differ only in their length or in trailing zero bytes differ.
TEST(Fnv1aWords, EveryByteReachesTheLowBits) {
  const std::string base(70, 'x');
  for (std::size_t k = 0; k < base.size(); ++k) {
    std::set<std::uint64_t> slots;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      std::string name = base;
      name[k] = letter;
      slots.insert(fnv1a_words(name.data(), name.size()) & 4095);
    }
    EXPECT_GE(slots.size(), 22u) << "byte " << k;
  }
  EXPECT_NE(fnv1a_words("ab", 2), fnv1a_words("ab\0", 3));
  EXPECT_NE(fnv1a_words("", 0), fnv1a_words("\0", 1));
  EXPECT_EQ(fnv1a_words(base.data(), base.size()),
            fnv1a_words(std::string(base).data(), base.size()));
}

}  // namespace
}  // namespace fvsort
