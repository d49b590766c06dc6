// The plan of a dry run: what the batch and the splitter would do with each
// source file, handed to the caller instead of being done.
#ifndef FVSORT_SPLIT_RUN_PLAN_H_
#define FVSORT_SPLIT_RUN_PLAN_H_

#include "names/message_kind.h"

namespace fvsort {

/// Given to the batch and the splitter, it makes them find, name and number
/// exactly as a run does while they write, publish, move and delete nothing
/// and report none of a run's progress lines (failures are still reported as
/// a run reports them). Every name handed out counts as taken from then on
/// (plan_name()), so later names are numbered as a run would number them.
/// Each function receives context first; none may be nullptr.
struct RunPlan {
  void* context;
  /// A source file's turn has come; path is its full path.
  void (*source_file)(void* context, const char* path);
  /// A message of the current source would be written to path.
  void (*message)(void* context, MessageKind kind, const char* path);
  /// The current source would be filed as archive_path and leave the source
  /// folder.
  void (*filed)(void* context, const char* archive_path);
  /// The current source holds no message: it would get the no-messages notice
  /// and stay where it is.
  void (*no_messages)(void* context);
};

}  // namespace fvsort

#endif  // FVSORT_SPLIT_RUN_PLAN_H_
