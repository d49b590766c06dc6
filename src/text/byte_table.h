// src/text: what each of the 256 byte values becomes, as one table made at
// compile time, and text put through such a table a byte at a time.
#ifndef FVSORT_TEXT_BYTE_TABLE_H_
#define FVSORT_TEXT_BYTE_TABLE_H_

#include <cstddef>

namespace fvsort {

struct ByteTable {
  unsigned char to[256];
};

/// The table of map(byte) for every byte value.
template <typename Map>
constexpr ByteTable byte_table(Map map) {
  ByteTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.to[byte] = static_cast<unsigned char>(map(static_cast<unsigned char>(byte)));
  }
  return table;
}

/// The length bytes of text at out (which may be text itself), each
/// through table.
inline void map_bytes(const ByteTable& table, const char* text, std::size_t length,
                      char* out) {
  for (std::size_t i = 0; i < length; ++i) {
    out[i] = static_cast<char>(table.to[static_cast<unsigned char>(text[i])]);
  }
}

}  // namespace fvsort

#endif  // FVSORT_TEXT_BYTE_TABLE_H_
