// The one FNV-1a hash (64 bits) of the product, byte by byte and word by
// word: names remembered and reserved are found by it, and the fault layer
// tells call sites apart.
#ifndef FVSORT_TEXT_FNV1A_H_
#define FVSORT_TEXT_FNV1A_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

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

/// The hash by which tables of names find a name: FNV-1a's step over the
/// length bytes taken eight at a time (the last unit holds what is left,
/// zeros behind), each step's high half folded into its low half, the length
/// mixed in first, and at the end MurmurHash3's 64-bit finalizer, so that a
/// table chosen by the low bits sees every byte (FNV's sparse prime alone
/// carries a unit's upper bytes into the high bits only). About a fifth of
/// fnv1a's work for a path.
inline std::uint64_t fnv1a_words(const char* bytes, std::size_t length) {
  std::uint64_t hash = fnv1a_mix(kFnv1aStart, length);
  for (std::size_t i = 0; i < length; i += 8) {
    std::uint64_t unit = 0;
    std::memcpy(&unit, bytes + i, length - i < 8 ? length - i : 8);
    hash = fnv1a_mix(hash, unit);
    hash ^= hash >> 32;
  }
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdull;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  return hash ^ (hash >> 33);
}

}  // namespace fvsort

#endif  // FVSORT_TEXT_FNV1A_H_
