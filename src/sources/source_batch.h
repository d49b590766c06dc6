// src/sources: process_source_pattern, the batch: every source file that
// matches one pattern is split, archived under a free name and deleted.
#ifndef FVSORT_SOURCES_SOURCE_BATCH_H_
#define FVSORT_SOURCES_SOURCE_BATCH_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"
#include "split/run_plan.h"

namespace fvsort {

/// Handles every file in the source folder whose name matches pattern, in
/// name order. Returns kSuccess when all were handled or nothing matched,
/// otherwise the code of the first failure, which has been reported. Files
/// are split and filed in turn; a filed source leaves the source folder
/// (moved into the archive, or deleted after its copy) with the flush of its
/// batch, which may come during a later pattern or in finish_sources(). With
/// a plan it is a dry run (see RunPlan): every file is read and its messages
/// and archive copy named, and nothing is written, moved or deleted.
[[nodiscard]] ResultCode process_source_pattern(RunParameters* parameters,
                                                const char* pattern,
                                                const RunPlan* plan = nullptr);

/// Ends the batch of the run, whatever result it has come to: every pending
/// file is flushed and published and every source filed so far leaves. A
/// failure here ends what is left. Returns result when it is not kSuccess,
/// else the code of the flush (kSuccess or reported).
[[nodiscard]] ResultCode finish_sources(ResultCode result);

}  // namespace fvsort

#endif  // FVSORT_SOURCES_SOURCE_BATCH_H_
