// The run sequence of fvsort: the parameter file name, the settings, the
// checks, the folders, the source patterns and the closing steps.
#ifndef FVSORT_RUN_PROGRAM_RUN_H_
#define FVSORT_RUN_PROGRAM_RUN_H_

#include "report/result_code.h"

namespace fvsort {

/// Runs fvsort with the command line's words (argv[0] is the program's own
/// name) and returns the run's result code, the exit status.
ResultCode run_program(int argc, char** argv);

}  // namespace fvsort

#endif  // FVSORT_RUN_PROGRAM_RUN_H_
