// src/run: the run sequence of fvsort, from the command line's words through
// the settings, checks, folders and source patterns to the exit status.
#ifndef FVSORT_RUN_PROGRAM_RUN_H_
#define FVSORT_RUN_PROGRAM_RUN_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Joins argv[1..argc-1] into name (kTextCapacity bytes): double quotes are
/// dropped, and a blank goes before the first character of every argument
/// after the first when that character is kept. A character that would make
/// the name longer than 260 characters reports "Name of parameter file too
/// long." and skips the rest of its argument. An empty result is
/// "Param.txt". Returns kSuccess, or kNameTooLong when anything was
/// skipped.
[[nodiscard]] ResultCode join_parameter_file_name(int argc, const char* const* argv,
                                                  char* name);

/// Rejects, first to last, a pattern that contains a folder part ('/' or
/// '\') or that makes the source folder and pattern together 260 characters
/// or more: reports "Parameter is faulty or missing: " with "SourceFiles"
/// and returns kParameterFaulty. Else kSuccess. SourceFolder's length must be set.
[[nodiscard]] ResultCode check_source_patterns(const RunParameters& parameters);

/// Runs fvsort with the command line's words (argv[0] is the program's own
/// name) and returns the run's result code, the exit status. A sole
/// "--help" or "-h" prints the usage, a sole "--version" or "-V" the
/// version; both return kSuccess and touch no file.
[[nodiscard]] ResultCode run_program(int argc, char** argv);

}  // namespace fvsort

#endif  // FVSORT_RUN_PROGRAM_RUN_H_
