// The one transfer buffer through which message copies and archive copies
// move their bytes, at most kTransferChunk bytes per read and per write.
#ifndef FVSORT_OUTPUT_TRANSFER_BUFFER_H_
#define FVSORT_OUTPUT_TRANSFER_BUFFER_H_

#include <cstdint>

namespace fvsort {

/// The most bytes a copy reads or writes in one block.
constexpr std::int32_t kTransferChunk = 2009;

/// The run's single transfer buffer of kTransferChunk bytes. Whoever copies
/// owns it until the copy ends; nothing else keeps bytes in it.
unsigned char* transfer_buffer();

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_TRANSFER_BUFFER_H_
