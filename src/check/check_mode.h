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
/// no log, no key wait. report_path, when not nullptr, is the run report a
/// run would write (shown only). Returns kSuccess only when nothing was
/// found; the code a run would end with when it would fail (at start-up or
/// at a source, kNulByte for a NUL byte); kCheckFoundMistakes when a run
/// would succeed but the parameter file is missing (without being named),
/// or lines are ignored although they look like settings, or values are
/// marked as likely mistakes.
[[nodiscard]] ResultCode run_check(int argc, const char* const* argv,
                                   const char* report_path = nullptr);

}  // namespace fvsort

#endif  // FVSORT_CHECK_CHECK_MODE_H_
