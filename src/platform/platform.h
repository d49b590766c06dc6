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

/// The separator that ends a normalised folder value on this platform.
char folder_separator();

// ---------------------------------------------------------------------------
// Console

/// Writes bytes to standard output, unchanged ("\n" is the line break).
void console_write(const char* bytes, std::size_t count);

/// True where texts on their way to the operator are converted: the console
/// and the log each get the six letters a ring, a/o diaeresis and their
/// capitals in their own code (the console code page and ISO-8859-1). False
/// where the console and the log get every byte of a text unchanged.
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

/// Creates one folder level. Also true when the creation fails because the
/// name is taken and a folder stands there now (another process made it
/// meanwhile). False on any other failure (error text of the creation set).
bool create_folder(const char* path);

/// Deletes a file, or the symbolic link itself when path names one (its
/// target is left alone); never removes a folder. False on failure.
bool delete_file(const char* path);

/// True when the file at path is a regular file, not a link (a symbolic link
/// or a reparse point), on the same file system as folder (a folder value,
/// with or without its trailing separator): moving it there with
/// move_file() keeps its bytes, timestamps and permissions without copying.
/// False otherwise, also when either query fails; nothing is reported.
bool can_move_file(const char* path, const char* folder);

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
  /// The folder could not be listed: opening or reading the listing failed
  /// (no read right, no descriptor left). The error text is set; names holds
  /// what was read before the failure. False when merely nothing matches.
  bool listing_failed = false;
};

/// Lists folder (a folder value that ends with its separator) once and keeps
/// the names matching pattern by the wildcard rule of the file search (ASCII
/// letters regardless of case, '*' any run of bytes, '?' one byte, "name.*"
/// also "name" without any '.'), sorted by bytes with ASCII a-z folded to A-Z,
/// ties in plain byte order. False when no name was kept: nothing matches,
/// or the listing failed (then listing_failed is set); nothing is reported.
bool start_file_search(const char* folder, const char* pattern, FileSearch* search);

/// Hands out the next entry of the snapshot with its attributes and size,
/// queried now (links followed). Entries whose query fails are skipped
/// silently. False when the snapshot is used up.
bool next_found_file(FileSearch* search, FoundFile* found);

/// Ends a search and frees its snapshot.
void end_file_search(FileSearch* search);

// ---------------------------------------------------------------------------
// Files: binary, unbuffered, positioned by absolute byte offset.

struct FileHandle {
  std::intptr_t handle = -1;
};

inline bool is_open(FileHandle file) { return file.handle != -1; }

/// Opens an existing file for reading.
bool open_for_reading(const char* path, FileHandle* file);

/// Opens one of the system's own files (the log, the write-test file) for
/// writing, created or emptied, without ever following a link: a symbolic
/// link (or reparse point) that stands at path is removed and a regular file
/// is created in its place, and so is a file that other names share (a hard
/// link), so no file outside the folder is ever changed. False on failure
/// (error text set).
bool open_own_file(const char* path, FileHandle* file);

/// Reads up to count bytes; returns the number read (0 at end of file) or -1
/// on failure (error text set).
std::int64_t read_file(FileHandle file, void* bytes, std::size_t count);

/// Reads count bytes, fewer only at the end of the file; returns the number
/// read or -1 on failure (error text set).
std::int64_t read_up_to(FileHandle file, void* bytes, std::size_t count);

/// Writes all count bytes. False on failure (error text set).
bool write_file(FileHandle file, const void* bytes, std::size_t count);

/// Positions the file at offset bytes from its start.
bool seek_file(FileHandle file, std::int64_t offset);

/// Closes the file and marks the handle closed. False when closing failed.
bool close_file(FileHandle* file);

/// What makes a file the same file: its file system, its number there, and
/// the size and modification time it has.
struct FileIdentity {
  std::uint64_t volume = 0;   // the file system that holds it
  std::uint64_t number = 0;   // the file's number on that file system
  std::int64_t size = 0;      // bytes
  std::int64_t modified = 0;  // the time of its last change, in the platform's units
};

/// True when all four fields agree.
bool operator==(const FileIdentity& a, const FileIdentity& b);

/// The identity of an open file. False on failure (error text set).
bool query_open_file_identity(FileHandle file, FileIdentity* identity);

