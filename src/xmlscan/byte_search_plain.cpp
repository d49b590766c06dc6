// find_either_byte_plain: the byte search of eight bytes at a time in a
// plain 64-bit word, for every processor.
#include "xmlscan/byte_search.h"

namespace fvsort {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// The high bit of every byte of word that is zero, exact up to the lowest
// one (higher ones may be false alarms of the borrow).
inline std::uint64_t zero_bytes(std::uint64_t word) {
  return (word - kOnes) & ~word & kHighs;
}

}  // namespace

std::int64_t find_either_byte_plain(const unsigned char* bytes, std::int64_t from,
                                    std::int64_t to, unsigned char a, unsigned char b) {
  const std::uint64_t pattern_a = kOnes * a;
  const std::uint64_t pattern_b = kOnes * b;
  std::int64_t i = from;
  for (; i + 8 <= to; i += 8) {
    const std::uint64_t word = load_word(bytes + i);
    const std::uint64_t hits_a = zero_bytes(word ^ pattern_a);
    const std::uint64_t hits_b = zero_bytes(word ^ pattern_b);
    if ((hits_a | hits_b) != 0) {
      // A false alarm only stands above a true hit of its own search, so the
      // lowest bit of both together is the first hit.
      const std::uint64_t hits = hits_a | hits_b;
      const std::uint64_t lowest = (hits & (~hits + 1)) >> 7;  // 1 in byte k
      return i + static_cast<std::int64_t>((lowest * 0x0001020304050607u) >> 56);
    }
  }
  while (i < to && bytes[i] != a && bytes[i] != b) ++i;
  return i;
}

std::uint32_t name_end_mask_plain(const unsigned char* bytes) {
  std::uint32_t mask = 0;
  for (int k = 31; k >= 0; --k) {
    const unsigned char byte = bytes[k];
    mask = mask << 1 | static_cast<std::uint32_t>(byte <= ' ' || byte == '/' ||
                                                  byte == '<' || byte == '>');
  }
  return mask;
}

std::uint64_t either_byte_mask_plain(const unsigned char* bytes, unsigned char a,
                                     unsigned char b) {
  std::uint64_t mask = 0;
  for (int k = 63; k >= 0; --k) {
    mask = mask << 1 | static_cast<std::uint64_t>(bytes[k] == a || bytes[k] == b);
  }
  return mask;
}

std::uint64_t byte_mask_plain(const unsigned char* bytes, unsigned char a) {
  return either_byte_mask_plain(bytes, a, a);
}

bool has_zero_byte_plain(const unsigned char* bytes) {
  for (int k = 0; k < 64; ++k) {
    if (bytes[k] == 0) return true;
  }
  return false;
}

std::uint64_t spaced_byte_mask_plain(const unsigned char* bytes, unsigned char a,
                                     int stride) {
  std::uint64_t mask = 0;
  for (int run = 0; run < 3; ++run) {
    for (int k = 0; k < 16; ++k) {
      const int at = run * stride + k;
      if (bytes[at] == a) mask |= std::uint64_t{1} << at;
    }
  }
  return mask;
}

}  // namespace fvsort
