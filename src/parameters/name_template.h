// The file-name templates: element paths joined by '+', checked and split
// in place into their components.
#ifndef FVSORT_PARAMETERS_NAME_TEMPLATE_H_
#define FVSORT_PARAMETERS_NAME_TEMPLATE_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Sets component_count to 0 and checks the syntax of the template's text:
/// empty, or element paths (names joined by single '/' or '\') joined by
/// '+' with optional blanks around it, nothing before or after. Returns kSuccess
/// or kParameterFaulty; reports nothing and leaves the text unchanged.
[[nodiscard]] ResultCode check_name_template(NameTemplate* name_template);

/// Splits a checked template in place: a zero byte ends each element path,
/// whose start offsets go to component_starts. Returns kSuccess, or kParameterFaulty when
/// there is no element path, one longer than 100 bytes, or more than 11. Reports nothing;
/// a failed split may leave the text partly cut.
[[nodiscard]] ResultCode split_name_template(NameTemplate* name_template);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_NAME_TEMPLATE_H_
