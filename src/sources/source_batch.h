// process_source_pattern: every source file that matches one pattern is
// split, archived under a free name and deleted.
#ifndef FVSORT_SOURCES_SOURCE_BATCH_H_
#define FVSORT_SOURCES_SOURCE_BATCH_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Handles every file in the source folder whose name matches pattern, in
/// name order. Returns 0 when all were handled or nothing matched, otherwise
/// the code of the first failure, which has been reported.
/// Files are split and filed in turn; a filed source leaves the source
/// folder (moved into the archive, or deleted after its copy) with the
/// flush of its batch, which may come during a later pattern or in
/// finish_sources().
ResultCode process_source_pattern(RunParameters* parameters, const char* pattern);

/// Ends the batch of the run, whatever result it has come to: every pending
/// file is flushed and published and every source filed so far leaves. A
/// failure here ends what is left. Returns result when it is not 0, else the
/// code of the flush (0 or reported).
ResultCode finish_sources(ResultCode result);

}  // namespace fvsort

#endif  // FVSORT_SOURCES_SOURCE_BATCH_H_
