// src/sources: process_source_pattern, the batch: every source file that
// matches one pattern is split, archived under a free name and deleted.
#ifndef FVSORT_SOURCES_SOURCE_BATCH_H_
#define FVSORT_SOURCES_SOURCE_BATCH_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Handles every file in the source folder whose name matches pattern, in
/// name order. Returns kSuccess when all were handled or nothing matched, otherwise
/// the code of the first failure, which has been reported.
[[nodiscard]] ResultCode process_source_pattern(RunParameters* parameters,
                                                const char* pattern);

}  // namespace fvsort

#endif  // FVSORT_SOURCES_SOURCE_BATCH_H_
