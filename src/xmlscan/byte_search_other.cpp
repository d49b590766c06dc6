// find_either_byte on processors without a wide version of their own.
#include "xmlscan/byte_search.h"

namespace fvsort {

std::int64_t find_either_byte(const unsigned char* bytes, std::int64_t from,
                              std::int64_t to, unsigned char a, unsigned char b) {
  return find_either_byte_plain(bytes, from, to, a, b);
}

}  // namespace fvsort
