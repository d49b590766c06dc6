// The fault-injecting variant of the Windows platform layer: it swaps entries
// of the Windows call table for versions that count calls and fail as planned.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "platform/fault_plan.h"
#include "platform/windows_calls.h"

namespace fvsort {
namespace {

// The files open now, by handle, with the paths they were opened with.
std::map<HANDLE, std::string>& open_paths() {
  // Entries are added by a successful open, changed when a file is renamed through its handle, and
  // erased at close, since Windows may give the same handle value to a later file.
  static std::map<HANDLE, std::string> paths;
  return paths;
}

// True when a planned failure applies to this call; the thread's last error
// then carries the planned error number.
bool should_fail(FaultCall call, const char* path, int* error) {
  // The bit marks the number as one from errno, which would otherwise read as a system code: a
  // planned EACCES is 13, and 13 as a Windows code is ERROR_INVALID_DATA.
  if (!planned_failure(call, path, error)) return false;
  SetLastError(kInjectedErrorBit | static_cast<DWORD>(*error));
  return true;
}

// Null for handles that did not come from faulty_create_file(), such as a mutex. The pointer is
// into the map's string, so renaming or closing the file ends its use.
const char* path_of(HANDLE handle) {
  auto found = open_paths().find(handle);
  return found == open_paths().end() ? nullptr : found->second.c_str();
}

// Must be a table apart from the one install_faulty_calls() fills, or the wrappers would call
// themselves.
const WindowsCalls& real() { return real_windows_calls(); }

HANDLE faulty_create_file(const char* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  int error;
  // A pending file is a hidden temporary.
  const bool pending = (flags & FILE_ATTRIBUTE_TEMPORARY) != 0;
  // A pending file counts as OpenUnnamed and not as Open, so a test can fail the one and let the
  // other through. An open that denies writing is then asked about a second time, as Lease.
  if (should_fail(pending ? FaultCall::OpenUnnamed : FaultCall::Open, path, &error)) {
    return INVALID_HANDLE_VALUE;
  }
  // Only a source is opened with a share mode that denies writing: the check
  // for writers, which a writer makes fail with a sharing violation.
  if ((share & FILE_SHARE_WRITE) == 0 && should_fail(FaultCall::Lease, path, &error)) {
    // Replaces the planned number set by should_fail(), so for a Lease fault the value of error
    // has no effect on what the caller sees.
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE handle = real().create_file(path, access, share, disposition, flags);
  if (handle != INVALID_HANDLE_VALUE) {
    open_paths()[handle] = path;
    if (pending) log_call("tmpfile", path);
    // CREATE_NEW is the exclusive creation; a pending file already has its tmpfile line and gets
    // no second one.
    if (disposition == CREATE_NEW && !pending) log_call("create", path);
  }
  return handle;
}

BOOL faulty_read_file(HANDLE file, void* bytes, DWORD count, DWORD* got) {
  int error;
  if (should_fail(FaultCall::Read, path_of(file), &error)) {
    *got = 0;
    // TRUE with zero bytes is how a synchronous read reports the end of the file, so a planned
    // error of 0 looks like a file that ends early; any other number is a failed read.
    return error == 0 ? TRUE : FALSE;
  }
  return real().read_file(file, bytes, count, got);
}

BOOL faulty_write_file(HANDLE file, const void* bytes, DWORD count, DWORD* put) {
  int error;
  if (should_fail(FaultCall::Write, path_of(file), &error)) return FALSE;
  return real().write_file(file, bytes, count, put);
}

BOOL faulty_set_file_pointer(HANDLE file, LARGE_INTEGER offset) {
  int error;
  if (should_fail(FaultCall::Seek, path_of(file), &error)) return FALSE;
  return real().set_file_pointer(file, offset);
}

BOOL faulty_flush_file_buffers(HANDLE file) {
  int error;
  if (should_fail(FaultCall::Sync, path_of(file), &error)) return FALSE;
  const BOOL flushed = real().flush_file_buffers(file);
  // Only a flush that succeeded is logged, so the log's order shows what was flushed before a
  // later rename or link.
  if (flushed) log_call("flush", path_of(file));
  return flushed;
}

BOOL faulty_close_handle(HANDLE file) {
  int error;
  // The fault is decided while the path is still known; the entry is then erased before the handle
  // value can be given out again.
  const bool fail = should_fail(FaultCall::Close, path_of(file), &error);
  open_paths().erase(file);
  const BOOL closed = real().close_handle(file);  // the handle is released either way
  if (fail) {
    // Set again because the real close may have changed the thread's last error in between.
    SetLastError(kInjectedErrorBit | static_cast<DWORD>(error));
    return FALSE;
  }
  return closed;
}

BOOL faulty_set_end_of_file(HANDLE file) {
  int error;
  if (should_fail(FaultCall::Truncate, path_of(file), &error)) return FALSE;
  return real().set_end_of_file(file);
}

BOOL faulty_query_handle(HANDLE file, PathStatus* status) {
  int error;
  if (should_fail(FaultCall::Fstat, path_of(file), &error)) return FALSE;
  return real().query_handle(file, status);
}

// Counts as Unlink because the mark makes the file go at close. Clearing the mark passes through
// here too, so an Unlink fault can also stop a file from being kept. Nothing is logged.
BOOL faulty_set_delete_on_close(HANDLE file, BOOL delete_file) {
  int error;
  if (should_fail(FaultCall::Unlink, path_of(file), &error)) return FALSE;
  return real().set_delete_on_close(file, delete_file);
}

// Stands for the link that gives a pending file its name, so it takes the Link kind and matches
// the new path.
BOOL faulty_rename_by_handle(HANDLE file, const char* path) {
  int error;
  if (should_fail(FaultCall::Link, path, &error)) return FALSE;
  const BOOL renamed = real().rename_by_handle(file, path);
  if (renamed) {
    log_call("link", path);
    // From here on faults on this handle match the new name: a Sync fault planned for the final
    // path misses the file before this step and hits it after.
    open_paths()[file] = path;
  }
  return renamed;
}

// The mutex's name takes the place of a path for matching. The handle is not entered in
// open_paths(), so closing it later is a Close without a path.
HANDLE faulty_create_mutex(const char* name) {
  int error;
  if (should_fail(FaultCall::Lock, name, &error)) return nullptr;
  return real().create_mutex(name);
}

// Passes straight through: a wait is neither counted nor made to fail.
DWORD faulty_wait_for_object(HANDLE object, DWORD milliseconds) {
  return real().wait_for_object(object, milliseconds);
}

BOOL faulty_query_status(const char* path, PathStatus* status) {
  int error;
  if (should_fail(FaultCall::Stat, path, &error)) return FALSE;
  return real().query_status(path, status);
}

// Plays the part of lstat. A planned failure goes before the taken hook, and a taken name is
// answered as a plain file without asking the system.
DWORD faulty_get_file_attributes(const char* path) {
  int error;
  if (should_fail(FaultCall::Lstat, path, &error)) return INVALID_FILE_ATTRIBUTES;
  if (looks_taken(path)) return FILE_ATTRIBUTE_NORMAL;
  return real().get_file_attributes(path);
}

BOOL faulty_create_directory(const char* path) {
  int error;
  if (should_fail(FaultCall::Mkdir, path, &error)) return FALSE;
  return real().create_directory(path);
}

BOOL faulty_delete_file(const char* path) {
  int error;
  if (should_fail(FaultCall::Unlink, path, &error)) return FALSE;
  const BOOL deleted = real().delete_file(path);
  if (deleted) log_call("unlink", path);
  return deleted;
}

// The fault matches the destination, not the source.
BOOL faulty_move_file(const char* from, const char* to) {
  int error;
  if (should_fail(FaultCall::Rename, to, &error)) return FALSE;
  const BOOL moved = real().move_file(from, to);
  if (moved) log_call("rename", from, to);
  return moved;
}

// Logged with the same word as faulty_move_file(), though its fault kind is ReplacingRename.
BOOL faulty_replace_file(const char* from, const char* to) {
  int error;
  if (should_fail(FaultCall::ReplacingRename, to, &error)) return FALSE;
  const BOOL moved = real().replace_file(from, to);
  if (moved) log_call("rename", from, to);
  return moved;
}

// The fault matches against the whole search pattern, wildcard included. This call also fetches
// the first entry, so ReadDir faults begin with the second.
HANDLE faulty_find_first_file(const char* pattern, WIN32_FIND_DATAA* entry) {
  int error;
  if (should_fail(FaultCall::OpenDir, pattern, &error)) return INVALID_HANDLE_VALUE;
  return real().find_first_file(pattern, entry);
}

// FALSE also ends a normal listing, with ERROR_NO_MORE_FILES as the last error; the number that
// should_fail() sets is what marks a failure.
BOOL faulty_find_next_file(HANDLE search, WIN32_FIND_DATAA* entry) {
  int error;
  if (should_fail(FaultCall::ReadDir, nullptr, &error)) return FALSE;
  return real().find_next_file(search, entry);
}

BOOL faulty_find_close(HANDLE search) {
  int error;
  const bool fail = should_fail(FaultCall::CloseDir, nullptr, &error);
  const BOOL closed = real().find_close(search);  // the search ends either way
  return fail ? FALSE : closed;
}

BOOL faulty_move_by_handle(HANDLE file, const char* path) {
  int error;
  if (should_fail(FaultCall::Rename, path, &error)) return FALSE;
  const BOOL moved = real().move_by_handle(file, path);
  if (moved) {
    // The log line needs the old path, so it must be written before the entry is overwritten.
    log_call("rename", path_of(file), path);
    open_paths()[file] = path;
  }
  return moved;
}

HANDLE faulty_open_process(DWORD id) {
  int error;
  if (should_fail(FaultCall::Process, nullptr, &error)) return nullptr;
  return real().open_process(id);
}

// Shares the Process kind with faulty_open_process(). Where a check makes both calls in turn, skip
// 1 and times 1 let the process open and fail only the query of its exit code.
BOOL faulty_get_exit_code_process(HANDLE process, DWORD* code) {
  int error;
  if (should_fail(FaultCall::Process, nullptr, &error)) return FALSE;
  return real().get_exit_code_process(process, code);
}

// A planned failure skips the real release, so the calling thread still owns the mutex. It shares
// the Lock kind with faulty_create_mutex() but has no name to match.
BOOL faulty_release_mutex(HANDLE mutex) {
  int error;
  if (should_fail(FaultCall::Lock, nullptr, &error)) return FALSE;
  return real().release_mutex(mutex);
}

// FALSE is also what Windows gives for a handle redirected to a file, so a planned failure can
// look like output that is no console.
BOOL faulty_get_console_mode(HANDLE console, DWORD* mode) {
  int error;
  if (should_fail(FaultCall::Terminal, nullptr, &error)) return FALSE;
  return real().get_console_mode(console, mode);
}

void faulty_console_write(const char* bytes, std::size_t count) {
  if (!capture_console_write(bytes, count)) real().console_write(bytes, count);
}

}  // namespace

// Files still open keep their entries in open_paths().
void reset_platform_faults() {}  // the Windows layer keeps nothing beside the plan

// Repeating it is harmless, as it stores the same pointers again.
void install_faulty_calls() {
  WindowsCalls& calls = windows_calls();
  calls.create_file = faulty_create_file;
  calls.read_file = faulty_read_file;
  calls.write_file = faulty_write_file;
  calls.set_file_pointer = faulty_set_file_pointer;
  calls.flush_file_buffers = faulty_flush_file_buffers;
  calls.close_handle = faulty_close_handle;
  calls.set_end_of_file = faulty_set_end_of_file;
  calls.query_handle = faulty_query_handle;
  calls.set_delete_on_close = faulty_set_delete_on_close;
  calls.rename_by_handle = faulty_rename_by_handle;
  calls.create_mutex = faulty_create_mutex;
  calls.wait_for_object = faulty_wait_for_object;
  calls.query_status = faulty_query_status;
  calls.get_file_attributes = faulty_get_file_attributes;
  calls.create_directory = faulty_create_directory;
  calls.delete_file = faulty_delete_file;
  calls.move_file = faulty_move_file;
  calls.find_first_file = faulty_find_first_file;
  calls.find_next_file = faulty_find_next_file;
  calls.find_close = faulty_find_close;
  calls.console_write = faulty_console_write;
  calls.move_by_handle = faulty_move_by_handle;
  calls.open_process = faulty_open_process;
  calls.get_exit_code_process = faulty_get_exit_code_process;
  calls.release_mutex = faulty_release_mutex;
  calls.get_console_mode = faulty_get_console_mode;
  // The process id, the standard handle, the key read and the console flush
  // cannot fail: they stay as they are.
  calls.replace_file = faulty_replace_file;
}

}  // namespace fvsort
