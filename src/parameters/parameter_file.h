// The parameter file reader: the thirteen keywords, their value lengths,
// repetitions and switches, and the two text helpers it is built on.
#ifndef FVSORT_PARAMETERS_PARAMETER_FILE_H_
#define FVSORT_PARAMETERS_PARAMETER_FILE_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// The number of leading characters of text that are space, tab, line feed
/// or carriage return.
int skip_blanks(const char* text);

/// The number of leading characters in which a and b agree, the letters a-z
/// matching A-Z; every other byte must be identical. Stops at the end of the
/// shorter text.
int match_prefix_nocase(const char* a, const char* b);

/// Tries one keyword on a line text (leading and trailing blanks removed).
/// When the line does not begin with the keyword (any letter case), blanks
/// and '=', *keyword_line is false and kSuccess is returned. Otherwise
/// *keyword_line is true, and the value (after the '=' and its blanks, to the
/// end of the line) must have min_length to max_length characters, else
/// "Parameter is faulty or missing: " and the keyword are reported and
/// kParameterFaulty returned; then, when already_given, "Too many parameters: "
/// and the keyword are reported and kParameterFaulty returned. Else the value
/// is copied into destination (at least max_length + 1 bytes) and kSuccess
/// returned.
[[nodiscard]] ResultCode match_parameter(const char* line, const char* keyword,
                                         char* destination, bool already_given,
                                         int min_length, int max_length,
                                         bool* keyword_line);

/// Reads the file named parameters->ParameterFileName and stores each value
/// in its field; the three output folders are normalised at once, and an
/// accepted FinvoiceFolder sets LogPath (folder + "Log.txt"), so that every
/// later message also reaches the log once LogPath is the attached log path.
/// Lines that are no keyword line are ignored. Returns kSuccess at the end of the
/// file, or when it cannot be opened (nothing reported), or kParameterFaulty after the
/// first faulty line, which has been reported.
[[nodiscard]] ResultCode read_parameter_file(RunParameters* parameters);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_PARAMETER_FILE_H_
