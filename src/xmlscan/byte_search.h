// find_either_byte: the first of two byte values in a run of bytes, the one
// wide search under the structural pass and the tag search.
#ifndef FVSORT_XMLSCAN_BYTE_SEARCH_H_
#define FVSORT_XMLSCAN_BYTE_SEARCH_H_

#include <cstdint>

namespace fvsort {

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

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_BYTE_SEARCH_H_
