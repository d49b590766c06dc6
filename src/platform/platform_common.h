// What the POSIX and the Windows layers share: the error number and its text,
// the file search's walk, order and wildcard rule, and the named temporaries.
//
// Each platform file defines the few operations declared at the end, with its
// own system calls; the code here makes no system call.
#ifndef FVSORT_PLATFORM_PLATFORM_COMMON_H_
#define FVSORT_PLATFORM_PLATFORM_COMMON_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace fvsort {

// ---------------------------------------------------------------------------
// The error

/// The error number (C run-time numbering) of the latest failing platform
/// call, which last_error_text() describes; each platform layer sets it.
extern int g_platform_error;

/// The value of g_platform_error after a read that came up short without an
/// operating-system error.
constexpr int kUnexpectedEnd = -1;

// ---------------------------------------------------------------------------
// The file search

/// The wildcard rule of the file search: ASCII letters match regardless of
/// case, '*' matches any run of bytes (also none), '?' exactly one byte, and
/// a pattern ending in ".*" also matches a name without any '.' that the
/// pattern without its ".*" matches whole.
bool wildcard_match(const char* pattern, const char* name);

/// Sorts names by their bytes with ASCII a-z folded to A-Z, ties in plain
/// byte order: the order of a listing on NTFS for ASCII names, made the same
/// for every file system.
void sort_found_names(std::vector<std::string>* names);

// ---------------------------------------------------------------------------
// Named temporaries "~fvsort-<process id>-<n>.tmp"

/// True when name is exactly a named temporary's name, digits where the
/// numbers stand; *process is then its process id (saturated when too large
/// for 64 bits).
bool parse_temporary_name(const char* name, std::uint64_t* process);

/// Creates a named temporary in folder (a folder value ending with its
/// separator) with the next free number, trying up to a million numbers
/// that other files hold; before the first one of the run in that folder,
/// the named temporaries there whose process no longer runs are deleted.
/// pending->temporary holds its path. False when none can be created (error
/// text set; ENAMETOOLONG when the path does not fit); temporary is then "".
bool create_named_temporary(const char* folder, PendingFile* pending);

/// Forgets the folders in which stale named temporaries were looked for, so
/// that the next run looks again.
void forget_cleaned_folders();

// ---------------------------------------------------------------------------
// What each platform gives the shared code

/// Appends the names of folder's entries that match pattern by the wildcard
/// rule. False when the folder cannot be listed or reading its listing fails
/// (error text set); the names read before the failure stay. True for a
/// folder without entries.
bool list_matching_names(const char* folder, const char* pattern,
                         std::vector<std::string>* names);

/// The status query of a listed entry at its full path, links followed:
/// whether it is a folder and its size in bytes. False when the query fails
/// (the entry is then passed over).
bool query_listed_entry(const char* path, bool* is_folder, std::int64_t* size);

/// Appends the names in folder that may be named temporaries (every name
/// that matches "~fvsort-*.tmp", folders left out where the listing tells);
/// a folder that cannot be listed gives none.
void list_temporary_names(const char* folder, std::vector<std::string>* names);

/// True unless the process with this id has ended or never was; a process
/// that the caller may not ask about counts as running.
bool process_runs(std::uint64_t id);

/// The id of this process.
std::uint64_t current_process_id();

/// What the exclusive creation of a named temporary met.
enum class TemporaryCreation {
  Created,    // open for writing in file
  NameTaken,  // something stands there; nothing was created
  Failed,     // error text set
};

/// Creates the named temporary at path exclusively, open for writing in
/// file (and, where the platform can, to be deleted when its handle closes).
TemporaryCreation create_temporary_file(const char* path, FileHandle* file);

/// Puts what was written to the open file on stable storage. False on
/// failure (error text set).
bool sync_open_file(FileHandle file);

/// Gives the file at from the name to, replacing what stands there. False on
/// failure (error text set).
bool replace_name(const char* from, const char* to);

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_PLATFORM_COMMON_H_
