// The parts of the file search that are the same on every platform: the
// wildcard rule (platform.h) and the order in which the names are handled.
#ifndef FVSORT_PLATFORM_FILE_SEARCH_NAMES_H_
#define FVSORT_PLATFORM_FILE_SEARCH_NAMES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace fvsort {

/// Sorts names by their bytes with ASCII a-z folded to A-Z, ties in plain
/// byte order: the order of a listing on NTFS for ASCII names, made the same
/// for every file system.
void sort_found_names(std::vector<std::string>* names);

/// The platform's status query of a listed entry at its full path, links
/// followed: whether it is a folder and its size in bytes. False when the
/// query fails (the entry is then passed over).
bool query_listed_entry(const char* path, bool* is_folder, std::int64_t* size);

/// The error number (C run-time numbering) of the latest failing platform
/// call, which last_error_text() describes; each platform layer sets it.
extern int g_platform_error;

/// The value of g_platform_error after a read that came up short without an
/// operating-system error.
constexpr int kUnexpectedEnd = -1;

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_FILE_SEARCH_NAMES_H_
