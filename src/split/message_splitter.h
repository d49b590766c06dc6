// src/split: split_source_file, cutting a source file into its messages, each
// written to a file of its own in the folder of its kind.
#ifndef FVSORT_SPLIT_MESSAGE_SPLITTER_H_
#define FVSORT_SPLIT_MESSAGE_SPLITTER_H_

#include <cstdint>

#include "parameters/run_parameters.h"
#include "report/result_code.h"
#include "split/run_plan.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// How the split of a source ended.
struct SplitOutcome {
  bool ends_inside_message = false;  // the file ends inside a message after its last one
};

/// Writes every message of the source (size bytes as listed; 0 or less holds
/// none) to its output folder, each as a complete pending file that the
/// publication names once it is durable (flushed here whenever the batch is
/// due, before the next file is begun). *count is set to 0 first and grows by one for
/// every message file completely written. Returns kSuccess when the file has been worked
/// through, else the code of the first failure (reported). With a plan
/// nothing is written: each message is named and handed to plan->message,
/// and *count counts them. With outcome, outcome->ends_inside_message tells
/// whether a source that held at least one message and was worked through
/// ends inside one more (find_unfinished_end); it is false after a failure
/// and for a source without messages.
[[nodiscard]] ResultCode split_source_file(RunParameters* parameters,
                                           SourceStream* stream, std::int32_t size,
                                           int* count, const RunPlan* plan = nullptr,
                                           SplitOutcome* outcome = nullptr);

}  // namespace fvsort

#endif  // FVSORT_SPLIT_MESSAGE_SPLITTER_H_
