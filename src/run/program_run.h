// The run sequence of fvsort: the parameter file name, the settings, the
// checks, the folders, the source patterns and the closing steps.
#ifndef FVSORT_RUN_PROGRAM_RUN_H_
#define FVSORT_RUN_PROGRAM_RUN_H_

#include <array>

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Joins argv[1..argc-1] into name (kTextCapacity bytes): double quotes are
/// dropped, and a blank goes before the first character of every argument
/// after the first when that character is kept. A character that would make
/// the name longer than 260 characters reports "Name of parameter file too
/// long." and skips the rest of its argument. An empty result is
/// "Param.txt". Returns 0, or 1 when anything was skipped.
ResultCode join_parameter_file_name(int argc, const char* const* argv, char* name);

/// Rejects, first to last, a pattern that contains a folder part ('/' or
/// '\') or that makes the source folder and pattern together 260 characters
/// or more: reports "Parameter is faulty or missing: " with "SourceFiles"
/// and returns 3. Else 0. SourceFolder's length must be set.
ResultCode check_source_patterns(const RunParameters& parameters);

/// The start-up checks of the settings read from the parameter file: the
/// defaults applied, then the folders, the source patterns and the two
/// templates checked, in that order (the templates split into their element
/// paths). Returns 0, or 3 after reporting the first faulty setting.
ResultCode check_settings(RunParameters* parameters);

/// The eight folders in the order in which they are made sure of, each
/// parent before the folders inside it by default.
std::array<const FolderParameter*, 8> folders_in_order(const RunParameters& parameters);

/// Makes sure that each of the eight folders of checked settings exists and
/// accepts a new file, in their fixed order (see ensure_folder). Returns 0 or
/// the code of the first failure (4 or 5), which has been reported.
ResultCode ensure_folders(const RunParameters& parameters);

/// Runs fvsort with the command line's words (argv[0] is the program's own
/// name) and returns the run's result code, the exit status. A sole
/// "--help" or "--version" prints the usage or the version and returns 0.
ResultCode run_program(int argc, char** argv);

}  // namespace fvsort

#endif  // FVSORT_RUN_PROGRAM_RUN_H_
