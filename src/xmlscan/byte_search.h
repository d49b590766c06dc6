// find_either_byte: the first of two byte values in a run of bytes, the one
// wide search under the structural pass and the tag search.
#ifndef FVSORT_XMLSCAN_BYTE_SEARCH_H_
#define FVSORT_XMLSCAN_BYTE_SEARCH_H_

#include <cstdint>

namespace fvsort {

/// The eight bytes at bytes as one word, the first byte lowest, on any byte
/// order.
inline std::uint64_t load_word(const unsigned char* bytes) {
  return static_cast<std::uint64_t>(bytes[0]) |
         static_cast<std::uint64_t>(bytes[1]) << 8 |
         static_cast<std::uint64_t>(bytes[2]) << 16 |
         static_cast<std::uint64_t>(bytes[3]) << 24 |
         static_cast<std::uint64_t>(bytes[4]) << 32 |
         static_cast<std::uint64_t>(bytes[5]) << 40 |
         static_cast<std::uint64_t>(bytes[6]) << 48 |
         static_cast<std::uint64_t>(bytes[7]) << 56;
}

/// The offset of the first byte in bytes[from, to) that equals a or b, or to
/// when there is none. Reads no byte outside bytes[from, to). Built for each
/// processor from its own file: 16 bytes at a time on x86-64 (SSE2).
std::int64_t find_either_byte(const unsigned char* bytes, std::int64_t from,
                              std::int64_t to, unsigned char a, unsigned char b);

/// The same search one word of eight bytes at a time, on any processor: the
/// version for processors without their own, and the one the wide versions
/// use for their tails.
std::int64_t find_either_byte_plain(const unsigned char* bytes, std::int64_t from,
                                    std::int64_t to, unsigned char a, unsigned char b);

/// For the 64 bytes at bytes: bit k of the result is set when bytes[k]
/// equals a or b. Inline, for each processor from its own header (SSE2 on
/// x86-64; the plain version elsewhere).
inline std::uint64_t either_byte_mask(const unsigned char* bytes, unsigned char a,
                                      unsigned char b);

/// either_byte_mask a byte at a time, on any processor.
std::uint64_t either_byte_mask_plain(const unsigned char* bytes, unsigned char a,
                                     unsigned char b);

/// For the 64 bytes at bytes: bit k of the result is set when bytes[k]
/// equals a; and whether one of the 64 bytes is NUL. Inline, as
/// either_byte_mask; the two read the same bytes, which an inline pair
/// loads once.
inline std::uint64_t byte_mask(const unsigned char* bytes, unsigned char a);
inline bool has_zero_byte(const unsigned char* bytes);

/// The offset of the lowest bit set in mask, which is not 0, as a 64-bit
/// number: added to a pointer with no widening. Inline, as
/// either_byte_mask.
inline std::uint64_t lowest_bit(std::uint64_t mask);

/// byte_mask and has_zero_byte a byte at a time, on any processor.
std::uint64_t byte_mask_plain(const unsigned char* bytes, unsigned char a);
bool has_zero_byte_plain(const unsigned char* bytes);

/// For the 32 bytes at bytes: bit k of the result is set when bytes[k] can
/// end a tag's name: a byte up to the space (tab, line breaks, NUL and the
/// other control bytes among them), '/', '<' or '>'. Inline, as
/// either_byte_mask.
inline std::uint32_t name_end_mask(const unsigned char* bytes);

/// name_end_mask a byte at a time, on any processor.
std::uint32_t name_end_mask_plain(const unsigned char* bytes);

/// A search for a and b in bytes[0, count) that keeps the bits of the last
/// 64 bytes it looked at, for searches that find many bytes close together.
struct ByteBits {
  const unsigned char* bytes;
  std::int64_t count;
  unsigned char a;
  unsigned char b;
  std::int64_t group = -64;  // offset of the 64 bytes of mask
  std::uint64_t mask = 0;
};

/// The offset of the first byte at from or later that equals a or b, or
/// count; from is not below an offset that an earlier call returned.
inline std::int64_t next_either_byte(ByteBits* bits, std::int64_t from) {
  for (;;) {
    const std::int64_t shift = from - bits->group;
    if (shift >= 0 && shift < 64) {
      const std::uint64_t left = bits->mask >> shift;
      if (left != 0) return from + __builtin_ctzll(left);
      from = bits->group + 64;
    }
    if (from + 64 > bits->count) {
      return find_either_byte(bits->bytes, from, bits->count, bits->a, bits->b);
    }
    bits->group = from;
    bits->mask = either_byte_mask(bits->bytes + from, bits->a, bits->b);
  }
}

}  // namespace fvsort

#if defined(__x86_64__) || defined(_M_X64)
#include "xmlscan/byte_search_x86_64.h"
#else
namespace fvsort {
inline std::uint64_t either_byte_mask(const unsigned char* bytes, unsigned char a,
                                      unsigned char b) {
  return either_byte_mask_plain(bytes, a, b);
}
inline std::uint32_t name_end_mask(const unsigned char* bytes) {
  return name_end_mask_plain(bytes);
}
inline std::uint64_t byte_mask(const unsigned char* bytes, unsigned char a) {
  return byte_mask_plain(bytes, a);
}
inline bool has_zero_byte(const unsigned char* bytes) {
  return has_zero_byte_plain(bytes);
}
inline std::uint64_t lowest_bit(std::uint64_t mask) {
  return static_cast<std::uint64_t>(__builtin_ctzll(mask));
}
}  // namespace fvsort
#endif

namespace fvsort {

/// For three runs of 16 bytes, at bytes, bytes + stride and bytes + 2 *
/// stride (stride 16 to 24): bit p of the result is set when p lies in a
/// run and bytes[p] equals a; the bits between the runs are 0. For searches
/// that need not look at every byte, of a value that few bytes hold: where
/// the runs hold none, the mask costs one move. Inline, as either_byte_mask.
inline std::uint64_t spaced_byte_mask(const unsigned char* bytes, unsigned char a,
                                      int stride);

/// spaced_byte_mask a byte at a time, on any processor.
std::uint64_t spaced_byte_mask_plain(const unsigned char* bytes, unsigned char a,
                                     int stride);

#if !defined(__x86_64__) && !defined(_M_X64)
inline std::uint64_t spaced_byte_mask(const unsigned char* bytes, unsigned char a,
                                      int stride) {
  return spaced_byte_mask_plain(bytes, a, stride);
}
#endif

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_BYTE_SEARCH_H_
