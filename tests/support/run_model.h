// A plain model of a whole run, written from the rules of the run, the
// batch, the naming and the filing: what console, log, exit status and files
// a run must give for a working folder, to compare the real run with.
#ifndef FVSORT_TESTS_SUPPORT_RUN_MODEL_H_
#define FVSORT_TESTS_SUPPORT_RUN_MODEL_H_

#include <map>
#include <string>
#include <vector>

namespace fvsort::test {

/// The entries of a working folder by relative path ('/' between folders):
/// a file with its bytes, a folder with a trailing '/' and no bytes.
using ModelTree = std::map<std::string, std::string>;

/// The settings the model's parameter file gives; every other setting has
/// its default, and the label change is off.
struct ModelSettings {
  std::vector<std::string> patterns;        // SourceFiles, first to last (1 to 5)
  std::string invoice_folder = "Invoices";  // FinvoiceFolder (the log's folder)
};

/// What a run leaves.
struct ModelRun {
  std::string console;  // every byte of standard output, closing line included
  int exit_status = 0;
  ModelTree tree;
};

/// The parameter file "Param.txt" for settings (ShowInfo NO, the invoice
/// archive inside the invoice folder, the templates
/// "SellerOrganisationName + InvoiceDate" and "BuyerOrganisationName").
std::string model_parameter_file(const ModelSettings& settings);

/// The run in a working folder that holds tree (with Param.txt from
/// model_parameter_file), as the rules give it: folders made, each pattern's
/// sources handled once, in name order, each filed with all its messages or
/// left with none of them, the log and the exit status. scratch is a path
/// where the model may write a file of its own.
ModelRun model_run(const ModelSettings& settings, const ModelTree& tree,
                   const std::string& scratch);

/// True when name matches the pattern by the file search's rules: ASCII
/// letters without regard to case, '*' any run of bytes, '?' one byte, and
/// a final ".*" that also matches a name without a '.'.
bool model_pattern_matches(const std::string& pattern, const std::string& name);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_RUN_MODEL_H_
