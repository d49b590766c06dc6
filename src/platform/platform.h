// src/platform: every call fvsort makes to the operating system, one file per
// platform behind this header, and the call table that tests make fail.
//
// The rest of the code uses only these free functions and never an OS header.
#ifndef FVSORT_PLATFORM_PLATFORM_H_
#define FVSORT_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fvsort {

// ---------------------------------------------------------------------------
// Error texts

/// The text of the error met by the latest failing platform call: the
/// platform's own text for its error number, or "Unexpected end of file" after
/// a block read that came up short without an operating-system error.
/// Callers fetch it right after the failure, before any other platform call.
const char* last_error_text();

/// Records that a read came up short without an operating-system error, so
/// that last_error_text() gives "Unexpected end of file".
void note_unexpected_end();

// ---------------------------------------------------------------------------
// Paths

/// The separator that ends a normalised folder value here: '/' on POSIX.
char folder_separator();

// ---------------------------------------------------------------------------
// Console

/// Writes bytes to standard output, unchanged ("\n" is the line break).
void console_write(const char* bytes, std::size_t count);

/// True where texts on their way to the operator are converted: the console
/// and the log each get the six letters a ring, a/o diaeresis and their
/// capitals in their own code (the console code page and ISO-8859-1), as on
/// Windows. False where the console and the log get every byte of a text
/// unchanged (POSIX: a name in UTF-8 must reach a terminal and the log
/// intact).
bool converts_nordic_letters();

/// Pushes console output out to the terminal or pipe.
void console_flush();

/// Waits for one key press. On a terminal one key is read without echo (the
/// terminal mode is restored afterwards, also when the read fails); otherwise
/// one byte is read from standard input, and end of input or an error ends
/// the wait at once, so a run without input never hangs.
void wait_for_key();

// ---------------------------------------------------------------------------
// Status queries, folders and deletion

enum class PathKind { Missing, Folder, Other };

/// What stands at path, following symbolic links. A failing query is Missing.
PathKind query_path(const char* path);

/// True when anything at all stands at path, a symbolic link included (also
/// one that points nowhere): the test of the free-name search.
bool name_taken(const char* path);

/// The current size of the file at path (links followed); false when the
/// query fails.
bool query_file_size(const char* path, std::int64_t* size);

/// Tells, without creating anything, whether a folder or a file could be
/// created at path, where nothing stands: its parent folder (the current
/// folder for a bare name) exists and entries may be added to it. False sets
/// the error text to the one the creation would meet.
bool may_create_entry(const char* path);

/// Creates one folder level. False on failure (error text set).
bool create_folder(const char* path);

/// Deletes a file; never removes a folder. False on failure.
bool delete_file(const char* path);

// ---------------------------------------------------------------------------
// File search

/// One listed entry of a folder, as the batch needs it.
struct FoundFile {
  std::string name;          // name without folder
  std::uint32_t attributes;  // bit 0x10: a folder
  std::int32_t size;         // bytes; -1 for a file of 2 GiB or more
};

constexpr std::uint32_t kFolderAttribute = 0x10;

/// A snapshot of the names in a folder that match a wildcard pattern, in the
/// order they are handled.
struct FileSearch {
  std::string folder;              // folder value, ending with a separator
  std::vector<std::string> names;  // matching names, sorted
  std::size_t next = 0;            // index of the next name to hand out
};

/// Lists folder (a folder value that ends with its separator) once and keeps
/// the names matching pattern, sorted by bytes with ASCII a-z folded to A-Z,
/// ties in plain byte order. False when the folder cannot be listed or
/// nothing matches; nothing is reported.
bool start_file_search(const char* folder, const char* pattern, FileSearch* search);

/// Hands out the next entry of the snapshot with its attributes and size,
/// queried now (links followed). Entries whose query fails are skipped
/// silently. False when the snapshot is used up.
bool next_found_file(FileSearch* search, FoundFile* found);

/// Ends a search and frees its snapshot.
void end_file_search(FileSearch* search);

/// The wildcard rule of the file search: ASCII letters match regardless of
/// case, '*' matches any run of bytes (also none), '?' exactly one byte, and
/// a pattern ending in ".*" also matches a name without any '.' that the
/// pattern without its ".*" matches whole.
bool wildcard_match(const char* pattern, const char* name);

// ---------------------------------------------------------------------------
// Files: binary, unbuffered, positioned by absolute byte offset.

struct FileHandle {
  std::intptr_t handle = -1;
};

inline bool is_open(FileHandle file) { return file.handle != -1; }

/// Opens an existing file for reading.
bool open_for_reading(const char* path, FileHandle* file);

/// Opens a file for writing, creating it or emptying an existing one (the
/// log and the write test).
bool open_for_writing(const char* path, FileHandle* file);

/// Creates a new file for writing; fails when anything stands at path.
bool create_new_file(const char* path, FileHandle* file);

/// Reads up to count bytes; returns the number read (0 at end of file) or -1
/// on failure (error text set).
std::int64_t read_file(FileHandle file, void* bytes, std::size_t count);

/// Writes all count bytes. False on failure (error text set).
bool write_file(FileHandle file, const void* bytes, std::size_t count);

/// Positions the file at offset bytes from its start.
bool seek_file(FileHandle file, std::int64_t offset);

/// Puts the file's contents on stable storage.
bool sync_file(FileHandle file);

/// Closes the file and marks the handle closed. False when closing failed.
bool close_file(FileHandle* file);

enum class PublishResult { Published, NameTaken, Failed };

/// Gives the complete file at temporary_path the name final_path in one step
/// that never replaces anything that stands at final_path. NameTaken leaves
/// the temporary file where it is; Failed sets the error text.
PublishResult publish_file(const char* temporary_path, const char* final_path);

/// Puts the entries of a folder (its value, with or without its trailing
/// separator) on stable storage.
bool sync_folder(const char* folder);

/// Puts everything written so far to the file system that holds folder
/// (contents and names alike) on stable storage, in one call (syncfs on
/// Linux): far cheaper than a flush per file when many files were written.
bool sync_file_system(const char* folder);

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_PLATFORM_H_
