// Tests of the byte search: the version of this processor and the plain one
// against a byte-at-a-time reference, at every offset and run length.
#include "xmlscan/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace fvsort {
namespace {

// Searches the half-open range from..to one byte at a time. When neither byte occurs the result is
// to itself, so an empty range gives to as well; callers keep from <= to.
std::int64_t reference_find(const std::vector<unsigned char>& bytes, std::int64_t from,
                            std::int64_t to, unsigned char a, unsigned char b) {
  // The bound is tested before the byte is read, because to may equal the size of the vector.
  while (from < to && bytes[static_cast<std::size_t>(from)] != a &&
         bytes[static_cast<std::size_t>(from)] != b) {
    ++from;
  }
  return from;
}

// Sparse hits among bytes that differ from the targets by one bit, and the
// high bytes that a signed comparison would get wrong.
std::vector<unsigned char> random_bytes(std::mt19937* random, std::size_t size) {
  const unsigned char fillers[] = {'=', ';', 0x01, 0xBC, 0x80, 0xFF, ' ', 'x'};
  std::vector<unsigned char> bytes(size);
  for (unsigned char& byte : bytes) {
    const std::uint32_t roll = static_cast<std::uint32_t>((*random)() % 100);
    // Out of 100 rolls, 0 to 2 give '<', 3 and 4 give a zero byte, and the other 95 draw a second
    // number for a filler.
    byte = roll < 3 ? '<' : roll < 5 ? 0 : fillers[(*random)() % 8];
  }
  return bytes;
}

TEST(ByteSearch, WideAndPlainFindTheFirstOfEitherByteInEveryRange) {
  // A fixed seed gives the same bytes in each run, so a failure repeats.
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const std::vector<unsigned char> bytes = random_bytes(&random, 300);
    for (std::int64_t from = 0; from < 80; ++from) {
      // Each start begins with an empty range. As 7 is odd and at least 221 bytes follow each
      // start, the lengths 0, 7, 14 and so on leave every remainder modulo 32.
      for (std::int64_t to = from; to <= 300; to += 7) {
        const std::int64_t expected = reference_find(bytes, from, to, '<', 0);
        ASSERT_EQ(find_either_byte(bytes.data(), from, to, '<', 0), expected)
            << from << ".." << to;
        ASSERT_EQ(find_either_byte_plain(bytes.data(), from, to, '<', 0), expected)
            << from << ".." << to;
        // Giving one value twice makes this a search for a single byte; 0xBC is '<' with the top
        // bit set.
        ASSERT_EQ(find_either_byte(bytes.data(), from, to, 0xBC, 0xBC),
                  reference_find(bytes, from, to, 0xBC, 0xBC));
      }
    }
  }
}

TEST(ByteSearch, MasksMarkEveryByteOfEitherValue) {
  std::mt19937 random(6);
  for (int round = 0; round < 200; ++round) {
    const std::vector<unsigned char> bytes = random_bytes(&random, 64);
    std::uint64_t expected = 0;
    for (int k = 0; k < 64; ++k) {
      if (bytes[static_cast<std::size_t>(k)] == '<' ||
          bytes[static_cast<std::size_t>(k)] == 0) {
        // Bit k stands for byte k. The one must be 64 bits wide, since k goes beyond the width of
        // an int.
        expected |= std::uint64_t{1} << k;
      }
    }
    ASSERT_EQ(either_byte_mask(bytes.data(), '<', 0), expected);
    ASSERT_EQ(either_byte_mask_plain(bytes.data(), '<', 0), expected);
  }
}

TEST(ByteSearch, OneByteMasksAndTheNulTestSeeEveryPlace) {
  std::mt19937 random(8);
  for (int round = 0; round < 200; ++round) {
    // Few NUL bytes, at most one, so that each place is tried alone.
    std::vector<unsigned char> bytes = random_bytes(&random, 64);
    for (unsigned char& byte : bytes) byte = byte == 0 ? 'x' : byte;
    const int nul = round % 65;  // 64: none
    // This may overwrite a '<', so the expected mask is built only afterwards.
    if (nul < 64) bytes[static_cast<std::size_t>(nul)] = 0;
    std::uint64_t expected = 0;
    for (int k = 0; k < 64; ++k) {
      if (bytes[static_cast<std::size_t>(k)] == '<') expected |= std::uint64_t{1} << k;
    }
    ASSERT_EQ(byte_mask(bytes.data(), '<'), expected);
    ASSERT_EQ(byte_mask_plain(bytes.data(), '<'), expected);
    ASSERT_EQ(has_zero_byte(bytes.data()), nul < 64) << nul;
    ASSERT_EQ(has_zero_byte_plain(bytes.data()), nul < 64) << nul;
  }
}

