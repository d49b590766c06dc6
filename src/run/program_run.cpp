// The run sequence of fvsort: the parameter file name, the settings and their
// checks, the folders, the source patterns, and the closing steps.
#include "run/program_run.h"

#include <cstring>
#include <string>

#include "check/check_mode.h"
#include "check/parameter_warnings.h"
#include "names/name_memory.h"
#include "output/publication.h"
#include "parameters/folder_checks.h"
#include "parameters/name_template.h"
#include "parameters/parameter_defaults.h"
#include "parameters/parameter_file.h"
#include "parameters/settings_checks.h"
#include "platform/platform.h"
#include "report/report.h"
#include "report/run_record.h"
#include "run/command_line.h"
#include "run/run_report.h"
#include "sources/source_batch.h"

namespace fvsort {
namespace {

// Tells standard error what a run ignores in its parameter file although
// it looks like a setting; the console and the log stay as they are.
struct RunWatch {
  const char* file_name;
  bool named;
};

void warn(const std::string& text) {
  const std::string line = "fvsort: warning: " + text + "\n";
  error_write(line.data(), line.size());
}

void run_file_opened(void* context, bool opened) {
  const RunWatch* watch = static_cast<const RunWatch*>(context);
  if (opened || watch->named) return;  // a named file's failure is reported
  warn(std::string("parameter file ") + watch->file_name + " cannot be opened (" +
       last_error_text() + "): every setting takes its default");
}

void run_piece_read(void*, const ParameterPiece&) {}

void run_piece_handled(void* context, const ParameterPiece& piece) {
  if (piece.keyword >= 0 || piece.result != kSuccess) return;
  const std::string reason = ignored_setting_reason(piece);
  if (reason.empty()) return;
  const RunWatch* watch = static_cast<const RunWatch*>(context);
  warn(std::string(watch->file_name) + " line " + std::to_string(piece.line_number) +
       (piece.continued ? " (continued)" : "") + ": " + reason);
}

// Takes the lock of the source folder, waiting for another run that holds
// it. Until then the log is held back: the other run's log stays whole, and
// this run's lines replace it only once this run has the folder.
// The batch then watches that the folder's path keeps naming the locked
// folder.
void lock_source_folder(const RunParameters& parameters, FolderLock* lock) {
  LockResult locked = lock_folder(parameters.SourceFolder.value, false, lock);
  if (locked == LockResult::Busy) {
    report_line(kMsgWaitingForOtherRun);
    console_flush();
    locked = lock_folder(parameters.SourceFolder.value, true, lock);
  }
  // Where the file system has no such locks, the run goes on without one.
  watch_source_folder(locked == LockResult::Locked ? lock : nullptr);
  set_held_file_owner(lock->volume, lock->number);
  release_log();
}

// The whole run up to its closing steps; returns its result code. words
// are the parameter file words behind words[0]; *found tells whether the
// parameter file was read.
[[nodiscard]] ResultCode run_phases(RunParameters* parameters, int word_count,
                                    const char* const* words, FolderLock* lock,
                                    bool* found) {
  ResultCode result =
      join_parameter_file_name(word_count, words, parameters->ParameterFileName);
  if (result != kSuccess) return result;
  RunWatch watch = {parameters->ParameterFileName,
                    parameter_file_named(word_count, words)};
  const ParameterFileObserver observer = {&watch, run_file_opened, run_piece_read,
                                          run_piece_handled};
  result = read_given_parameter_file(parameters, watch.named, observer, found);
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
  const CommandLine line = read_command_line(argc, argv, folder_separator() == '\\');
  // The parameter file words, behind a word that stands for the program.
  const int word_count = argc - line.file_word + 1;
  const char* const* words = argv + line.file_word - 1;
  switch (line.command) {
    case Command::Help:
      show_help();
      return kSuccess;
    case Command::Version:
      report_line("fvsort " FVSORT_VERSION);
      console_flush();
      return kSuccess;
    case Command::UsageError:
      show_usage_error(line);
      return kUsageError;
    case Command::Check:
      return run_check(word_count, words, line.report_path);
    case Command::Run:
      break;
  }
  RunFacts facts;
  if (line.report_path != nullptr) {
    start_run_record();
    facts.start_time = utc_time_now();
    facts.working_folder = current_folder();
  }
  RunParameters parameters;
  attach_log(parameters.LogPath);
  hold_log();
  reset_name_memory();  // names found taken belong to this run only
  start_platform_run();
  start_publication(raise_open_file_limit());
  FolderLock lock;
  ResultCode result =
      run_phases(&parameters, word_count, words, &lock, &facts.parameter_file_found);
  if (line.report_path != nullptr) {
    facts.parameter_file = parameters.ParameterFileName;
    facts.exit_status = result;
    const ResultCode written = write_run_report(line.report_path, facts);
    if (result == kSuccess) result = written;
  }
  finish_log();
  watch_source_folder(nullptr);
  unlock_folder(&lock);  // the next run may replace the log now
  show_closing_line();
  if (parameters.ShowInfo != kSwitchNo) wait_for_key();
  return result;
}

}  // namespace fvsort
