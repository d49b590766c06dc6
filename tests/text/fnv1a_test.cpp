// Tests of the FNV-1a hash against the published 64-bit test vectors, and of
// the bytes above 127 that a signed char would spoil.
#include "text/fnv1a.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
}  // namespace fvsort
