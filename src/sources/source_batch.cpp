// The source file batch (not there yet: for now a pattern handles no file).
#include "sources/source_batch.h"

namespace fvsort {

// Splitting is not built yet, so no source file is touched: every pattern
// matches nothing as far as the run can tell.
ResultCode process_source_pattern(RunParameters*, const char*) { return kSuccess; }

}  // namespace fvsort
