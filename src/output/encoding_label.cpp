// change_encoding_label: every double-quoted ISO-8859-15 label of a chunk
// loses its final '5', so that it reads ISO-8859-1.
#include "output/encoding_label.h"

#include <cstring>

#include "text/ascii_case.h"
#include "xmlscan/byte_search.h"

namespace fvsort {
namespace {

constexpr std::int32_t kLabelLength = 13;  // "ISO-8859-15" with its two quotes
// A label has a '-' at offsets 4 and 9, five places apart: of two dashes so
// placed, one always lies in one of the 16-byte runs of a spaced mask whose
// runs are 21 bytes apart (the gaps between them are 5 bytes long). Only
// offsets 4 or 9 places before a '-' can start a label, and in invoices a
// '-' is rarer than a quote: most masks have none.
constexpr int kStride = 21;
constexpr std::int32_t kBlock = 3 * kStride;           // bytes one mask stands for
constexpr std::int32_t kMaskBytes = 2 * kStride + 16;  // bytes one mask reads
constexpr std::int32_t kFirstDash = 4;
constexpr std::int32_t kSecondDash = 9;

bool is_label(const unsigned char* at) {
  return at[0] == '"' && ascii_upper(at[1]) == 'I' && ascii_upper(at[2]) == 'S' &&
         ascii_upper(at[3]) == 'O' && std::memcmp(at + 4, "-8859-15", 8) == 0 &&
         at[12] == '"';
}

// The bits of a spaced mask that stand for the bytes it reads.
constexpr std::uint64_t kRunBits =
    0xFFFFu | std::uint64_t{0xFFFF} << kStride | std::uint64_t{0xFFFF} << 2 * kStride;
constexpr int kDashDistance = kSecondDash - kFirstDash;

// The offsets that a '-' among the bytes that the spaced mask at at reads
// (the dashes of its mask) may start a label at: bit b stands for at + b -
// kSecondDash, whose second dash would be at at + b and its first
// kDashDistance places before. A label has both: where the mask read one of
// the two places and found no '-' there, the offset starts none.
inline std::uint64_t starts_of(std::uint64_t dashes) {
  const std::uint64_t dash_or_unread = dashes | ~kRunBits;
  const std::uint64_t first_unread = (std::uint64_t{1} << kDashDistance) - 1;
  return (dashes | dashes << kDashDistance) & dash_or_unread &
         (dash_or_unread << kDashDistance | first_unread);
}
std::uint64_t dash_starts(const unsigned char* at) {
  return starts_of(spaced_byte_mask(at, '-', kStride));
}

// The first label among the offsets of starts (bit b: offset base + b) from
// from to last_start, or -1.
inline std::int32_t first_label(const unsigned char* chunk, std::int32_t base,
                                std::uint64_t starts, std::int32_t from,
                                std::int32_t last_start) {
  if (from > base) starts &= ~std::uint64_t{0} << (from - base);
  for (; starts != 0; starts &= starts - 1) {
    const std::int32_t start = base + __builtin_ctzll(starts);
    if (start > last_start) return -1;
    if (is_label(chunk + start)) return start;
  }
  return -1;
}

// The first label among the offsets that the dashes of the block at at may
// start (see starts_of), from from to last_start, or -1.
inline std::int32_t block_label(const unsigned char* chunk, const unsigned char* at,
                                std::uint64_t dashes, std::int32_t from,
                                std::int32_t last_start) {
  const std::uint64_t starts = starts_of(dashes);
  if (starts == 0) return -1;
  return first_label(chunk, static_cast<std::int32_t>(at - chunk) - kSecondDash, starts,
                     from, last_start);
}

// The offset of the first label from from on that ends within length, or -1.
// The masks follow each other block by block from from; a label is seen in
// the block of the first of its dashes that a mask reads, and since labels
// lie 12 or more bytes apart, the labels of a block come before those of
// the later blocks. The last one looks at the chunk's last bytes again.
std::int32_t next_label(const unsigned char* chunk, std::int32_t from,
                        std::int32_t length) {
  const std::int32_t last_start = length - kLabelLength;
  if (from > last_start) return -1;
  std::int32_t block = from;
  const std::int32_t last_block = length - kMaskBytes;
  if (block <= last_block) {
    // Two blocks a step, so that most blocks cost their mask and half a
    // step's count and bound.
    const unsigned char* at = chunk + block;
    const unsigned char* const last = chunk + last_block;
    // Most masks have no dash: their block is passed over at once. The
    // steps of two blocks begin up to kBlock before the last block.
    if (last_block - block >= kBlock) {
      const unsigned char* const last_step = last - kBlock;
      for (; at <= last_step; at += 2 * kBlock) {
        const std::uint64_t dashes = spaced_byte_mask(at, '-', kStride);
        if (dashes != 0) {
          const std::int32_t found = block_label(chunk, at, dashes, from, last_start);
          if (found >= 0) return found;
        }
        const std::uint64_t next_dashes = spaced_byte_mask(at + kBlock, '-', kStride);
        if (next_dashes != 0) {
          const std::int32_t found =
              block_label(chunk, at + kBlock, next_dashes, from, last_start);
          if (found >= 0) return found;
        }
      }
    }
    if (at <= last) {
      const std::uint64_t dashes = spaced_byte_mask(at, '-', kStride);
      if (dashes != 0) {
        const std::int32_t found = block_label(chunk, at, dashes, from, last_start);
        if (found >= 0) return found;
      }
      at += kBlock;
    }
    block = static_cast<std::int32_t>(at - chunk);
  }
  // The bytes after the last whole block, and the gap before them: the mask
  // of the chunk's last bytes, or where the chunk is shorter than a mask's
  // bytes (no block was whole), of a copy that NUL bytes fill up.
  if (length >= kMaskBytes) {
    const std::int32_t base = length - kMaskBytes;
    return first_label(chunk, base - kSecondDash, dash_starts(chunk + base), from,
                       last_start);
  }
  unsigned char tail[kMaskBytes] = {};
  std::memcpy(tail, chunk + block, static_cast<std::size_t>(length - block));
  return first_label(chunk, block - kSecondDash, dash_starts(tail), from, last_start);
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
