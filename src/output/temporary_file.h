// Temporary files for message files and archive copies: "~fvsort-N.tmp" in
// the destination folder, closed, put on stable storage, then published.
#ifndef FVSORT_OUTPUT_TEMPORARY_FILE_H_
#define FVSORT_OUTPUT_TEMPORARY_FILE_H_

#include "parameters/run_parameters.h"
#include "platform/platform.h"
#include "report/report.h"
#include "report/result_code.h"

namespace fvsort {

/// Room for a temporary path: a folder value of up to 240 bytes, the name
/// and the terminator.
constexpr int kTemporaryPathCapacity = 280;

/// Creates a new, empty file "~fvsort-N.tmp" in the folder given by its first
/// folder_length bytes (a folder value ending with its separator), with the
/// first N whose name nothing holds yet. path receives the file's path
/// (kTemporaryPathCapacity bytes). False when the file cannot be created
/// (error text set, nothing reported).
bool create_temporary_file(const char* folder, int folder_length, char* path,
                           FileHandle* file);

/// Closes the file, also after an earlier failure. When closing fails,
/// reports the platform's text, "Shutting down of file not succeeded" and,
/// when given, path_line, all indented, and returns kIoFailed; otherwise returns
/// result. The contents are not yet on stable storage: see make_durable().
[[nodiscard]] ResultCode close_temporary_file(FileHandle* file, ResultCode result,
                                              const char* path_line);

/// Puts everything written to the file system of the folder (its first
/// length bytes of value) on stable storage: the contents of closed files
/// and the names given so far. On failure reports the platform's text,
/// "Shutting down of file not succeeded" and then the folder (with
/// report_folder) or path_line (when given), all indented, and returns kIoFailed.
[[nodiscard]] ResultCode make_durable(const FolderParameter& folder, bool report_folder,
                                      const char* path_line);

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_TEMPORARY_FILE_H_
