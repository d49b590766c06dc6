// The run's single transfer buffer, a fixed array that lives for the whole
// run, so that no copy allocates anything.
#include "output/transfer_buffer.h"

namespace fvsort {

unsigned char* transfer_buffer() {
  static unsigned char buffer[kTransferBlock];
  return buffer;
}

}  // namespace fvsort
