// src/run: the run sequence of fvsort, from the command line's words through
// the settings, checks, folders and source patterns to the exit status.
#ifndef FVSORT_RUN_PROGRAM_RUN_H_
#define FVSORT_RUN_PROGRAM_RUN_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Runs fvsort with the command line's words (argv[0] is the program's own
/// name) and returns the run's result code, the exit status. A sole
/// "--help" or "-h" prints the usage, a sole "--version" or "-V" the
/// version; both return kSuccess and touch no file. A first word "--check"
/// runs the check mode (run_check) on the words after it.
[[nodiscard]] ResultCode run_program(int argc, char** argv);

}  // namespace fvsort

#endif  // FVSORT_RUN_PROGRAM_RUN_H_
