// What the run and the check say about a parameter file beyond the reader's
// own failures: a file that cannot be read, and lines that it ignores.
#ifndef FVSORT_CHECK_PARAMETER_WARNINGS_H_
#define FVSORT_CHECK_PARAMETER_WARNINGS_H_

#include <string>

#include "parameters/parameter_file.h"
#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// True when the words argv[1..argc-1] name a parameter file: one of them
/// keeps a character once double quotes are dropped. Otherwise the file is
/// Param.txt by default.
bool parameter_file_named(int argc, const char* const* argv);

/// Why the reader ignored a piece that is neither empty nor a comment and
/// that no keyword took, as the check shows it.
std::string ignored_line_reason(const ParameterPiece& piece);

/// Why the reader ignored a piece that no keyword took although it looks
/// like a setting: a byte-order mark or UTF-16 at the start of the file, the
/// rest of an overlong line, a keyword without "=", a word before "=" that is
/// no keyword (naming the keyword it likely means). "" for a piece that does
/// not look like one: an empty line, a comment ("#" first) or text without a
/// keyword and "=".
std::string ignored_setting_reason(const ParameterPiece& piece);

/// Reads the parameter file parameters->ParameterFileName as a run does, the
/// observer (never nullptr) watching. A file that is missing, unreadable or
/// not a regular file (a folder, a named pipe, a device) is not read: the
/// observer's file_opened(false) is told, the platform's text for it is
/// last_error_text(), and *found becomes false. When the file was named
/// (named) that is a failure: "Parameter file cannot be opened: " and the
/// name are reported and kParameterFaulty returned; otherwise kSuccess (every
/// default applies). Else the reader's result (kSuccess or kParameterFaulty,
/// reported).
[[nodiscard]] ResultCode read_given_parameter_file(RunParameters* parameters, bool named,
                                                   const ParameterFileObserver& observer,
                                                   bool* found);

}  // namespace fvsort

#endif  // FVSORT_CHECK_PARAMETER_WARNINGS_H_
