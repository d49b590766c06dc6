// The one transfer buffer through which message copies and archive copies
// move their bytes: read in pieces of kTransferChunk bytes, written in blocks.
#ifndef FVSORT_OUTPUT_TRANSFER_BUFFER_H_
#define FVSORT_OUTPUT_TRANSFER_BUFFER_H_

#include <cstdint>

namespace fvsort {

/// The piece of a copy that the encoding label change works on: a label
/// that a piece boundary cuts stays as it is.
constexpr std::int32_t kTransferChunk = 2009;

/// The most bytes a copy gives the file in one write: a message file that
/// fits it is written with one call.
constexpr std::int32_t kTransferBlock = 64 * 1024;

/// The run's single transfer buffer of kTransferBlock bytes. Whoever copies
/// owns it until the copy ends; nothing else keeps bytes in it.
unsigned char* transfer_buffer();

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_TRANSFER_BUFFER_H_