/// The identity of the file at path, links followed. False when nothing is
/// there or the query fails (error text set).
bool query_file_identity(const char* path, FileIdentity* identity);

/// What opening a source file found.
enum class SourceOpen {
  Opened,           // open for reading; no other process writes it
  OpenedUnchecked,  // open for reading; the platform could not check for writers
  BeingWritten,     // another process holds it open for writing; nothing is open
  Failed,           // cannot be opened (error text set)
};

/// Opens a source file for reading and checks that no other process holds
/// it open for writing; the check leaves nothing held beyond the open file.
/// The open file may later be moved with move_open_file(). Through the call
/// table, so the fault layer can fail the open (Open) and the check (Lease).
SourceOpen open_source_file(const char* path, FileHandle* file);

// ---------------------------------------------------------------------------
// Pending files and their publication
//
// A message file or an archive copy is written as a pending file: a file in
// its destination folder that no folder lists under its final name, and on
// most file systems under no name at all, until it is complete and durable.
// Its life:
//   create_pending_file -> write_file ... -> finish_pending_file
//   -> make_pending_files_durable (one call for any number of files)
//   -> publish_pending_file (again with another name while it says NameTaken)
//   -> make_names_durable (one call for any number of names)
// discard_pending_file ends it at any step before it is published. A run
// that is killed at any step leaves nothing but complete, published files:
// an unnamed file vanishes with its process, and a named temporary is
// removed by a later run.

/// Room for the path of a named temporary: a folder value of up to 240
/// bytes, "~fvsort-<process id>-<n>.tmp" and the terminator.
constexpr int kPendingPathCapacity = 300;

/// A file being written, open until it is published or discarded. One that
/// is still open after finish_pending_file() stands by its handle alone:
/// publish_pending_file() and discard_pending_file() need only its `file`.
struct PendingFile {
  FileHandle file;
  /// The file system that holds it.
  std::uint64_t volume = 0;
  /// The path of the named temporary that stands for the file where it
  /// cannot be without a name; "" for an unnamed file.
  char temporary[kPendingPathCapacity] = {};
};

/// Creates an empty pending file in folder (a folder value ending with its
/// separator), open for write_file(): a file without a name where the file
/// system can make one, otherwise a named temporary
/// "~fvsort-<process id>-<n>.tmp" created exclusively; before the first
/// named temporary of the run in a folder, the named temporaries there
/// whose process no longer runs are deleted. Every pending file holds an
/// open handle until it is published or discarded; see
/// raise_open_file_limit(). False when no file can be created (error text
/// set, nothing reported).
bool create_pending_file(const char* folder, PendingFile* pending);

/// Ends the writing of a pending file: it joins the files that the next
/// make_pending_files_durable() covers. May release resources (a named
/// temporary is closed here). False when closing fails (error text set; the
/// caller discards the file).
bool finish_pending_file(PendingFile* pending);

/// Puts the contents of every pending file finished since the previous call
/// (and not discarded) on stable storage, with as few flushes as the
/// platform allows. True when there is none. False on failure (error text set): the
/// caller must treat every file it covered as not durable.
bool make_pending_files_durable();

/// Result of giving a file its final name.
enum class PublishResult {
  Published,  // the file stands at the final path now
  NameTaken,  // something stands there; nothing changed, try another name
  Refused,    // move_file only: not moved (error text set); copy it instead
  Failed,     // publish_pending_file only: error text set
};

/// Gives a finished, durable pending file the name final_path in one step
/// that never replaces anything standing there. Published
/// releases the handle: the record is done. NameTaken leaves the pending
/// file as it was. Failed sets the error text; the caller discards the file.
PublishResult publish_pending_file(PendingFile* pending, const char* final_path);

/// Ends a pending file that is not published: it is closed, and a named
/// temporary deleted. Outcomes are ignored; the record is done.
void discard_pending_file(PendingFile* pending);

/// Moves the file at from to the path to in one step that never replaces
/// anything standing there; timestamps, permissions and the bytes a late
/// writer appends go with it. NameTaken changes nothing. Refused (error text
/// set) when the platform does not move it (another file system, no
/// permission, a file system without such a rename): the file stays at from
/// and the caller copies it instead.
PublishResult move_file(const char* from, const char* to);

