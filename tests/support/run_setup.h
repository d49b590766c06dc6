// A RunParameters for tests of the splitter and the batch: the eight folders
// under a test folder, as the start-up of a run leaves them.
#ifndef FVSORT_TESTS_SUPPORT_RUN_SETUP_H_
#define FVSORT_TESTS_SUPPORT_RUN_SETUP_H_

#include <string>

#include "parameters/run_parameters.h"

namespace fvsort::test {

/// Sets folder to path with a trailing '/', as the folder checks leave a value.
void set_folder(FolderParameter* folder, const std::string& path);

/// Fills parameters for a run below root: the default folder names (all
/// created), the source pattern "*.*", both templates without element paths
/// (so message files are numbered 1.xml, 2.xml, ...) and the label change on.
void make_run_folders(const std::string& root, RunParameters* parameters);

/// Gives the invoice template the text and splits it; false when it is faulty.
bool set_invoice_template(RunParameters* parameters, const char* text);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_RUN_SETUP_H_
