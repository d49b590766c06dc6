// src/run: the run sequence of fvsort, from the command line's words through
// the settings, checks, folders and source patterns to the exit status.
#ifndef FVSORT_RUN_PROGRAM_RUN_H_
#define FVSORT_RUN_PROGRAM_RUN_H_

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Runs fvsort with the command line's words (argv[0] is the program's own
/// name) and returns the run's result code, the exit status. The options
/// come first (read_command_line): --help or --version prints its text and
/// returns kSuccess; a usage error writes the usage to standard error and
/// returns kUsageError; --check runs the check mode (run_check) on the
/// parameter file words. Both touch no file. A run named by --report FILE
/// writes its run report at its end; a report that cannot be written turns
/// a success into kIoFailed (reported).
[[nodiscard]] ResultCode run_program(int argc, char** argv);

}  // namespace fvsort

#endif  // FVSORT_RUN_PROGRAM_RUN_H_
