// src/sources: process_source_pattern, the batch: every source file that
// matches one pattern is split, archived under a free name and deleted.
#ifndef FVSORT_SOURCES_SOURCE_BATCH_H_
#define FVSORT_SOURCES_SOURCE_BATCH_H_

#include <cstdint>

#include "parameters/run_parameters.h"
#include "platform/platform.h"
#include "report/result_code.h"
#include "split/run_plan.h"

namespace fvsort {

/// Handles every file in the source folder whose name matches pattern, in
/// name order. Returns kSuccess when all were handled or nothing matched,
/// otherwise the code of the first failure, which has been reported. Files
/// are split and filed in turn; a filed source leaves the source folder
/// (moved into the archive, or deleted after its copy) with the flush of its
/// batch, at the latest when the pattern ends, so that a later pattern never
/// lists it again. A source stays untouched, after "Handling " and its
/// path, with an indented line that says why and the path on one of its
/// own, when it cannot be removed from its folder ("Source file cannot be
/// removed from its folder; it is not handled.") or another process still
/// writes it ("Source file is still being written; it stays for the next
/// run."); one that ends inside a message stays with "Source file ends
/// inside a message; it stays for the next run." and the path. A source
/// that stays after some of its message files were written (those lines, or
/// any failure) has none of them published: they are discarded and
/// kMsgFilesDiscarded follows. With
/// a plan it is a dry run (see RunPlan): every file is read and its messages
/// and archive copy named, and nothing is written, moved or deleted.
[[nodiscard]] ResultCode process_source_pattern(RunParameters* parameters,
                                                const char* pattern,
                                                const RunPlan* plan = nullptr);

/// From now on, before each listing and each source, the source folder's
/// path must still name the folder that lock holds; when it does not,
/// process_source_pattern() reports "Source folder was moved or replaced
/// during the run; the run stops: " with the folder and returns kOpenFailed.
/// nullptr: no lock is held, nothing is checked.
void watch_source_folder(const FolderLock* lock);

/// Completes what earlier runs of this source folder (the locked folder's
/// file system volume and number) left recorded in the source archive
/// folder: every source of a record that is still there as it was split is
/// reported as "Completing " and its path, its messages whose recorded
/// files are missing are written again under their recorded names (the
/// source is split again for them), it is filed ("Filing " and its recorded
/// archive name; only deleted when its filing stands there: the source
/// itself or a file of its bytes; a source whose name another file has
/// taken since is named again), a separator line
/// follows, and the record is removed once they have left. Sources gone or
/// changed since are left as they are. Returns kSuccess or the code of the
/// first failure (reported).
[[nodiscard]] ResultCode complete_earlier_runs(RunParameters* parameters,
                                               std::uint64_t volume,
                                               std::uint64_t number);

/// Ends the batch of the run, whatever result it has come to: every pending
/// file is flushed and published and every source filed so far leaves. A
/// failure here ends what is left. Returns result when it is not kSuccess,
/// else the code of the flush (kSuccess or reported).
[[nodiscard]] ResultCode finish_sources(ResultCode result);

}  // namespace fvsort

#endif  // FVSORT_SOURCES_SOURCE_BATCH_H_
