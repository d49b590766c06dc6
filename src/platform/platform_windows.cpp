// The Windows implementation of the platform layer. Paths are byte strings in
// the ANSI code page (the A functions); every operating-system call goes
// through the table of windows_calls.h, so that tests can make it fail.
#include <conio.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_search_names.h"
#include "platform/platform.h"
#include "platform/windows_calls.h"

namespace fvsort {
namespace {

// The C run-time error number of the latest failing call; kUnexpectedEnd
// after a short read.
constexpr int kUnexpectedEnd = -1;
int g_error = 0;

// The C run-time's own translation of system errors to error numbers, which
// its file functions use before strerror() gives the text.
int error_number(DWORD code) {
  if ((code & kInjectedErrorBit) != 0) return static_cast<int>(code & 0xFFFF);
  struct Entry {
    DWORD code;
    int error;
  };
  static const Entry kTable[] = {
      {ERROR_INVALID_FUNCTION, EINVAL},
      {ERROR_FILE_NOT_FOUND, ENOENT},
      {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_INVALID_HANDLE, EBADF},
      {ERROR_ARENA_TRASHED, ENOMEM},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
      {ERROR_INVALID_BLOCK, ENOMEM},
      {ERROR_BAD_ENVIRONMENT, E2BIG},
      {ERROR_BAD_FORMAT, ENOEXEC},
      {ERROR_INVALID_ACCESS, EINVAL},
      {ERROR_INVALID_DATA, EINVAL},
      {ERROR_INVALID_DRIVE, ENOENT},
      {ERROR_CURRENT_DIRECTORY, EACCES},
      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_NO_MORE_FILES, ENOENT},
      {ERROR_LOCK_VIOLATION, EACCES},
      {ERROR_BAD_NETPATH, ENOENT},
      {ERROR_NETWORK_ACCESS_DENIED, EACCES},
      {ERROR_BAD_NET_NAME, ENOENT},
      {ERROR_FILE_EXISTS, EEXIST},
      {ERROR_CANNOT_MAKE, EACCES},
      {ERROR_FAIL_I24, EACCES},
      {ERROR_INVALID_PARAMETER, EINVAL},
      {ERROR_NO_PROC_SLOTS, EAGAIN},
      {ERROR_DRIVE_LOCKED, EACCES},
      {ERROR_BROKEN_PIPE, EPIPE},
      {ERROR_DISK_FULL, ENOSPC},
      {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_INVALID_TARGET_HANDLE, EBADF},
      {ERROR_WAIT_NO_CHILDREN, ECHILD},
      {ERROR_CHILD_NOT_COMPLETE, ECHILD},
      {ERROR_DIRECT_ACCESS_HANDLE, EBADF},
      {ERROR_NEGATIVE_SEEK, EINVAL},
      {ERROR_SEEK_ON_DEVICE, EACCES},
      {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {ERROR_NOT_LOCKED, EACCES},
      {ERROR_BAD_PATHNAME, ENOENT},
      {ERROR_MAX_THRDS_REACHED, EAGAIN},
      {ERROR_LOCK_FAILED, EACCES},
      {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_FILENAME_EXCED_RANGE, ENOENT},
      {ERROR_NESTING_NOT_ALLOWED, EAGAIN},
      {ERROR_NOT_ENOUGH_QUOTA, ENOMEM},
  };
  for (const Entry& entry : kTable) {
    if (entry.code == code) return entry.error;
  }
  if (code >= ERROR_WRITE_PROTECT && code <= ERROR_SHARING_BUFFER_EXCEEDED) return EACCES;
  if (code >= ERROR_INVALID_STARTING_CODESEG && code <= ERROR_INFLOOP_IN_RELOC_CHAIN) {
    return ENOEXEC;
  }
  return EINVAL;
}

DWORD record_error() {
  const DWORD code = GetLastError();
  g_error = error_number(code);
  return code;
}

bool is_name_taken_error(DWORD code) {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ||
         error_number(code) == EEXIST;
}

HANDLE real_create_file(const char* path, DWORD access, DWORD share, DWORD disposition,
                        DWORD flags) {
  return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}

BOOL real_read_file(HANDLE file, void* bytes, DWORD count, DWORD* got) {
  return ReadFile(file, bytes, count, got, nullptr);
}

BOOL real_write_file(HANDLE file, const void* bytes, DWORD count, DWORD* put) {
  return WriteFile(file, bytes, count, put, nullptr);
}

BOOL real_set_file_pointer(HANDLE file, LARGE_INTEGER offset) {
  return SetFilePointerEx(file, offset, nullptr, FILE_BEGIN);
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

BOOL real_query_status(const char* path, PathStatus* status) {
  // Asking for the attributes only is never refused for sharing, and
  // backup semantics let the same call open a folder.
  const HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FALSE;
  BY_HANDLE_FILE_INFORMATION information;
  const BOOL queried = GetFileInformationByHandle(handle, &information);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!queried) {
    SetLastError(error);
    return FALSE;
  }
  status->attributes = information.dwFileAttributes;
  status->size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                 information.nFileSizeLow;
  return TRUE;
}

BOOL real_create_directory(const char* path) { return CreateDirectoryA(path, nullptr); }

BOOL real_move_file(const char* from, const char* to) { return MoveFileExA(from, to, 0); }

void real_console_write(const char* bytes, std::size_t count) {
  // Standard output is a text-mode stream: each "\n" reaches the console as
  // CR LF, as every Windows console program writes it.
  std::fwrite(bytes, 1, count, stdout);
}

const WindowsCalls kRealCalls = {
    real_create_file,      real_read_file, real_write_file,    real_set_file_pointer,
    FlushFileBuffers,      CloseHandle,    real_query_status,  GetFileAttributesA,
    real_create_directory, DeleteFileA,    real_move_file,     FindFirstFileA,
    FindNextFileA,         FindClose,      real_console_write,
};

WindowsCalls g_calls = kRealCalls;

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file.handle); }