/// Moves the source file open in file (opened by open_source_file(), still
/// open) from `from` to `to` without ever replacing anything at `to`; the
/// caller has checked just before that `from` still names that file. Same
/// results as move_file(); the file stays open.
PublishResult move_open_file(FileHandle file, const char* from, const char* to);

/// Makes ready the move of a filed source with move_open_file(): the file
/// at path is queried right before the move and *identity receives what
/// stands there now. Where the platform renames the very file that was
/// opened (Windows: by its handle), it is opened here as open_source_file()
/// opens it and file holds it; elsewhere nothing is opened (file stays
/// closed) and the move renames the path just queried. Opened, or
/// BeingWritten (nothing open), or Failed (error text set; nothing open).
SourceOpen open_source_for_move(const char* path, FileHandle* file,
                                FileIdentity* identity);

/// True when this process can remove the entry at path from its folder, as
/// far as the platform can tell without trying. False sets the error text
/// (the one the removal would meet: permission denied or not permitted). A
/// handle that another process holds on the file, even one that keeps it
/// from being removed while it is open, does not make it false. Where only
/// the folder's rights decide, a folder found removable is asked once per
/// run (see start_platform_run()).
bool may_remove_entry(const char* path);

/// Puts the names given, moved and deleted so far in the folders (folder
/// values, with or without trailing separator; count of them) on stable
/// storage. False on failure (error text set).
bool make_names_durable(const char* const* folders, int count);

// ---------------------------------------------------------------------------
// The run's own outputs beside the console and the log

/// Writes bytes to standard error, unbuffered ("\n" is the line break): the
/// usage text and the warnings, which never mix into the console's lines.
void error_write(const char* bytes, std::size_t count);

/// True when path names a regular file (links followed): not a folder, a
/// named pipe or a device. False also when the query fails (error text set).
bool is_regular_file(const char* path);

/// The current folder as a path; empty when it cannot be queried.
std::string current_folder();

/// The text of a path in UTF-8 for a document that others read: POSIX gives
/// the bytes themselves when they are valid UTF-8; Windows converts them
/// from the ANSI code page. False when that is not possible (*utf8 empty).
bool path_as_utf8(const std::string& path, std::string* utf8);

/// Replaces the file at path by bytes in one step that readers never see
/// half done: the bytes go to the temporary path + ".tmp" next to it (never
/// through a link), are flushed to stable storage and closed, and then the
/// temporary is renamed over path. False on failure (error text set); the
/// temporary is removed and path is left as it was.
bool replace_file_contents(const char* path, const std::string& bytes);

// ---------------------------------------------------------------------------
// Resources and the run lock

/// Starts a run: forgets what the layer learned during an earlier run in
/// this process (the folders already searched for stale named temporaries,
/// the archive folder's file system), so that each run looks afresh. Pending
/// files that an earlier run left unflushed are not covered any more. From
/// then on a write beyond the process's file-size limit fails with an error
/// like any other failing write, instead of ending the process.
void start_platform_run();

/// Raises the number of files the process may hold open to the most the
/// system allows it and returns the number in force afterwards (a very large number where
/// there is no limit). Never fails.
std::int64_t raise_open_file_limit();

/// An exclusive lock tied to a folder, held by the process until it is
/// released or the process ends (also by a kill or a power loss: no stale
/// lock remains). It needs no file in any folder.
struct FolderLock {
  FileHandle handle;
  std::uint64_t volume = 0;  // the locked folder's file system
  std::uint64_t number = 0;  // and its number there
};

enum class LockResult {
  Locked,  // the lock is held now
  Busy,    // another process holds it (only when not waiting)
  Failed,  // the platform cannot lock this folder (error text set)
};

/// Takes the exclusive lock of folder (a folder value, with or without its
/// trailing separator). With wait, blocks until the lock is free; without,
/// gives Busy at once when another process holds it. Failed where the
/// platform cannot lock the folder. Whenever it finds the folder, it records
/// the folder's identity in lock, for lock_still_names_folder().
LockResult lock_folder(const char* folder, bool wait, FolderLock* lock);

/// Releases a lock taken by lock_folder(); nothing when none is held.
void unlock_folder(FolderLock* lock);

/// True while folder's path (links followed) still names the very folder
/// that lock holds. False when it names another folder, a link to another,
/// or nothing.
bool lock_still_names_folder(const FolderLock& lock, const char* folder);

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_PLATFORM_H_