TEST(ByteSearch, NameEndMasksMarkControlBytesSpaceSlashAndAngles) {
  std::mt19937 random(7);
  // 0x1F and 0x21 lie on either side of the space, and '=' and '?' are neighbours of the angles.
  // 0x80 and 0xFF would count as below the space if compared as signed.
  const unsigned char kinds[] = {'\t', '\r', '\n', 0,   0x1F, ' ', '/',  '<',
                                 '>',  '!',  '?',  '=', 0x21, 'A', 0x80, 0xFF};
  for (int round = 0; round < 300; ++round) {
    std::vector<unsigned char> bytes(32);
    std::uint32_t expected = 0;
    for (int k = 0; k < 32; ++k) {
      const unsigned char byte = kinds[random() % 16];
      bytes[static_cast<std::size_t>(k)] = byte;
      if (byte <= ' ' || byte == '/' || byte == '<' || byte == '>') expected |= 1u << k;
    }
    ASSERT_EQ(name_end_mask(bytes.data()), expected);
    ASSERT_EQ(name_end_mask_plain(bytes.data()), expected);
  }
}

TEST(ByteSearch, TheLowestBitIsFoundBelowAnyHigherOnes) {
  for (std::uint64_t k = 0; k < 64; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    ASSERT_EQ(lowest_bit(bit), k);
    // For k = 3 the bit is 8, bit | (bit - 1) is 15, and its complement holds bits 4 to 63. For k
    // = 63 the complement is zero, leaving the bit alone.
    ASSERT_EQ(lowest_bit(bit | ~(bit | (bit - 1))), k);  // every higher bit set too
  }
}

TEST(ByteSearch, RepeatedSearchesWithKeptBitsFindEveryHitInOrder) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const std::vector<unsigned char> bytes = random_bytes(&random, 1000);
    // The vector keeps its 1000 bytes, so from the second round on real bytes, perhaps hits, lie
    // beyond count and must not be reported.
    const std::int64_t count = 1000 - round;  // tails of every length
    // One object serves the whole round, and from only grows between its searches.
    ByteBits bits{bytes.data(), count, '<', 0};
    std::int64_t from = round % 5;
    for (;;) {
      const std::int64_t found = next_either_byte(&bits, from);
      ASSERT_EQ(found, reference_find(bytes, from, count, '<', 0)) << from;
      if (found == count) break;
      // Steps past the hit and up to two bytes more, so a following hit may be skipped and must
      // not come back from the kept bits.
      from = found + 1 + static_cast<std::int64_t>(random() % 3);
      // A from equal to count is still searched, as an empty range; beyond it the reference would
      // return from instead of count.
      if (from > count) break;
    }
  }
}

// The three runs of 16 bytes at every stride, the bytes between them left
// out; hits between the runs and just past the last one are not marked.
TEST(ByteSearch, SpacedMasksMarkTheValueInTheirRunsOnly) {
  std::mt19937 random(9);
  for (int stride = 16; stride <= 24; ++stride) {
    for (int round = 0; round < 100; ++round) {
      const unsigned char value = round % 2 == 0 ? 0xBC : '<';
      // At stride 24 the runs are bytes 0-15, 24-39 and 48-63, so the highest offset still fits a
      // 64-bit mask, and 16 more bytes follow.
      const std::vector<unsigned char> bytes = random_bytes(&random, 2 * 24 + 32);
      std::uint64_t expected = 0;
      for (int run = 0; run < 3; ++run) {
        for (int k = run * stride; k < run * stride + 16; ++k) {
          if (bytes[static_cast<std::size_t>(k)] == value) {
            // The bit number is the offset in the buffer, not a place in the joined runs: at
            // stride 20, the second run's first byte is bit 20.
            expected |= std::uint64_t{1} << k;
          }
        }
      }
      ASSERT_EQ(spaced_byte_mask(bytes.data(), value, stride), expected) << stride;
      ASSERT_EQ(spaced_byte_mask_plain(bytes.data(), value, stride), expected) << stride;
    }
  }
}

}  // namespace
}  // namespace fvsort
