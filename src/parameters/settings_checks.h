// The checks of the complete settings before a run touches the disk: the
// folder values, the source patterns and the two file-name templates.
#ifndef FVSORT_PARAMETERS_SETTINGS_CHECKS_H_
#define FVSORT_PARAMETERS_SETTINGS_CHECKS_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Rejects, first to last, a pattern that contains a folder part ('/' or
/// '\') or that makes the source folder and pattern together 260 characters
/// or more: reports "Parameter is faulty or missing: " with "SourceFiles"
/// and returns kParameterFaulty. Else kSuccess. SourceFolder's length must be set.
[[nodiscard]] ResultCode check_source_patterns(const RunParameters& parameters);

/// The checks a run makes once the defaults are in place, in its order:
/// check_folders, check_source_patterns, then check_name_template and
/// split_name_template on FinvoiceFileName and on
/// FinvoiceReceiverInfoFileName (a rejected template reports "Parameter is
/// faulty or missing: " with its keyword). Returns kSuccess, or the code of
/// the first failure, which has been reported.
[[nodiscard]] ResultCode check_settings(RunParameters* parameters);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_SETTINGS_CHECKS_H_
