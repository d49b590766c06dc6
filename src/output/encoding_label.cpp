// change_encoding_label: every double-quoted ISO-8859-15 label of a chunk
// loses its final '5', so that it reads ISO-8859-1.
#include "output/encoding_label.h"

#include <cstring>

#include "text/ascii_case.h"
#include "xmlscan/byte_search.h"

namespace fvsort {
namespace {

constexpr std::int32_t kLabelLength = 13;  // "ISO-8859-15" with its two quotes
constexpr std::int32_t kGroup = 64;        // bytes of one quote mask
// Label starts whose closing quote lies in the same mask as the opening one.
constexpr std::int32_t kStarts = kGroup - (kLabelLength - 1);

bool is_label(const unsigned char* at) {
  return at[0] == '"' && ascii_upper(at[1]) == 'I' && ascii_upper(at[2]) == 'S' &&
         ascii_upper(at[3]) == 'O' && std::memcmp(at + 4, "-8859-15", 8) == 0 &&
         at[12] == '"';
}

// The bits of the label starts among the 64 bytes at bytes: a quote with
// another quote 12 places on, both among the 64 bytes.
std::uint64_t quote_pairs(const unsigned char* bytes) {
  const std::uint64_t quotes = either_byte_mask(bytes, '"', '"');
  return quotes & quotes >> (kLabelLength - 1);
}

// The first offset from from on, up to length - 13, where a quote has a
// quote 12 places on, or a larger offset when there is none. Only these can
// start a label, and in element text and attribute values they are rare.
std::int32_t next_quote_pair(const unsigned char* chunk, std::int32_t from,
                             std::int32_t length) {
  std::int32_t group = from;
  for (; group + kGroup <= length; group += kStarts) {
    const std::uint64_t pairs = quote_pairs(chunk + group);
    if (pairs != 0) return group + __builtin_ctzll(pairs);
  }
  // The last bytes, fewer than a mask's, in a copy that NUL bytes fill up.
  unsigned char tail[kGroup] = {};
  std::memcpy(tail, chunk + group, static_cast<std::size_t>(length - group));
  const std::uint64_t pairs = quote_pairs(tail);
  return pairs != 0 ? group + __builtin_ctzll(pairs) : length;
}

}  // namespace

std::int32_t change_encoding_label(unsigned char* chunk, std::int32_t length) {
  // Only a quote with another quote 12 places on can start a label: the look
  // jumps from one such pair to the next by 64-byte masks of the quotes.
  std::int32_t offset = 0;
  while (offset <= length - kLabelLength) {
    offset = next_quote_pair(chunk, offset, length);
    if (offset > length - kLabelLength) break;
    if (!is_label(chunk + offset)) {
      ++offset;
      continue;
    }
    // Drop the '5' at label offset 11; the closing quote and all behind it
    // move one place to the left.
    unsigned char* five = chunk + offset + 11;
    std::memmove(five, five + 1, static_cast<std::size_t>(length - (offset + 12)));
    --length;
    // The byte right after the shortened label's closing quote is not taken
    // as the start of another label: the next look is 13 places on, in the
    // bytes as they now stand.
    offset += kLabelLength;
  }
  return length;
}

}  // namespace fvsort
