// The defaults of the settings: the eight folders, the one pattern and the
// two templates.
#include "parameters/parameter_defaults.h"

#include <cstdio>

#include "platform/platform.h"

namespace fvsort {

const char kDefaultFinvoiceFileName[] =
    "SellerPartyDetails/SellerOrganisationName + InvoiceDetails/InvoiceDate";
const char kDefaultFinvoiceReceiverInfoFileName[] =
    "BuyerPartyDetails/BuyerOrganisationName + "
    "InvoiceRecipientDetails/InvoiceRecipientAddress + "
    "InvoiceRecipientDetails/InvoiceRecipientIntermediatorAddress";

namespace {

// A default folder: its name, and with archive set the archive inside it.
void default_folder(FolderParameter* folder, const char* name, bool archive) {
  if (folder->value[0] != '\0') return;
  if (archive) {
    std::snprintf(folder->value, sizeof folder->value, "%s%cArchive", name,
                  folder_separator());
  } else {
    std::snprintf(folder->value, sizeof folder->value, "%s", name);
  }
}

void default_template(NameTemplate* name_template, const char* text) {
  if (name_template->text[0] != '\0') return;
  std::snprintf(name_template->text, sizeof name_template->text, "%s", text);
}

}  // namespace

void apply_defaults(RunParameters* parameters) {
  default_folder(&parameters->SourceFolder, "Incoming material", false);
  default_folder(&parameters->SourceArchiveFolder, "Incoming material", true);
  if (parameters->SourceFileCount == 0) {
    std::snprintf(parameters->SourceFiles[0], sizeof parameters->SourceFiles[0], "*.*");
    parameters->SourceFileCount = 1;
  }
  default_folder(&parameters->FinvoiceFolder, "Invoices", false);
  default_folder(&parameters->FinvoiceArchiveFolder, "Invoices", true);
  default_template(&parameters->FinvoiceFileName, kDefaultFinvoiceFileName);
  default_folder(&parameters->FinvoiceackFolder, "Feedback", false);
  default_folder(&parameters->FinvoiceackArchiveFolder, "Feedback", true);
  default_folder(&parameters->FinvoiceReceiverInfoFolder, "Receiver messages", false);
  default_folder(&parameters->FinvoiceReceiverInfoArchiveFolder, "Receiver messages",
                 true);
  default_template(&parameters->FinvoiceReceiverInfoFileName,
                   kDefaultFinvoiceReceiverInfoFileName);
}

}  // namespace fvsort
