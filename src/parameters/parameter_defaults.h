// The defaults of the settings that the parameter file left empty.
#ifndef FVSORT_PARAMETERS_PARAMETER_DEFAULTS_H_
#define FVSORT_PARAMETERS_PARAMETER_DEFAULTS_H_

#include "parameters/run_parameters.h"
#include "parameters/setting_table.h"

namespace fvsort {

/// Gives each empty folder value and template its default text (folders
/// relative to the current folder, archive folders inside their parents,
/// written with the platform's separator) and, when no pattern was read, the
/// one pattern "*.*". LogPath and the two switches are left as they are.
void apply_defaults(RunParameters* parameters);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_PARAMETER_DEFAULTS_H_
