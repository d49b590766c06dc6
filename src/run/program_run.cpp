// The run sequence of fvsort: the parameter file name, the settings and their
// checks, the folders, the source patterns, and the closing steps.
#include "run/program_run.h"

#include <cstring>

#include "check/check_mode.h"
#include "names/name_memory.h"
#include "output/publication.h"
#include "parameters/folder_checks.h"
#include "parameters/name_template.h"
#include "parameters/parameter_defaults.h"
#include "parameters/parameter_file.h"
#include "parameters/settings_checks.h"
#include "platform/platform.h"
#include "report/report.h"
#include "sources/source_batch.h"

namespace fvsort {
namespace {

const char* const kUsage[] = {
    "fvsort " FVSORT_VERSION " - sorts Finvoice e-invoicing material.",
    "",
    "Usage: fvsort [parameter file name]",
    "       fvsort --check [parameter file name]",
    "       fvsort --help | -h | --version | -V",
    "",
    "--check reads the parameter file as a run would and shows what a run",
    "would do: each line and what became of it, the settings and folders, the",
    "source files and the names their messages would get. It creates, changes",
    "and deletes nothing. Run it after every change of the parameter file.",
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

const char kWaitingLine[] =
    "Another run is handling this source folder; waiting for it to end.";

// Takes the lock of the source folder, waiting for another run that holds
// it. Until then the log is held back: the other run's log stays whole, and
// this run's lines replace it only once this run has the folder.
// The batch then watches that the folder's path keeps naming the locked
// folder.
void lock_source_folder(const RunParameters& parameters, FolderLock* lock) {
  LockResult locked = lock_folder(parameters.SourceFolder.value, false, lock);
  if (locked == LockResult::Busy) {
    report_line(kWaitingLine);
    console_flush();
    locked = lock_folder(parameters.SourceFolder.value, true, lock);
  }
  // Where the file system has no such locks, the run goes on without one.
  watch_source_folder(locked == LockResult::Locked ? lock : nullptr);
  set_held_file_owner(lock->volume, lock->number);
  release_log();
}

// Whether the command line is exactly one word, spelt long or short.
bool sole_word_is(int argc, char** argv, const char* long_form, const char* short_form) {
  return argc == 2 &&
         (std::strcmp(argv[1], long_form) == 0 || std::strcmp(argv[1], short_form) == 0);
}

// The whole run up to its closing steps; returns its result code.
[[nodiscard]] ResultCode run_phases(RunParameters* parameters, int argc, char** argv,
                                    FolderLock* lock) {
  ResultCode result = join_parameter_file_name(argc, argv, parameters->ParameterFileName);
  if (result == kSuccess) result = read_parameter_file(parameters);
  if (result != kSuccess) return result;
  apply_defaults(parameters);
  result = check_settings(parameters);
  if (result != kSuccess) return result;

  NamedFolder folders[kFolderCount];
  list_folders(parameters, folders);
  for (const NamedFolder& folder : folders) {
    result = ensure_folder(*folder.folder);
    if (result != kSuccess) return result;
  }

  lock_source_folder(*parameters, lock);
  result = complete_earlier_runs(parameters, lock->volume, lock->number);
  for (int i = 0; i < parameters->SourceFileCount && result == kSuccess; ++i) {
    result = process_source_pattern(parameters, parameters->SourceFiles[i]);
  }
  return finish_sources(result);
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

ResultCode run_program(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
    return run_check(argc - 1, argv + 1);
  }
  if (sole_word_is(argc, argv, "--help", "-h")) {
    for (const char* line : kUsage) report_line(line);
    console_flush();
    return kSuccess;
  }
  if (sole_word_is(argc, argv, "--version", "-V")) {
    report_line("fvsort " FVSORT_VERSION);
    console_flush();
    return kSuccess;
  }
  RunParameters parameters;
  attach_log(parameters.LogPath);
  hold_log();
  reset_name_memory();  // names found taken belong to this run only
  start_platform_run();
  start_publication(raise_open_file_limit());
  FolderLock lock;
  const ResultCode result = run_phases(&parameters, argc, argv, &lock);
  finish_log();
  watch_source_folder(nullptr);
  unlock_folder(&lock);  // the next run may replace the log now
  show_closing_line();
  if (parameters.ShowInfo != kSwitchNo) wait_for_key();
  return result;
}

}  // namespace fvsort
