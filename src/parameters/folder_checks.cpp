// The folder checks: normalisation, the clash test of the eight folder
// values, and the creation and write test of each folder.
#include "parameters/folder_checks.h"

#include <cstring>

#include "parameters/folder_path.h"
#include "parameters/parameter_file.h"
#include "parameters/setting_table.h"
#include "platform/platform.h"
#include "report/report.h"

namespace fvsort {
namespace {

const char kTestFileName[] = "_T_E_S_T._X_";

// The reports of a folder that cannot be had: a first unindented line, then
// the failure message and the path, both indented.
void report_folder_failure(const char* first_line, MessageId message, const char* path) {
  report_line(first_line);
  report_indented(message);
  report_indented(path);
}

// A file holds the folder's name: reported, when asked, as a failed
// creation.
[[nodiscard]] ResultCode name_held_by_file(const char* path, bool report_failure) {
  if (report_failure) {
    report_folder_failure(message_text(kMsgFolderNameIsFile), kMsgFolderCreationFailed,
                          path);
  }
  return kFolderFailed;
}

// Writes the folder value without its one trailing separator (a value that
// is only a separator stays as it is) into path and returns the value's
// length. The value is at most 240 characters, so the test file's path (with
// its 12 characters) always fits path's kTextCapacity bytes.
int folder_path(const FolderParameter& folder, char* path) {
  const std::size_t length = std::strlen(folder.value);
  std::memcpy(path, folder.value, length + 1);
  if (length > 1) path[length - 1] = '\0';
  return static_cast<int>(length);
}

}  // namespace

int normalize_folder(FolderParameter* folder) {
  char* value = folder->value;
  const int length = static_cast<int>(std::strlen(value));
  if (length == 0) return 0;
  // Where '/' is the separator, a '\' marks a path written for another
  // system, which cannot name the folder it means here.
  const char separator = folder_separator();
  if (separator != '\\' && std::strchr(value, '\\') != nullptr) return 0;
  if (is_path_separator(value[length - 1]))
    return length <= kMaxFolderLength ? length : 0;
  if (length >= kMaxFolderLength) return 0;
  value[length] = separator;
  value[length + 1] = '\0';
  return length + 1;
}

namespace {

// Letter case aside; where '\' is the separator, '/' separates folders as
// well, so "x\" and "x/" are one folder there.
bool same_folder_text(const char* a, const char* b) {
  const bool either_separator = folder_separator() == '\\';
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (either_separator && is_path_separator(*a) && is_path_separator(*b)) continue;
    const char x[2] = {*a, '\0'}, y[2] = {*b, '\0'};
    if (match_prefix_nocase(x, y) != 1) return false;
  }
  return *a == *b;
}

}  // namespace

int folder_match_index(const char* value, const char* const* others, int count) {
  for (int i = 0; i < count; ++i) {
    if (others[i] != nullptr && same_folder_text(value, others[i])) return i + 1;
  }
  return 0;
}

void list_folders(RunParameters* parameters, NamedFolder folders[kFolderCount]) {
  for (int i = 0; i < kFolderCount; ++i) {
    const Setting& setting = kSettings[kFolderOrder[i]];
    folders[i] = {&setting_folder(parameters, setting), setting.keyword};
  }
}

ResultCode check_folders(RunParameters* parameters) {
  NamedFolder folders[kFolderCount];
  list_folders(parameters, folders);
  for (int i = 0; i < kFolderCount; ++i) {
    FolderParameter* folder = folders[i].folder;
    folder->length = normalize_folder(folder);
    if (folder->length == 0) {
      report_line(kMsgParameterFaulty, folders[i].keyword);
      return kParameterFaulty;
    }
    // The others are compared as they stand now: the later ones may not be
    // normalised yet, which decides under whose keyword a clash is reported.
    const char* others[kFolderCount - 1];
    int count = 0;
    for (int j = 0; j < kFolderCount; ++j) {
      if (j != i) others[count++] = folders[j].folder->value;
    }
    if (folder_match_index(folder->value, others, count) != 0) {
      report_line(kMsgSameFolderTwice, folders[i].keyword);
      return kParameterFaulty;
    }
  }
  return kSuccess;
}

namespace {

// Creates the test file in a folder, closes and deletes it; false when it
// cannot be created (error text set).
bool test_new_file(const char* path) {
  FileHandle test_file;
  if (!open_own_file(path, &test_file)) return false;
  close_file(&test_file);
  delete_file(path);
  return true;
}

// The steps by which a run has a folder: the query, the creation of a
// missing folder, the test that it takes a new file. A run takes them for
// real; the check only foresees them, creating and writing nothing (a
// folder the run would create takes the test file, and one whose parent the
// run creates first can be created).
[[nodiscard]] ResultCode have_folder(const FolderParameter& folder, bool for_real,
                                     bool parent_will_exist, bool report_failure,
                                     FolderState* state) {
  char path[kTextCapacity];
  const int length = folder_path(folder, path);
  switch (query_path(path)) {
    case PathKind::Folder:
      *state = FolderState::Exists;
      break;
    case PathKind::Other:
      *state = FolderState::CannotBeCreated;
      return name_held_by_file(path, report_failure);
    case PathKind::Missing: {
      const bool created =
          for_real ? create_folder(path) : parent_will_exist || may_create_entry(path);
      if (!created) {
        *state = FolderState::CannotBeCreated;
        if (report_failure) {
          report_folder_failure(last_error_text(), kMsgFolderCreationFailed, path);
        }
        return kFolderFailed;
      }
      *state = FolderState::WillBeCreated;
      if (!for_real) return kSuccess;
      break;
    }
  }
  join_folder_name(folder.value, length, kTestFileName, path);
  const bool takes_file =
      for_real ? test_new_file(path)
               : query_path(path) != PathKind::Missing || may_create_entry(path);
  if (!takes_file) {
    if (report_failure)
      report_folder_failure(last_error_text(), kMsgTestFileFailed, path);
    return kFolderNotWritable;
  }
  return kSuccess;
}

}  // namespace

ResultCode ensure_folder(const FolderParameter& folder) {
  FolderState state;
  return have_folder(folder, true, false, true, &state);
}

ResultCode plan_folder(const FolderParameter& folder, bool parent_will_exist,
                       bool report_failure, FolderState* state) {
  return have_folder(folder, false, parent_will_exist, report_failure, state);
}

}  // namespace fvsort
