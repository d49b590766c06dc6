// The parts of the file search that are the same on every platform: the
// wildcard rule (platform.h) and the order in which the names are handled.
#ifndef FVSORT_PLATFORM_FILE_SEARCH_NAMES_H_
#define FVSORT_PLATFORM_FILE_SEARCH_NAMES_H_

#include <string>
#include <vector>

namespace fvsort {

/// Sorts names by their bytes with ASCII a-z folded to A-Z, ties in plain
/// byte order: the order of a listing on NTFS for ASCII names, made the same
/// for every file system.
void sort_found_names(std::vector<std::string>* names);

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_FILE_SEARCH_NAMES_H_
