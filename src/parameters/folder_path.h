// Paths built behind a folder value: the one join of a name behind a folder
// and the one test for a path separator.
#ifndef FVSORT_PARAMETERS_FOLDER_PATH_H_
#define FVSORT_PARAMETERS_FOLDER_PATH_H_

namespace fvsort {

/// True for the two separators a folder value may end with, '\' and '/'.
constexpr bool is_path_separator(char c) { return c == '\\' || c == '/'; }

/// Writes the first folder_length bytes of folder and then name (with its
/// terminator) into path, which may be folder's own buffer, and returns the
/// length of the path. path holds folder_length + strlen(name) + 1 bytes;
/// name lies outside path.
int join_folder_name(const char* folder, int folder_length, const char* name, char* path);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_FOLDER_PATH_H_
