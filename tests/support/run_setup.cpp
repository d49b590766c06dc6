// Test folders and settings for the splitter and the batch.
#include "support/run_setup.h"

#include <cstring>
#include <filesystem>

#include "parameters/name_template.h"

namespace fvsort::test {

// Builds the RunParameters that a splitter or batch test starts from and creates the folders they
// name. make_run_folders resets the whole struct before filling it, so set_invoice_template has to
// come after it, or its template is lost. set_folder stores value and length together, the length
// counting the added '/': "/t/Invoices" is stored with length 12. A folder that cannot be created
// is not reported here.
void set_folder(FolderParameter* folder, const std::string& path) {
  const std::string value = path + "/";
  std::memset(folder->value, 0, sizeof folder->value);
  std::memcpy(folder->value, value.data(), value.size());
  folder->length = static_cast<int>(value.size());
  std::error_code ignored;
  std::filesystem::create_directories(path, ignored);
}

void make_run_folders(const std::string& root, RunParameters* parameters) {
  *parameters = RunParameters();
  set_folder(&parameters->SourceFolder, root + "/Incoming material");
  set_folder(&parameters->SourceArchiveFolder, root + "/Incoming material/Archive");
  set_folder(&parameters->FinvoiceFolder, root + "/Invoices");
  set_folder(&parameters->FinvoiceArchiveFolder, root + "/Invoices/Archive");
  set_folder(&parameters->FinvoiceackFolder, root + "/Feedback");
  set_folder(&parameters->FinvoiceackArchiveFolder, root + "/Feedback/Archive");
  set_folder(&parameters->FinvoiceReceiverInfoFolder, root + "/Receiver messages");
  set_folder(&parameters->FinvoiceReceiverInfoArchiveFolder,
             root + "/Receiver messages/Archive");
  std::strcpy(parameters->SourceFiles[0], "*.*");
  parameters->SourceFileCount = 1;
  parameters->FinvoiceFileName.component_count = 0;
  parameters->FinvoiceReceiverInfoFileName.component_count = 0;
  parameters->ChangeEncoding = kSwitchNotGiven;
  parameters->ShowInfo = kSwitchNo;
}

bool set_invoice_template(RunParameters* parameters, const char* text) {
  NameTemplate* name_template = &parameters->FinvoiceFileName;
  std::memset(name_template->text, 0, sizeof name_template->text);
  // At most size - 1 characters are copied over zeroed memory, so a longer text is cut but still
  // ends with a zero.
  std::strncpy(name_template->text, text, sizeof name_template->text - 1);
  // The split runs only on a text that the check has accepted.
  return check_name_template(name_template) == kSuccess &&
         split_name_template(name_template) == kSuccess;
}

}  // namespace fvsort::test
