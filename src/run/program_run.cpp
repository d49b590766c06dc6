// The run sequence of fvsort: the parameter file name, the settings and their
// checks, the folders, the source patterns, and the closing steps.
#include "run/program_run.h"

#include <cstring>

#include "names/name_memory.h"
#include "parameters/folder_checks.h"
#include "parameters/name_template.h"
#include "parameters/parameter_defaults.h"
#include "parameters/parameter_file.h"
#include "platform/platform.h"
#include "report/report.h"
#include "sources/source_batch.h"

namespace fvsort {
namespace {

const char* const kUsage[] = {
    "fvsort " FVSORT_VERSION " - sorts Finvoice e-invoicing material.",
    "",
    "Usage: fvsort [parameter file name]",
    "       fvsort --help | --version",
    "",
    "Every source file is split into one file per message (Finvoice invoices,",
    "Finvoiceack feedback messages, FinvoiceReceiverInfo receiver messages),",
    "each filed in the folder of its kind under a name taken from the message;",
    "the source file is then copied into the source archive and deleted.",
    "",
    "The words on the command line, joined by single blanks and without double",
    "quotes, name the parameter file (at most 260 characters); without any it",
    "is Param.txt in the current folder. A missing file means all defaults.",
    "Its lines read: keyword = value. Keywords (letter case is free) and defaults:",
    "  SourceFolder                       Incoming material",
    "  SourceArchiveFolder                Incoming material/Archive",
    "  SourceFiles (up to five lines)     *.*",
    "  FinvoiceFolder                     Invoices (given: Log.txt is kept there)",
    "  FinvoiceArchiveFolder              Invoices/Archive",
    "  FinvoiceackFolder                  Feedback",
    "  FinvoiceackArchiveFolder           Feedback/Archive",
    "  FinvoiceReceiverInfoFolder         Receiver messages",
    "  FinvoiceReceiverInfoArchiveFolder  Receiver messages/Archive",
    "  FinvoiceFileName                   SellerPartyDetails/SellerOrganisationName",
    "                                     + InvoiceDetails/InvoiceDate",
    "  FinvoiceReceiverInfoFileName       BuyerPartyDetails/BuyerOrganisationName",
    "                                     + "
    "InvoiceRecipientDetails/InvoiceRecipientAddress",
    "                                     + InvoiceRecipientDetails/"
    "InvoiceRecipientIntermediatorAddress",
    "  ShowInfo                           YES (NO: no key wait at the end)",
    "  Change_ISO-8859-15_to_ISO-8859-1   YES",
    "",
    "Exit status: 0 success; 1 parameter file name too long; 3 a parameter is",
    "faulty, missing, repeated or too long; 4 a folder cannot be created or a",
    "file holds its name; 5 no file can be created in a folder; 6 a file cannot",
    "be opened; 7 reading, writing, positioning or closing a file failed; 8 a",
    "source file holds a NUL byte; 9 no free file name was found.",
};

// The whole run up to its closing steps; returns its result code.
ResultCode run_phases(RunParameters* parameters, int argc, char** argv) {
  ResultCode result = join_parameter_file_name(argc, argv, parameters->ParameterFileName);
  if (result == kSuccess) result = read_parameter_file(parameters);
  if (result == kSuccess) result = check_settings(parameters);
  if (result == kSuccess) result = ensure_folders(*parameters);
  if (result != kSuccess) return result;

  for (int i = 0; i < parameters->SourceFileCount; ++i) {
    result = process_source_pattern(parameters, parameters->SourceFiles[i]);
    if (result != kSuccess) return result;
  }
  return kSuccess;
}

void show_closing_line() {
  const char* closing = message_text(kMsgClosingLine);
  char line[64];
  to_console_text(closing, line);
  console_write("\n", 1);
  console_write(line, std::strlen(line));
  console_write("\n", 1);
  console_flush();
}

}  // namespace

ResultCode join_parameter_file_name(int argc, const char* const* argv, char* name) {
  ResultCode result = kSuccess;
  int length = 0;
  for (int i = 1; i < argc; ++i) {
    for (const char* next = argv[i]; *next != '\0'; ++next) {
      if (*next == '"') continue;
      const bool blank_first = i > 1 && next == argv[i];
      if (length + (blank_first ? 1 : 0) + 1 > kMaxParameterFileNameLength) {
        report(kMsgParameterFileNameTooLong, nullptr, false, false);
        result = kNameTooLong;
        break;
      }
      if (blank_first) name[length++] = ' ';
      name[length++] = *next;
    }
  }
  name[length] = '\0';
  if (length == 0) std::strcpy(name, "Param.txt");
  return result;
}

ResultCode check_source_patterns(const RunParameters& parameters) {
  for (int i = 0; i < parameters.SourceFileCount; ++i) {
    const char* pattern = parameters.SourceFiles[i];
    // A pattern with a folder part would search outside the source folder.
    if (parameters.SourceFolder.length + std::strlen(pattern) >=
            static_cast<std::size_t>(kMaxParameterFileNameLength) ||
        std::strpbrk(pattern, "/\\") != nullptr) {
      report(kMsgParameterFaulty, "SourceFiles", false, false);
      return kParameterFaulty;
    }
  }
  return kSuccess;
}

ResultCode check_settings(RunParameters* parameters) {
  apply_defaults(parameters);
  ResultCode result = check_folders(parameters);
  if (result == kSuccess) result = check_source_patterns(*parameters);
  if (result != kSuccess) return result;

  struct {
    NameTemplate* name_template;
    const char* keyword;
  } const templates[] = {
      {&parameters->FinvoiceFileName, "FinvoiceFileName"},
      {&parameters->FinvoiceReceiverInfoFileName, "FinvoiceReceiverInfoFileName"},
  };
  for (const auto& entry : templates) {
    result = check_name_template(entry.name_template);
    if (result == kSuccess) result = split_name_template(entry.name_template);
    if (result != kSuccess) {
      report(kMsgParameterFaulty, entry.keyword, false, false);
      return result;
    }
  }
  return kSuccess;
}

std::array<const FolderParameter*, 8> folders_in_order(const RunParameters& parameters) {
  // Each default archive folder lies inside the folder just before it.
  return {&parameters.SourceFolder,
          &parameters.SourceArchiveFolder,
          &parameters.FinvoiceFolder,
          &parameters.FinvoiceArchiveFolder,
          &parameters.FinvoiceackFolder,
          &parameters.FinvoiceackArchiveFolder,
          &parameters.FinvoiceReceiverInfoFolder,
          &parameters.FinvoiceReceiverInfoArchiveFolder};
}

ResultCode ensure_folders(const RunParameters& parameters) {
  for (const FolderParameter* folder : folders_in_order(parameters)) {
    const ResultCode result = ensure_folder(*folder);
    if (result != kSuccess) return result;
  }
  return kSuccess;
}

ResultCode run_program(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    for (const char* line : kUsage) report(line, nullptr, false, false);
    console_flush();
    return kSuccess;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    report("fvsort " FVSORT_VERSION, nullptr, false, false);
    console_flush();
    return kSuccess;
  }
  RunParameters parameters;
  attach_log(parameters.LogPath);
  reset_name_memory();  // names found taken belong to this run only
  const ResultCode result = run_phases(&parameters, argc, argv);
  finish_log();
  show_closing_line();
  if (parameters.ShowInfo != kSwitchNo) wait_for_key();
  return result;
}

}  // namespace fvsort
