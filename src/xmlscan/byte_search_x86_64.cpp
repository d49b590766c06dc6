// find_either_byte on x86-64: sixteen bytes at a time with SSE2, which every
// x86-64 processor has (so also the Windows build). The masks of 64 and 32
// bytes are inline, in byte_search_x86_64.h.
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

}  // namespace fvsort
