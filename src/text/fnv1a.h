// The one FNV-1a hash (64 bits) of the product: names remembered and
// reserved are found by it, and the fault layer tells call sites apart.
#ifndef FVSORT_TEXT_FNV1A_H_
#define FVSORT_TEXT_FNV1A_H_

#include <cstddef>
#include <cstdint>

namespace fvsort {

/// The hash of nothing: where every FNV-1a hash starts.
constexpr std::uint64_t kFnv1aStart = 14695981039346656037ull;

/// hash with one more unit mixed in: FNV-1a's step, the unit exclusive-ored
/// into the hash, then the product with the FNV prime.
constexpr std::uint64_t fnv1a_mix(std::uint64_t hash, std::uint64_t unit) {
  return (hash ^ unit) * 1099511628211ull;
}

/// The hash of the length bytes at bytes, each byte one unit.
inline std::uint64_t fnv1a(const char* bytes, std::size_t length) {
  std::uint64_t hash = kFnv1aStart;
  for (std::size_t i = 0; i < length; ++i) {
    hash = fnv1a_mix(hash, static_cast<unsigned char>(bytes[i]));
  }
  return hash;
}

}  // namespace fvsort

#endif  // FVSORT_TEXT_FNV1A_H_
