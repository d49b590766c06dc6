// src/text: byte-level text rules that every layer shares, the platform layer
// included; here the one ASCII letter-case fold of every case-blind test.
#ifndef FVSORT_TEXT_ASCII_CASE_H_
#define FVSORT_TEXT_ASCII_CASE_H_

namespace fvsort {

/// The byte with a-z made A-Z; every other byte, also a letter outside ASCII,
/// stays as it is.
constexpr unsigned char ascii_upper(unsigned char byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 'a' + 'A') : byte;
}

/// True when the two bytes are equal once a-z are folded to A-Z.
constexpr bool same_ignoring_case(char a, char b) {
  return ascii_upper(static_cast<unsigned char>(a)) ==
         ascii_upper(static_cast<unsigned char>(b));
}

}  // namespace fvsort

#endif  // FVSORT_TEXT_ASCII_CASE_H_
