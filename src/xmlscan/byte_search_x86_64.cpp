// find_either_byte on x86-64: sixteen bytes at a time with SSE2, which every
// x86-64 processor has (so also the Windows build).
#include <emmintrin.h>

#include "xmlscan/byte_search.h"

namespace fvsort {

std::int64_t find_either_byte(const unsigned char* bytes, std::int64_t from,
                              std::int64_t to, unsigned char a, unsigned char b) {
  const __m128i pattern_a = _mm_set1_epi8(static_cast<char>(a));
  const __m128i pattern_b = _mm_set1_epi8(static_cast<char>(b));
  std::int64_t i = from;
  for (; i + 16 <= to; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, pattern_a), _mm_cmpeq_epi8(chunk, pattern_b)));
    if (hits != 0) return i + __builtin_ctz(static_cast<unsigned>(hits));
  }
  return find_either_byte_plain(bytes, i, to, a, b);
}

namespace {

inline std::uint64_t either_bits(const unsigned char* bytes, __m128i a, __m128i b) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(chunk, a), _mm_cmpeq_epi8(chunk, b))));
}

// The name-ending bytes of 16 bytes: up to the space (unsigned), '/', '<', '>'.
inline std::uint32_t name_end_bits(const unsigned char* bytes) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(' ')), chunk);
  const __m128i marks =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('/')),
                                _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<'))),
                   _mm_cmpeq_epi8(chunk, _mm_set1_epi8('>')));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(low, marks)));
}

}  // namespace

std::uint32_t name_end_mask(const unsigned char* bytes) {
  return name_end_bits(bytes) | name_end_bits(bytes + 16) << 16;
}

std::uint64_t either_byte_mask(const unsigned char* bytes, unsigned char a,
                               unsigned char b) {
  const __m128i pattern_a = _mm_set1_epi8(static_cast<char>(a));
  const __m128i pattern_b = _mm_set1_epi8(static_cast<char>(b));
  return either_bits(bytes, pattern_a, pattern_b) |
         either_bits(bytes + 16, pattern_a, pattern_b) << 16 |
         either_bits(bytes + 32, pattern_a, pattern_b) << 32 |
         either_bits(bytes + 48, pattern_a, pattern_b) << 48;
}

}  // namespace fvsort
