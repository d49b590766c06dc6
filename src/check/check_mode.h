// src/check: the check mode, fvsort --check: what a run with a parameter file
// would do, shown without creating, changing or deleting anything.
#ifndef FVSORT_CHECK_CHECK_MODE_H_
#define FVSORT_CHECK_CHECK_MODE_H_

#include "report/result_code.h"

namespace fvsort {

/// The check mode. argv[0] is the "--check" word; the words after it name
/// the parameter file as they do for a run. Reads the parameter file with
/// the run's own reader and shows each line and what became of it (pointing
/// out likely mistakes), the settings in force, what a run would find or do
/// with each folder, and, when a run would start, each pattern's source
/// files in the order a run handles them with the names their messages and
/// archive copies would get. Failures are shown with the lines a run would
/// report. Creates, changes and deletes nothing: no folder, no write test,
/// no log, no key wait. Returns the code a run's start-up would end with:
/// kSuccess when a run would start.
[[nodiscard]] ResultCode run_check(int argc, const char* const* argv);

}  // namespace fvsort

#endif  // FVSORT_CHECK_CHECK_MODE_H_
