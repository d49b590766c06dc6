// src/parameters: the settings of a run and their limits, the parameter file
// reader, the defaults, the folder checks and the file-name templates.
//
// The folder checks: normalising folder values, rejecting equal ones, and
// making sure each folder exists and accepts a new file.
#ifndef FVSORT_PARAMETERS_FOLDER_CHECKS_H_
#define FVSORT_PARAMETERS_FOLDER_CHECKS_H_

#include "parameters/run_parameters.h"
#include "parameters/setting_table.h"
#include "report/result_code.h"

namespace fvsort {

/// One of the eight folder values with its keyword.
struct NamedFolder {
  FolderParameter* folder;
  const char* keyword;
};

constexpr int kFolderCount = kFolderSettingCount;

/// The eight folders of parameters in the order a run checks and ensures
/// them; each default archive folder comes right after the folder it lies in.
void list_folders(RunParameters* parameters, NamedFolder folders[kFolderCount]);

/// Appends the platform's separator to folder->value unless it ends with '\'
/// or '/', and returns the new length (1 to 240). Returns 0 and leaves the
/// value as it was when it is empty, would grow beyond 240 characters, or
/// holds a '\' on a platform whose separator is '/' (a path of another
/// system). Applying it twice changes nothing.
int normalize_folder(FolderParameter* folder);

/// 0 when none of the count values in others equals value (same length, the
/// letters a-z matching A-Z), else the position (1-based) of the first equal
/// one. nullptr entries are skipped.
int folder_match_index(const char* value, const char* const* others, int count);

/// Normalises the eight folder values in their fixed order, setting each
/// length, and compares each with the seven others as they stand. Returns
/// kSuccess, or kParameterFaulty after reporting "Parameter is faulty or missing: " or
/// "Same folder not allowed in two parameters: " with the folder's keyword.
[[nodiscard]] ResultCode check_folders(RunParameters* parameters);

/// Creates the folder of a normalised value when it is missing (one level)
/// and proves that a file can be created in it ("_T_E_S_T._X_", created,
/// closed and deleted). Returns kSuccess; kFolderFailed when it cannot be
/// created or a file holds its name; kFolderNotWritable when the test file
/// cannot be created. Failures are
/// reported as three lines ending with the path concerned.
[[nodiscard]] ResultCode ensure_folder(const FolderParameter& folder);

/// What ensure_folder would find and do.
enum class FolderState { Exists, WillBeCreated, CannotBeCreated };

/// Tells, without creating or writing anything, what ensure_folder would do
/// with a normalised folder value: *state says whether the folder exists,
/// would be created or cannot be had, and the result is the code
/// ensure_folder would return (a folder that exists but takes no new file
/// gives kFolderNotWritable with state Exists). parent_will_exist says that
/// the folder's parent is missing now but will have been created by then.
/// With report_failure, a failure is reported with the lines ensure_folder
/// would report; otherwise last_error_text() holds its platform text, or
/// the folder is taken by a file.
[[nodiscard]] ResultCode plan_folder(const FolderParameter& folder,
                                     bool parent_will_exist, bool report_failure,
                                     FolderState* state);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_FOLDER_CHECKS_H_
