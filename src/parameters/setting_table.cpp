// The table of the settings and the orders the run takes them in.
#include "parameters/setting_table.h"

namespace fvsort {

// The header's extern declaration gives this const array external linkage; without it the name
// would be local to this file. Split, the text gives two components, at offsets 0 and 44.
const char kDefaultFinvoiceFileName[] =
    "SellerPartyDetails/SellerOrganisationName + InvoiceDetails/InvoiceDate";
// The pieces form one literal, so the " + " ending each of the first two is what keeps the three
// element paths apart.
const char kDefaultFinvoiceReceiverInfoFileName[] =
    "BuyerPartyDetails/BuyerOrganisationName + "
    "InvoiceRecipientDetails/InvoiceRecipientAddress + "
    "InvoiceRecipientDetails/InvoiceRecipientIntermediatorAddress";

namespace {

using P = RunParameters;
// Applies to the value as written in the file, before any normalising. With its terminator it
// takes at most 241 of the 270 bytes in the folder buffer.
constexpr int kFolderMax = kMaxFolderLength;

}  // namespace

// keyword, lengths, field, default, archive inside it, normalised when read,
// holds the log
const Setting kSettings[kSettingCount] = {
    {"SourceFolder", 1, kFolderMax, &P::SourceFolder, "Incoming material", false, false,
     false},
    {"SourceArchiveFolder", 1, kFolderMax, &P::SourceArchiveFolder, "Incoming material",
     true, false, false},
    {"SourceFiles", 1, 260, SettingField(), "*.*", false, false, false},
    {"FinvoiceFolder", 1, kFolderMax, &P::FinvoiceFolder, "Invoices", false, true, true},
    {"FinvoiceArchiveFolder", 1, kFolderMax, &P::FinvoiceArchiveFolder, "Invoices", true,
     false, false},
    {"FinvoiceackFolder", 1, kFolderMax, &P::FinvoiceackFolder, "Feedback", false, true,
     false},
    {"FinvoiceackArchiveFolder", 1, kFolderMax, &P::FinvoiceackArchiveFolder, "Feedback",
     true, false, false},
    {"FinvoiceReceiverInfoFolder", 1, kFolderMax, &P::FinvoiceReceiverInfoFolder,
     "Receiver messages", false, true, false},
    {"FinvoiceReceiverInfoArchiveFolder", 1, kFolderMax,
     &P::FinvoiceReceiverInfoArchiveFolder, "Receiver messages", true, false, false},
    {"FinvoiceFileName", 1, 500, &P::FinvoiceFileName, kDefaultFinvoiceFileName, false,
     false, false},
    {"FinvoiceReceiverInfoFileName", 1, 500, &P::FinvoiceReceiverInfoFileName,
     kDefaultFinvoiceReceiverInfoFileName, false, false, false},
    {"ShowInfo", 2, 3, &P::ShowInfo, nullptr, false, false, false},
    {"Change_ISO-8859-15_to_ISO-8859-1", 2, 3, &P::ChangeEncoding, nullptr, false, false,
     false},
};

// The parameter file's own order of trial: the receiver folders came last.
const int kKeywordTrialOrder[kSettingCount] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 7, 8};

// Index 2, the patterns, is left out because it has no folder field.
const int kFolderOrder[kFolderSettingCount] = {0, 1, 3, 4, 5, 6, 7, 8};

// The kind is not tested here. A setting of another kind would read a union member that was not
// set, so callers switch on the kind first.
FolderParameter& setting_folder(RunParameters* parameters, const Setting& setting) {
  return parameters->*setting.field.folder;
}

NameTemplate& setting_template(RunParameters* parameters, const Setting& setting) {
  return parameters->*setting.field.name_template;
}

Switch& setting_switch(RunParameters* parameters, const Setting& setting) {
  return parameters->*setting.field.switch_value;
}

// A folder is judged by its text, not its length, which stays 0 after reading unless the setting
// is normalised at once. A switch set to NO counts as given; only -1 does not. Since defaults
// leave switches alone, an omitted switch still gives false after them, while folders, templates
// and patterns then give true.
bool setting_given(const RunParameters& parameters, const Setting& setting) {
  switch (setting.field.kind) {
    case SettingKind::Folder:
      return (parameters.*setting.field.folder).value[0] != '\0';
    case SettingKind::Pattern:
      return parameters.SourceFileCount > 0;
    case SettingKind::Template:
      return (parameters.*setting.field.name_template).text[0] != '\0';
    case SettingKind::YesNo:
      return parameters.*setting.field.switch_value != kSwitchNotGiven;
  }
  // Reached only if kind holds none of the four enumerators.
  return false;
}

}  // namespace fvsort
