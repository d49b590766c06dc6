// src/output: the publication (unnamed pending files, their batched flush and
// names), the one chunked copy, the transfer buffer, the encoding-label change.
//
// change_encoding_label: the label "ISO-8859-15" rewritten as "ISO-8859-1".
#ifndef FVSORT_OUTPUT_ENCODING_LABEL_H_
#define FVSORT_OUTPUT_ENCODING_LABEL_H_

#include <cstdint>

namespace fvsort {

/// Removes the '5' of every double-quoted label ISO-8859-15 (the three
/// letters in either case) that lies wholly in the chunk, moving the bytes
/// behind it; returns the new length.
std::int32_t change_encoding_label(unsigned char* chunk, std::int32_t length);

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_ENCODING_LABEL_H_
