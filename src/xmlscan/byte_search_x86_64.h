// either_byte_mask, byte_mask, has_zero_byte, name_end_mask and spaced_byte_mask on
// x86-64, inline so that the loops keep their patterns in registers: sixteen bytes at a
// time with SSE2, which every x86-64 processor has (so also the Windows build).
// Included by byte_search.h only.
#ifndef FVSORT_XMLSCAN_BYTE_SEARCH_X86_64_H_
#define FVSORT_XMLSCAN_BYTE_SEARCH_X86_64_H_

#include <emmintrin.h>

#include <cstdint>

namespace fvsort {

namespace byte_search_detail {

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

inline std::uint64_t equal_bits(const unsigned char* bytes, __m128i a) {
  const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, a)));
}

inline __m128i load_chunk(const unsigned char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

}  // namespace byte_search_detail

inline std::uint32_t name_end_mask(const unsigned char* bytes) {
  return byte_search_detail::name_end_bits(bytes) |
         byte_search_detail::name_end_bits(bytes + 16) << 16;
}

inline std::uint64_t either_byte_mask(const unsigned char* bytes, unsigned char a,
                                      unsigned char b) {
  const __m128i pattern_a = _mm_set1_epi8(static_cast<char>(a));
  const __m128i pattern_b = _mm_set1_epi8(static_cast<char>(b));
  using byte_search_detail::either_bits;
  return either_bits(bytes, pattern_a, pattern_b) |
         either_bits(bytes + 16, pattern_a, pattern_b) << 16 |
         either_bits(bytes + 32, pattern_a, pattern_b) << 32 |
         either_bits(bytes + 48, pattern_a, pattern_b) << 48;
}

inline std::uint64_t byte_mask(const unsigned char* bytes, unsigned char a) {
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(a));
  using byte_search_detail::equal_bits;
  return equal_bits(bytes, pattern) | equal_bits(bytes + 16, pattern) << 16 |
         equal_bits(bytes + 32, pattern) << 32 | equal_bits(bytes + 48, pattern) << 48;
}

// The least of the 64 bytes is NUL when one of them is.
inline bool has_zero_byte(const unsigned char* bytes) {
  using byte_search_detail::load_chunk;
  const __m128i least =
      _mm_min_epu8(_mm_min_epu8(load_chunk(bytes), load_chunk(bytes + 16)),
                   _mm_min_epu8(load_chunk(bytes + 32), load_chunk(bytes + 48)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
}

// The compilers' count of trailing zeros is an int, which they widen with
// one more instruction (and clear the register before it); bsf gives the
// offset in the whole register.
inline std::uint64_t lowest_bit(std::uint64_t mask) {
  std::uint64_t offset;
  __asm__("bsfq %1, %0" : "=r"(offset) : "rm"(mask) : "cc");
  return offset;
}

inline std::uint64_t spaced_byte_mask(const unsigned char* bytes, unsigned char a,
                                      int stride) {
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(a));
  const auto equal = [bytes, pattern](int at) {
    return _mm_cmpeq_epi8(byte_search_detail::load_chunk(bytes + at), pattern);
  };
  const __m128i hits[3] = {equal(0), equal(stride), equal(2 * stride)};
  if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(hits[0], hits[1]), hits[2])) == 0) {
    return 0;
  }
  const auto bits = [&hits](int k) -> std::uint64_t {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hits[k]));
  };
  return bits(0) | bits(1) << stride | bits(2) << 2 * stride;
}

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_BYTE_SEARCH_X86_64_H_