// Files created for writing since the last flush: their data reach stable
// storage when sync_file_system() flushes them one by one, as Windows gives
// no unprivileged program a flush of a whole volume.
std::vector<std::string> g_unflushed;

void forget_unflushed(const char* path) {
  for (std::size_t i = 0; i < g_unflushed.size(); ++i) {
    if (g_unflushed[i] == path) {
      g_unflushed.erase(g_unflushed.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool open_with(const char* path, DWORD access, DWORD disposition, DWORD flags,
               FileHandle* file) {
  const HANDLE handle = g_calls.create_file(path, access, kShareAll, disposition, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    record_error();
    file->handle = -1;
    return false;
  }
  file->handle = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Flushes a file or a folder through a handle of its own.
bool flush_path(const char* path, DWORD flags) {
  FileHandle handle;
  if (!open_with(path, GENERIC_WRITE, OPEN_EXISTING, flags, &handle)) return false;
  bool flushed = true;
  if (!g_calls.flush_file_buffers(handle_of(handle))) {
    record_error();
    flushed = false;
  }
  close_file(&handle);
  return flushed;
}

}  // namespace

WindowsCalls& windows_calls() { return g_calls; }
const WindowsCalls& real_windows_calls() { return kRealCalls; }

const char* last_error_text() {
  if (g_error == kUnexpectedEnd) return "Unexpected end of file";
  return std::strerror(g_error);
}

void note_unexpected_end() { g_error = kUnexpectedEnd; }

char folder_separator() { return '\\'; }

void console_write(const char* bytes, std::size_t count) {
  g_calls.console_write(bytes, count);
}

bool converts_nordic_letters() { return true; }

void console_flush() { std::fflush(stdout); }

void wait_for_key() {
  console_flush();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) {
    _getch();
    return;
  }
  // No console: one byte of whatever standard input is; a missing or closed
  // input, its end and any error end the wait at once.
  unsigned char key;
  DWORD got;
  if (input != nullptr && input != INVALID_HANDLE_VALUE) {
    ReadFile(input, &key, 1, &got, nullptr);
  }
}

PathKind query_path(const char* path) {
  // The folder's own entry: "folder\." names the folder itself, and a file
  // at that name is found as the file it is.
  std::string probe(path);
  if (probe.empty() || !is_separator(probe.back())) probe.push_back('\\');
  probe.push_back('.');
  PathStatus status;
  if (!g_calls.query_status(probe.c_str(), &status)) {
    record_error();
    return PathKind::Missing;
  }
  return (status.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder
                                                             : PathKind::Other;
}

bool name_taken(const char* path) {
  // The attributes of the entry itself: a link counts as taken, also one
  // whose target is gone. Names are compared as the file system compares
  // them, so "X.txt" is taken by "x.TXT".
  return g_calls.get_file_attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool query_file_size(const char* path, std::int64_t* size) {
  PathStatus status;
  if (!g_calls.query_status(path, &status)) {
    record_error();
    return false;
  }
  *size = static_cast<std::int64_t>(status.size);
  return true;
}

bool may_create_entry(const char* path) {
  std::string parent(path);
  const std::size_t separator = parent.find_last_of("\\/");
  if (separator == std::string::npos) {
    parent = ".";
  } else {
    parent.resize(separator + 1);
  }
  parent.push_back('.');  // the folder's own entry, as query_path asks it
  PathStatus status;
  if (!g_calls.query_status(parent.c_str(), &status)) {
    record_error();
    return false;
  }
  if ((status.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    g_error = ENOENT;  // what creating an entry below a file meets here
    return false;
  }
  // Whether the folder accepts new entries is a matter of its access control
  // list; the creation itself tells.
  return true;
}

bool create_folder(const char* path) {
  if (!g_calls.create_directory(path)) {
    record_error();
    return false;
  }
  return true;
}

bool delete_file(const char* path) {
  // DeleteFile never removes a folder.
  if (!g_calls.delete_file(path)) {
    record_error();
    return false;
  }
  forget_unflushed(path);
  return true;
}

bool start_file_search(const char* folder, const char* pattern, FileSearch* search) {
  search->folder = folder;
  search->names.clear();
  search->next = 0;
  // Every entry is listed and matched by the one wildcard rule, so that
  // short 8.3 aliases never make a name match ("*.xml" would otherwise find
  // "a.xmlold" through its alias "A~1.XML").
  const std::string every = search->folder + "*";
  WIN32_FIND_DATAA entry;
  const HANDLE listing = g_calls.find_first_file(every.c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) {
    record_error();
    return false;
  }
  do {
    if (wildcard_match(pattern, entry.cFileName))
      search->names.emplace_back(entry.cFileName);
  } while (g_calls.find_next_file(listing, &entry));
  g_calls.find_close(listing);
  sort_found_names(&search->names);
  return !search->names.empty();
}

bool next_found_file(FileSearch* search, FoundFile* found) {
  std::string path;
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    path.assign(search->folder).append(name);
    PathStatus status;
    if (!g_calls.query_status(path.c_str(), &status)) continue;
    found->name = name;
    found->attributes =
        (status.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kFolderAttribute : 0;
    // The full 64-bit size decides: a file of 2 GiB or more is passed on as
    // -1 and is never split, copied or deleted by a truncated size.
    found->size = status.size <= INT32_MAX ? static_cast<std::int32_t>(status.size) : -1;
    return true;
  }
  return false;
}

void end_file_search(FileSearch* search) {
  search->names.clear();
  search->names.shrink_to_fit();
  search->next = 0;
}

bool open_for_reading(const char* path, FileHandle* file) {
  return open_with(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, file);
}

bool open_for_writing(const char* path, FileHandle* file) {
  return open_with(path, GENERIC_WRITE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, file);
}

bool create_new_file(const char* path, FileHandle* file) {
  if (!open_with(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, file)) {
    return false;
  }
  g_unflushed.emplace_back(path);
  return true;
}

std::int64_t read_file(FileHandle file, void* bytes, std::size_t count) {
  const DWORD asked = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
  DWORD got = 0;
  if (!g_calls.read_file(handle_of(file), bytes, asked, &got)) {
    // The writing end of a pipe closed: the end of the input.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    record_error();
    return -1;
  }
  return got;
}

bool write_file(FileHandle file, const void* bytes, std::size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const DWORD asked = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD put = 0;
    if (!g_calls.write_file(handle_of(file), next, asked, &put)) {
      record_error();
      return false;
    }
    next += put;
    count -= put;
  }
  return true;
}

bool seek_file(FileHandle file, std::int64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (!g_calls.set_file_pointer(handle_of(file), position)) {
    record_error();
    return false;
  }
  return true;
}

bool sync_file(FileHandle file) {
  if (!g_calls.flush_file_buffers(handle_of(file))) {
    record_error();
    return false;
  }
  return true;
}

bool close_file(FileHandle* file) {
  const HANDLE handle = handle_of(*file);
  file->handle = -1;
  if (!g_calls.close_handle(handle)) {
    record_error();
    return false;
  }
  return true;
}

PublishResult publish_file(const char* temporary_path, const char* final_path) {
  if (g_calls.move_file(temporary_path, final_path)) {
    for (std::string& unflushed : g_unflushed) {
      if (unflushed == temporary_path) unflushed = final_path;
    }
    return PublishResult::Published;
  }
  const DWORD code = record_error();
  return is_name_taken_error(code) ? PublishResult::NameTaken : PublishResult::Failed;
}

bool sync_folder(const char* folder) {
  if (flush_path(folder, FILE_FLAG_BACKUP_SEMANTICS)) return true;
  // File systems that keep names in a journal of their own (NTFS) refuse
  // to flush a folder; the flush of the files in it commits that journal.
  return g_error == EACCES || g_error == EINVAL;
}

bool sync_file_system(const char* folder) {
  while (!g_unflushed.empty()) {
    if (!flush_path(g_unflushed.back().c_str(), FILE_ATTRIBUTE_NORMAL)) return false;
    g_unflushed.pop_back();
  }
  return sync_folder(folder);
}

}  // namespace fvsort
