// change_encoding_label: every double-quoted ISO-8859-15 label of a chunk
// loses its final '5', so that it reads ISO-8859-1.
#include "output/encoding_label.h"

#include <cstring>

#include "text/ascii_case.h"
#include "xmlscan/byte_search.h"

namespace fvsort {
namespace {

constexpr std::int32_t kLabelLength = 13;  // "ISO-8859-15" with its two quotes

bool is_label(const unsigned char* at) {
  return at[0] == '"' && ascii_upper(at[1]) == 'I' && ascii_upper(at[2]) == 'S' &&
         ascii_upper(at[3]) == 'O' && std::memcmp(at + 4, "-8859-15", 8) == 0 &&
         at[12] == '"';
}

}  // namespace

std::int32_t change_encoding_label(unsigned char* chunk, std::int32_t length) {
  // Every label starts with its opening quote: the look jumps from quote to
  // quote by the bits of 64 bytes at a time (the wide byte search, so no
  // call of the C library's per quote).
  ByteBits quotes{chunk, length - kLabelLength + 1, '"', '"'};
  std::int32_t offset = 0;
  while (offset <= length - kLabelLength) {
    const std::int64_t quote = next_either_byte(&quotes, offset);
    if (quote >= quotes.count) break;
    offset = static_cast<std::int32_t>(quote);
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
    quotes = ByteBits{chunk, length - kLabelLength + 1, '"', '"'};
  }
  return length;
}

}  // namespace fvsort
