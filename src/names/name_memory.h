// The run's memory of composed message names: for the most recent names of
// each output folder, the highest number known to be taken.
#ifndef FVSORT_NAMES_NAME_MEMORY_H_
#define FVSORT_NAMES_NAME_MEMORY_H_

#include <cstdint>

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// Output folders remembered at once (one per message kind).
constexpr int kRememberedFolders = 3;
/// Composed names remembered per folder; the least recently used one gives
/// way to a new one.
constexpr int kRememberedNamesPerFolder = 256;
/// The longest composed name that is remembered (a longer one is searched
/// from the start every time): as long as a whole composed path can be.
constexpr int kMaxRememberedNameLength = kMaxFiledPathLength;

/// unique_xml_name for a composed path (folder_length bytes of folder, then
/// name_length bytes of composed name, zero-terminated), resuming after the
/// highest number remembered as taken for that name, and remembering the
/// free name found as taken, since the caller creates it. Gives the name the
/// plain search gives as long as nothing is removed from the folder during
/// the run. Returns kSuccess or kNoFreeName as unique_xml_name
/// does. Reports nothing.
[[nodiscard]] ResultCode unique_composed_name(char* path, int folder_length,
                                              int name_length);

/// Gives back a name that unique_composed_name handed out and that is free
/// again (its file was discarded): path is the name as handed out (folder,
/// composed name, then ".xml" or "_N.xml"), folder_length and name_length
/// as given to unique_composed_name. The memory then knows as taken only the
/// numbers below it, so the next search for the composed name finds it
/// again whatever other numbers of that name are still held. A path that is
/// not such a name, or a name not remembered, changes nothing.
void forget_composed_name(const char* path, int folder_length, int name_length);

/// Forgets every folder and name (start of a run, tests).
void reset_name_memory();

/// How many composed names are remembered for the folder (the first
/// folder_length bytes of path).
int remembered_name_count(const char* path, int folder_length);

}  // namespace fvsort

#endif  // FVSORT_NAMES_NAME_MEMORY_H_
