// The check mode: the run's own reader, checks, folder planning and a dry run
// of the batch, each result shown on the console as the operator needs it.
#include "check/check_mode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "check/parameter_warnings.h"
#include "names/name_memory.h"
#include "names/unique_names.h"
#include "parameters/folder_checks.h"
#include "parameters/parameter_defaults.h"
#include "parameters/parameter_file.h"
#include "parameters/run_parameters.h"
#include "parameters/setting_table.h"
#include "parameters/settings_checks.h"
#include "platform/platform.h"
#include "report/report.h"
#include "sources/source_batch.h"
#include "split/run_plan.h"
#include "text/ascii_case.h"

namespace fvsort {
namespace {

void say(const std::string& line) { report_line(line.c_str()); }

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

std::string status_text(ResultCode result) { return std::to_string(result); }

// A blank-looking ending that the reader keeps: it stays part of the value.
const char* kept_blank_ending(const std::string& value) {
  struct Ending {
    const char* bytes;
    const char* name;
  };
  static const Ending kEndings[] = {
      {"\xC2\xA0", "a no-break space in UTF-8 (bytes C2 A0)"},
      {"\xE3\x80\x80", "an ideographic space in UTF-8 (bytes E3 80 80)"},
      {"\xA0", "a no-break space (byte A0)"},
      {"\f", "a form feed"},
      {"\v", "a vertical tab"},
  };
  for (const Ending& ending : kEndings) {
    const std::size_t length = std::strlen(ending.bytes);
    if (value.size() >= length &&
        value.compare(value.size() - length, length, ending.bytes) == 0) {
      return ending.name;
    }
  }
  return nullptr;
}

// The notes on an accepted value that likely does not say what was meant;
// returns how many were shown.
int show_value_notes(const Setting& setting, const std::string& value) {
  int notes = 0;
  const std::size_t hash = value.find('#');
  const bool folder = setting.field.kind == SettingKind::Folder;
  if (hash != std::string::npos) {
    const bool blanks_before =
        hash > 0 && (value[hash - 1] == ' ' || value[hash - 1] == '\t');
    std::string note = "    mistake? \"#\" does not begin a comment here: ";
    note += blanks_before ? "the blanks before it, it and" : "it and";
    note += " what follows are part of the value";
    if (folder) note += " and of the folder's name";
    say(note + "; a comment needs a line of its own");
    ++notes;
  }
  if (const char* ending = kept_blank_ending(value)) {
    say(std::string("    mistake? the value ends with ") + ending +
        ", which is no blank to the reader and stays part of the value" +
        (folder ? " and of the folder's name" : ""));
    ++notes;
  }
  if (!value.empty() && (value.front() == '"' || value.back() == '"')) {
    say("    mistake? double quotes are part of the value; write it without them");
    ++notes;
  }
  return notes;
}

// Shows each piece of the parameter file as the reader handles it; empty
// lines and comments are only counted.
struct FileWatch {
  const char* file_name;
  bool named;  // named on the command line: a run needs it
  int quiet_lines = 0;
  int attention = 0;  // lines a run ignores although they look like settings,
                      // and values marked as likely mistakes
};

// An empty line or a comment: no keyword can take it, as keywords begin with
// a letter.
bool is_quiet(const ParameterPiece& piece) {
  return !piece.continued && (piece.text[0] == '\0' || piece.text[0] == '#');
}

void watch_opened(void* context, bool opened) {
  const FileWatch* watch = static_cast<const FileWatch*>(context);
  if (opened) {
    say(std::string("Parameter file ") + quoted(watch->file_name) + ", line by line:");
  } else if (watch->named) {
    say(std::string("Parameter file ") + quoted(watch->file_name) +
        " cannot be opened (" + last_error_text() + "), and a run stops with this line:");
  } else {
    say(std::string("Parameter file ") + quoted(watch->file_name) +
        " cannot be opened (" + last_error_text() +
        "): a run takes every setting from its default.");
  }
}

void watch_piece_read(void* context, const ParameterPiece& piece) {
  if (is_quiet(piece)) {
    ++static_cast<FileWatch*>(context)->quiet_lines;
    return;
  }
  std::string line = "  line " + std::to_string(piece.line_number);
  if (piece.continued) line += " (continued)";
  say(line + ": " + piece.text);
}

void watch_piece_handled(void* context, const ParameterPiece& piece) {
  FileWatch* watch = static_cast<FileWatch*>(context);
  if (is_quiet(piece)) return;
  if (piece.result != kSuccess) {
    say("    a run stops reading here and ends with exit status " +
        status_text(piece.result));
    return;
  }
  if (piece.keyword < 0) {
    if (!ignored_setting_reason(piece).empty()) ++watch->attention;
    say("    " + ignored_line_reason(piece));
    return;
  }
  const Setting& setting = trial_setting(piece.keyword);
  const char* keyword = setting.keyword;
  const std::string value = keyword_line_value(piece.text, keyword);
  say(std::string("    sets ") + keyword + " to " + quoted(value.c_str()));
  watch->attention += show_value_notes(setting, value);
}

// The folder value without its trailing separator (without the file name
// that the batch may have written behind a checked value).
std::string folder_shown(const FolderParameter& folder) {
  std::string path(folder.value);
  if (folder.length > 0) path.resize(static_cast<std::size_t>(folder.length));
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

std::string switch_text(Switch value) {
  return value == kSwitchNotGiven ? std::string("YES   (not given: acts as YES)")
         : value == kSwitchNo     ? std::string("NO")
                                  : std::string("YES");
}

// One setting that is not a folder as a run would use it: each pattern, the
// template, or the switch (the key wait said for ShowInfo).
void show_setting(RunParameters* parameters, const Setting& setting, bool is_default) {
  const std::string shown = std::string("  ") + setting.keyword + " = ";
  const char* mark = is_default ? "   (default)" : "";
  switch (setting.field.kind) {
    case SettingKind::Folder:
      say(shown + folder_shown(setting_folder(parameters, setting)) + mark);
      return;
    case SettingKind::Pattern:
      for (int i = 0; i < parameters->SourceFileCount; ++i) {
        say(shown + parameters->SourceFiles[i] + mark);
      }
      return;
    case SettingKind::Template:
      say(shown + setting_template(parameters, setting).text + mark);
      return;
    case SettingKind::YesNo: {
      const Switch& value = setting_switch(parameters, setting);
      const bool waits = &value == &parameters->ShowInfo && value != kSwitchNo;
      say(shown + switch_text(value) +
          (waits ? "; a run waits for a key at its end" : ""));
      return;
    }
  }
}

// The settings in force once the defaults are in place, the folders in the
// order a run ensures them; given tells which came from the parameter file.
void show_settings(RunParameters* parameters, const RunParameters& given) {
  say("Settings a run would use:");
  for (const int index : kFolderOrder) {
    show_setting(parameters, kSettings[index], !setting_given(given, kSettings[index]));
  }
  for (const Setting& setting : kSettings) {
    if (setting.field.kind == SettingKind::Folder) continue;
    // A switch is never shown as a default: it has none.
    const bool is_default =
        setting.field.kind != SettingKind::YesNo && !setting_given(given, setting);
    show_setting(parameters, setting, is_default);
  }
  if (parameters->LogPath[0] == '\0') {
    say("  Log: none, as the parameter file gives no FinvoiceFolder");
  } else {
    say(std::string("  Log: ") + parameters->LogPath + ", holding the latest run only");
  }
}

// True when the parent of path is one of the folders a run creates first.
bool parent_created_earlier(const std::string& path,
                            const std::vector<std::string>& created) {
  const std::size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos || separator == 0) return false;
  const std::string parent = path.substr(0, separator);
  for (const std::string& folder : created) {
    if (folder == parent) return true;
  }
  return false;
}

// Shows what a run would find or do with each folder and returns what its
// folder step would end with; the first failure gets the lines a run would
// report.
ResultCode show_folders(RunParameters* parameters) {
  say("Folders, in the order a run makes sure of them:");
  NamedFolder folders[kFolderCount];
  list_folders(parameters, folders);
  std::vector<std::string> created;
  bool parent_planned[kFolderCount] = {};
  int first_failure = -1;
  for (int i = 0; i < kFolderCount; ++i) {
    const std::string path = folder_shown(*folders[i].folder);
    parent_planned[i] = parent_created_earlier(path, created);
    FolderState state = FolderState::Exists;
    const ResultCode result =
        plan_folder(*folders[i].folder, parent_planned[i], false, &state);
    std::string line = std::string("  ") + folders[i].keyword + ": " + path + ": ";
    if (state == FolderState::WillBeCreated) {
      created.push_back(path);
      line += "will be created";
    } else if (state == FolderState::Exists) {
      line += "exists";
    } else {
      line += "cannot be created";
    }
    if (result == kFolderFailed) {
      line += query_path(path.c_str()) == PathKind::Other
                  ? " (a file holds its name)"
                  : std::string(" (") + last_error_text() + ")";
    } else if (result != kSuccess) {
      line +=
          std::string(", but no file can be created in it (") + last_error_text() + ")";
    }
    say(line);
    if (result != kSuccess && first_failure < 0) first_failure = i;
  }
  if (first_failure < 0) return kSuccess;
  say(std::string("A run stops at ") + folders[first_failure].keyword +
      " with these lines:");
  FolderState state = FolderState::Exists;
  return plan_folder(*folders[first_failure].folder, parent_planned[first_failure], true,
                     &state);
}

// The dry run's listing of the source files.
struct SourceListing {
  int files = 0;
  bool unchecked = false;  // a source that the platform cannot check for writers
};

void list_source(void* context, const char* path) {
  SourceListing* listing = static_cast<SourceListing*>(context);
  ++listing->files;
  say(std::string("  ") + path);
  FileHandle file;
  if (open_source_file(path, &file) == SourceOpen::OpenedUnchecked)
    listing->unchecked = true;
  if (is_open(file)) close_file(&file);
}

void list_message(void*, MessageKind kind, const char* path) {
  say(std::string("     ") + message_kind_name(kind) + " message: " + path);
}

void list_filed(void*, const char* archive_path) {
  say(std::string("     the file is filed as ") + archive_path +
      " and leaves the source folder");
}

void list_no_messages(void*) {
  say("     no messages: the no-messages notice, and the file stays where it is");
}

// Lists what a run would do with each pattern's files and returns the code
// a run would end with.
ResultCode show_sources(RunParameters* parameters) {
  SourceListing listing;
  const RunPlan plan = {&listing, list_source, list_message, list_filed,
                        list_no_messages};
  for (int i = 0; i < parameters->SourceFileCount; ++i) {
    const char* pattern = parameters->SourceFiles[i];
    say(std::string("Source files matching ") + quoted(pattern) + " in " +
        folder_shown(parameters->SourceFolder) + ", in the order a run handles them:");
    listing.files = 0;
    const ResultCode result = process_source_pattern(parameters, pattern, &plan);
    if (result == kNulByte) {
      say("  A run stops at this file with exit status 8: it stays in the source "
          "folder, nothing after it is handled, and every later run stops at it until it "
          "is moved away.");
      return result;
    }
    if (result != kSuccess) {
      say("  A run stops here with exit status " + status_text(result) +
          "; nothing after it is handled.");
      return result;
    }
    if (listing.files == 0) say("  none");
  }
  if (listing.unchecked) {
    say("Note: this user may not take leases on these source files, so a run cannot "
        "tell whether one is still being written (it needs to own them, or CAP_LEASE).");
  }
  return kSuccess;
}

ResultCode finish(ResultCode startup) {
  if (startup == kSuccess) {
    say("A run would start: exit status 0.");
  } else {
    say("A run would stop before handling any source file, with exit status " +
        status_text(startup) + ".");
  }
  console_flush();
  return startup;
}

}  // namespace

ResultCode run_check(int argc, const char* const* argv, const char* report_path) {
  RunParameters parameters;
  reset_name_memory();
  forget_planned_names();
  say("fvsort --check: what a run would do; nothing is created, changed or deleted.");
  ResultCode result = join_parameter_file_name(argc, argv, parameters.ParameterFileName);
  if (result != kSuccess) return finish(result);
  FileWatch watch = {parameters.ParameterFileName, parameter_file_named(argc, argv)};
  const ParameterFileObserver observer = {&watch, watch_opened, watch_piece_read,
                                          watch_piece_handled};
  bool found = false;
  result = read_given_parameter_file(&parameters, watch.named, observer, &found);
  if (!found) ++watch.attention;
  if (watch.quiet_lines > 0) {
    say("  " + std::to_string(watch.quiet_lines) +
        (watch.quiet_lines == 1 ? " line is" : " lines are") +
        " empty or a comment (\"#\" first), and ignored");
  }
  if (result != kSuccess) return finish(result);

  const RunParameters given = parameters;
  apply_defaults(&parameters);
  show_settings(&parameters, given);
  if (report_path != nullptr) {
    say(std::string("  Run report: ") + report_path + ", written at the end of the run");
  }
  result = check_settings(&parameters);
  if (result == kSuccess) result = show_folders(&parameters);
  if (result != kSuccess) return finish(result);

  const ResultCode run_end = show_sources(&parameters);
  if (run_end != kSuccess) {
    say("A run would start, and end with exit status " + status_text(run_end) + ".");
    console_flush();
    return run_end;
  }
  if (watch.attention > 0) {
    say("A run would start and end with exit status 0, but " +
        std::to_string(watch.attention) +
        (watch.attention == 1 ? " line is" : " lines are") +
        " ignored or marked above: exit status " + status_text(kCheckFoundMistakes) +
        " here.");
    console_flush();
    return kCheckFoundMistakes;
  }
  return finish(kSuccess);
}

}  // namespace fvsort
