// change_encoding_label: every double-quoted ISO-8859-15 label of a chunk
// loses its final '5', so that it reads ISO-8859-1.
#include "output/encoding_label.h"

#include <cstring>

#include "text/ascii_case.h"
#include "xmlscan/byte_search.h"

namespace fvsort {
namespace {

constexpr std::int32_t kLabelLength = 13;  // "ISO-8859-15" with its two quotes
constexpr std::int32_t kDashAt = 4;        // offset of the label's first '-'
constexpr std::int32_t kGroup = 64;        // label starts of one mask
// The bytes that the mask of a group of starts reads: from the first
// start's dash to the last one's.
constexpr std::int32_t kGroupBytes = kGroup + kDashAt;

bool is_label(const unsigned char* at) {
  return at[0] == '"' && ascii_upper(at[1]) == 'I' && ascii_upper(at[2]) == 'S' &&
         ascii_upper(at[3]) == 'O' && std::memcmp(at + 4, "-8859-15", 8) == 0 &&
         at[12] == '"';
}

// The bits of the 64 offsets from at on whose byte kDashAt places on is '-'.
// Only these can start a label, and in invoices a '-' is rarer than a quote
// (most masks have none).
std::uint64_t dash_starts(const unsigned char* at) {
  return byte_mask(at + kDashAt, '-');
}

// The first label among starts (bit k: offset base + k), up to last_start,
// or -1.
inline std::int32_t first_label(const unsigned char* chunk, std::int32_t base,
                                std::uint64_t starts, std::int32_t last_start) {
  for (; starts != 0; starts &= starts - 1) {
    const std::int32_t start = base + __builtin_ctzll(starts);
    if (start > last_start) return -1;
    if (is_label(chunk + start)) return start;
  }
  return -1;
}

// The offset of the first label from from on that ends within length, or -1.
std::int32_t next_label(const unsigned char* chunk, std::int32_t from,
                        std::int32_t length) {
  const std::int32_t last_start = length - kLabelLength;
  std::int32_t group = from;
  for (; group + kGroupBytes <= length; group += kGroup) {
    const std::uint64_t starts = dash_starts(chunk + group);
    if (starts == 0) continue;
    const std::int32_t found = first_label(chunk, group, starts, last_start);
    if (found >= 0) return found;
  }
  if (group > last_start) return -1;
  // The last starts, fewer than a group: the mask of the chunk's last bytes,
  // without the starts looked at already, or where the chunk is shorter
  // than a mask's bytes, of a copy that NUL bytes fill up.
  if (length >= kGroupBytes) {
    const std::int32_t base = length - kGroupBytes;
    const std::int32_t seen = group - base;  // 1..kGroup - 1
    return first_label(chunk, group, dash_starts(chunk + base) >> seen, last_start);
  }
  unsigned char tail[kGroupBytes] = {};
  std::memcpy(tail, chunk + group, static_cast<std::size_t>(length - group));
  return first_label(chunk, group, dash_starts(tail), last_start);
}

}  // namespace

std::int32_t change_encoding_label(unsigned char* chunk, std::int32_t length) {
  std::int32_t offset = 0;
  for (;;) {
    offset = next_label(chunk, offset, length);
    if (offset < 0) return length;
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
}

}  // namespace fvsort
