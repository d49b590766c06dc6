// The Windows implementation of the platform layer. Paths are byte strings in
// the ANSI code page (the A functions); every operating-system call goes
// through the table of windows_calls.h, so that tests can make it fail.
#include <conio.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_common.h"
#include "platform/windows_calls.h"

namespace fvsort {
namespace {

// The C run-time's own translation of system errors to error numbers, which
// its file functions use before strerror() gives the text.
struct ErrorEntry {
  DWORD code;
  int error;
};
const ErrorEntry kErrorTable[] = {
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

int error_number(DWORD code) {
  if ((code & kInjectedErrorBit) != 0) return static_cast<int>(code & 0xFFFF);
  for (const ErrorEntry& entry : kErrorTable) {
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
  g_platform_error = error_number(code);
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

BOOL real_query_handle(HANDLE file, PathStatus* status) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) return FALSE;
  status->attributes = information.dwFileAttributes;
  status->size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) |
                 information.nFileSizeLow;
  status->volume = information.dwVolumeSerialNumber;
  status->links = information.nNumberOfLinks;
  status->index = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
                  information.nFileIndexLow;
  status->modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
      information.ftLastWriteTime.dwLowDateTime);
  return TRUE;
}

BOOL real_query_status(const char* path, PathStatus* status) {
  // Asking for the attributes only is never refused for sharing, and
  // backup semantics let the same call open a folder.
  const HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FALSE;
  const BOOL queried = real_query_handle(handle, status);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!queried) SetLastError(error);
  return queried;
}

BOOL real_set_delete_on_close(HANDLE file, BOOL delete_file) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = delete_file ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                    sizeof disposition);
}

BOOL real_rename_by_handle(HANDLE file, const char* path) {
  // The rename takes a path of the native form: "\??\C:\..." or
  // "\??\UNC\server\share\...", in UTF-16.
  const int wide_length = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (wide_length <= 0) return FALSE;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path, -1, &wide[0], wide_length);
  const DWORD full_length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (full_length == 0) return FALSE;
  std::wstring full(full_length, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), full_length, &full[0], nullptr);
  if (got == 0 || got >= full_length) return FALSE;
  full.resize(got);
  std::wstring native;
  if (full.compare(0, 4, L"\\\\?\\") == 0) {
    native = L"\\??\\" + full.substr(4);
  } else if (full.compare(0, 2, L"\\\\") == 0) {
    native = L"\\??\\UNC\\" + full.substr(2);
  } else {
    native = L"\\??\\" + full;
  }
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + native.size() * sizeof(WCHAR);
  std::vector<unsigned char> buffer(bytes, 0);
  FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(native.size() * sizeof(WCHAR));
  std::memcpy(rename->FileName, native.data(), native.size() * sizeof(WCHAR));
  return SetFileInformationByHandle(file, FileRenameInfo, rename,
                                    static_cast<DWORD>(bytes));
}

HANDLE real_create_mutex(const char* name) { return CreateMutexA(nullptr, FALSE, name); }

BOOL real_create_directory(const char* path) { return CreateDirectoryA(path, nullptr); }

BOOL real_move_file(const char* from, const char* to) { return MoveFileExA(from, to, 0); }

BOOL real_replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void real_console_write(const char* bytes, std::size_t count) {
  // Standard output is a text-mode stream: each "\n" reaches the console as
  // CR LF, as every Windows console program writes it.
  std::fwrite(bytes, 1, count, stdout);
}

HANDLE real_open_process(DWORD id) {
  return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
}

void real_console_flush() { std::fflush(stdout); }

const WindowsCalls kRealCalls = {
    real_create_file,
    real_read_file,
    real_write_file,
    real_set_file_pointer,
    FlushFileBuffers,
    CloseHandle,
    SetEndOfFile,
    real_query_handle,
    real_set_delete_on_close,
    real_rename_by_handle,
    real_create_mutex,
    WaitForSingleObject,
    real_query_status,
    GetFileAttributesA,
    real_create_directory,
    DeleteFileA,
    real_move_file,
    FindFirstFileA,
    FindNextFileA,
    FindClose,
    real_console_write,
    real_rename_by_handle,
    real_open_process,
    GetExitCodeProcess,
    GetCurrentProcessId,
    ReleaseMutex,
    GetStdHandle,
    GetConsoleMode,
    _getch,
    real_console_flush,
    real_replace_file,
};

WindowsCalls g_calls = kRealCalls;

HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file.handle); }

// Pending files finished since the last flush: their data reach stable
// storage when make_pending_files_durable() flushes them one by one through
// their own handles, as Windows gives no unprivileged program a flush of a
// whole volume.
std::vector<HANDLE> g_unflushed;

void forget_unflushed(HANDLE handle) {
  g_unflushed.erase(std::remove(g_unflushed.begin(), g_unflushed.end(), handle),
                    g_unflushed.end());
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

// "folder\.": the folder's own entry, which names the folder itself (and a
// file at that name as the file it is).
std::string folder_probe(const char* folder) {
  std::string probe(folder);
  if (probe.empty() || !is_separator(probe.back())) probe.push_back('\\');
  probe.push_back('.');
  return probe;
}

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

char folder_separator() { return '\\'; }

void start_platform_run() {
  g_unflushed.clear();
  forget_cleaned_folders();
}

void console_write(const char* bytes, std::size_t count) {
  g_calls.console_write(bytes, count);
}

// The console and the log get the six letters in their own codes, as every
// Windows program of this kind writes them.
bool converts_nordic_letters() { return true; }

void console_flush() { g_calls.console_flush(); }

void wait_for_key() {
  console_flush();
  const HANDLE input = g_calls.get_std_handle(STD_INPUT_HANDLE);
  DWORD mode;
  if (input != nullptr && input != INVALID_HANDLE_VALUE &&
      g_calls.get_console_mode(input, &mode)) {
    g_calls.read_key();
    return;
  }
  // No console: one byte of whatever standard input is; a missing or closed
  // input, its end and any error end the wait at once.
  unsigned char key;
  DWORD got;
  if (input != nullptr && input != INVALID_HANDLE_VALUE) {
    g_calls.read_file(input, &key, 1, &got);
  }
}

PathKind query_path(const char* path) {
  const std::string probe = folder_probe(path);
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
    g_platform_error = ENOENT;  // what creating an entry below a file meets here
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
  return true;
}

namespace {

// Appends the names that the listing of listed (a folder and a system
// pattern) gives and that match pattern by the wildcard rule, folders left
// out unless with_folders. False when the listing fails (error text set).
bool find_names(const std::string& listed, const char* pattern, bool with_folders,
                std::vector<std::string>* names) {
  WIN32_FIND_DATAA entry;
  const HANDLE listing = g_calls.find_first_file(listed.c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE) {
    // No entry at all (a drive's root folder has no "." entry) is no failure.
    return record_error() == ERROR_FILE_NOT_FOUND;
  }
  do {
    const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((with_folders || !folder) && wildcard_match(pattern, entry.cFileName)) {
      names->emplace_back(entry.cFileName);
    }
  } while (g_calls.find_next_file(listing, &entry));
  const bool read = GetLastError() == ERROR_NO_MORE_FILES;
  if (!read) record_error();
  const int error = g_platform_error;
  g_calls.find_close(listing);
  g_platform_error = error;
  return read;
}

}  // namespace

// Every entry is listed and matched by the one wildcard rule, so that short
// 8.3 aliases never make a name match ("*.xml" would otherwise find
// "a.xmlold" through its alias "A~1.XML").
bool list_matching_names(const char* folder, const char* pattern,
                         std::vector<std::string>* names) {
  return find_names(std::string(folder) + "*", pattern, true, names);
}

// Only the names that the system finds for the temporaries' pattern are
// listed; the long name decides, never a short alias that matched it.
void list_temporary_names(const char* folder, std::vector<std::string>* names) {
  const char* const kPattern = "~fvsort-*.tmp";
  find_names(std::string(folder) + kPattern, kPattern, false, names);
}

bool query_listed_entry(const char* path, bool* is_folder, std::int64_t* size) {
  PathStatus status;
  if (!g_calls.query_status(path, &status)) return false;
  *is_folder = (status.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  *size = static_cast<std::int64_t>(status.size);
  return true;
}

bool open_for_reading(const char* path, FileHandle* file) {
  return open_with(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, file);
}

bool open_own_file(const char* path, FileHandle* file) {
  // The entry itself is opened, never what a link or reparse point leads
  // to, and looked at before anything is changed.
  if (open_with(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, file)) {
    PathStatus status;
    if (g_calls.query_handle(handle_of(*file), &status) &&
        (status.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ==
            0 &&
        status.links == 1) {
      if (g_calls.set_end_of_file(handle_of(*file))) return true;
      record_error();
      close_file(file);
      return false;
    }
    close_file(file);  // a link, or a file with other names
  } else if (g_platform_error != EACCES) {
    return false;
  }
  // What stands there goes (a link itself, never its target), and a new
  // regular file takes its name.
  g_calls.delete_file(path);
  return open_with(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, file);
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

bool close_file(FileHandle* file) {
  const HANDLE handle = handle_of(*file);
  file->handle = -1;
  if (!g_calls.close_handle(handle)) {
    record_error();
    return false;
  }
  return true;
}

void error_write(const char* bytes, std::size_t count) {
  std::fwrite(bytes, 1, count, stderr);
  std::fflush(stderr);
}

bool is_regular_file(const char* path) {
  PathStatus status;
  if (!g_calls.query_status(path, &status)) {
    record_error();
    return false;
  }
  if ((status.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0) {
    return true;
  }
  g_platform_error = EACCES;
  return false;
}

std::string current_folder() {
  char buffer[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (length == 0 || length > MAX_PATH) return std::string();
  return std::string(buffer, length);
}

bool path_as_utf8(const std::string& path, std::string* utf8) {
  utf8->clear();
  if (path.empty()) return true;
  const int size = static_cast<int>(path.size());
  const int wide_length =
      MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), size, nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), size, &wide[0],
                      wide_length);
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0,
                                         nullptr, nullptr);
  if (length <= 0) return false;
  utf8->resize(static_cast<std::size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &(*utf8)[0], length, nullptr,
                      nullptr);
  return true;
}

bool sync_open_file(FileHandle file) {
  if (g_calls.flush_file_buffers(handle_of(file))) return true;
  record_error();
  return false;
}

bool replace_name(const char* from, const char* to) {
  if (g_calls.replace_file(from, to)) return true;
  record_error();
  return false;
}

namespace {

void identity_of(const PathStatus& status, FileIdentity* identity) {
  identity->volume = status.volume;
  identity->number = status.index;
  identity->size = static_cast<std::int64_t>(status.size);
  identity->modified = status.modified;
}

}  // namespace

bool query_open_file_identity(FileHandle file, FileIdentity* identity) {
  PathStatus status;
  if (!g_calls.query_handle(handle_of(file), &status)) {
    record_error();
    return false;
  }
  identity_of(status, identity);
  return true;
}

bool query_file_identity(const char* path, FileIdentity* identity) {
  PathStatus status;
  if (!g_calls.query_status(path, &status)) {
    record_error();
    return false;
  }
  identity_of(status, identity);
  return true;
}

// A share mode without FILE_SHARE_WRITE is refused with a sharing violation
// while any handle of the file has write access, and from then on no one can
// open it for writing while the source is handled. DELETE access lets the
// handle rename the file later. A handle that another process holds without
// sharing deletion refuses that access as well: the file is then opened
// again without it, which tells a writer from such a reader.
SourceOpen open_source_file(const char* path, FileHandle* file) {
  constexpr DWORD kDenyWriting = FILE_SHARE_READ | FILE_SHARE_DELETE;
  const DWORD kAccesses[] = {GENERIC_READ | DELETE, GENERIC_READ};
  DWORD code = ERROR_SUCCESS;
  for (const DWORD access : kAccesses) {
    const HANDLE handle = g_calls.create_file(path, access, kDenyWriting, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL);
    if (handle != INVALID_HANDLE_VALUE) {
      file->handle = reinterpret_cast<std::intptr_t>(handle);
      return SourceOpen::Opened;
    }
    code = record_error();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED) break;
  }
  file->handle = -1;
  return code == ERROR_SHARING_VIOLATION ? SourceOpen::BeingWritten : SourceOpen::Failed;
}

namespace {}  // namespace

// True unless the process with this id has ended (or never was): a process
// that cannot be opened for lack of rights still runs.
bool process_runs(std::uint64_t id) {
  if (id == 0 || id > MAXDWORD) return false;
  const HANDLE process = g_calls.open_process(static_cast<DWORD>(id));
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // An ended process lives on as an object while handles to it are open.
  const bool runs = g_calls.get_exit_code_process(process, &code) && code == STILL_ACTIVE;
  g_calls.close_handle(process);
  return runs;
}

std::uint64_t current_process_id() { return g_calls.get_current_process_id(); }

// A hidden temporary that the system deletes when its handle closes, also
// when the process is killed, unless it is published first. A run that ends
// between cancelling that deletion and the rename leaves it behind, for a
// later run to remove. DELETE access lets the handle rename the file and
// cancel its deletion.
TemporaryCreation create_temporary_file(const char* path, FileHandle* file) {
  if (!open_with(path, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW,
                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, file)) {
    return g_platform_error == EEXIST ? TemporaryCreation::NameTaken
                                      : TemporaryCreation::Failed;
  }
  if (g_calls.set_delete_on_close(handle_of(*file), TRUE))
    return TemporaryCreation::Created;
  record_error();
  const int error = g_platform_error;
  close_file(file);
  g_calls.delete_file(path);
  g_platform_error = error;
  return TemporaryCreation::Failed;
}

bool can_move_file(const char* path, const char* folder) {
  // A reparse point (a symbolic link or a junction) is copied, never moved.
  const DWORD attributes = g_calls.get_file_attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return false;
  }
  const std::string probe = folder_probe(folder);
  PathStatus file_status, folder_status;
  return g_calls.query_status(path, &file_status) &&
         g_calls.query_status(probe.c_str(), &folder_status) &&
         file_status.volume == folder_status.volume;
}

// Every pending file is a named temporary here (see create_temporary_file):
// hidden, and deleted by the system when its handle closes unless published.
bool create_pending_file(const char* folder, PendingFile* pending) {
  pending->volume = 0;
  return create_named_temporary(folder, pending);
}

bool finish_pending_file(PendingFile* pending) {
  g_unflushed.push_back(handle_of(pending->file));
  return true;
}

// FlushFileBuffers of each file, through its own handle.
bool make_pending_files_durable() {
  bool flushed = true;
  for (const HANDLE handle : g_unflushed) {
    if (!g_calls.flush_file_buffers(handle)) {
      record_error();
      flushed = false;
      break;
    }
  }
  g_unflushed.clear();
  return flushed;
}

// A rename by handle without replacing.
PublishResult publish_pending_file(PendingFile* pending, const char* final_path) {
  const HANDLE handle = handle_of(pending->file);
  // The deletion is cancelled for the rename and set again when the name
  // turns out to be taken.
  if (!g_calls.set_delete_on_close(handle, FALSE)) {
    record_error();
    return PublishResult::Failed;
  }
  if (!g_calls.rename_by_handle(handle, final_path)) {
    const DWORD code = record_error();
    const int error = g_platform_error;
    if (!g_calls.set_delete_on_close(handle, TRUE)) return PublishResult::Failed;
    g_platform_error = error;
    return is_name_taken_error(code) ? PublishResult::NameTaken : PublishResult::Failed;
  }
  forget_unflushed(handle);
  close_file(&pending->file);
  pending->temporary[0] = '\0';
  return PublishResult::Published;
}

void discard_pending_file(PendingFile* pending) {
  if (is_open(pending->file)) {
    forget_unflushed(handle_of(pending->file));
    close_file(&pending->file);  // the system deletes the file now
  }
  pending->temporary[0] = '\0';
}

namespace {

PublishResult move_result(BOOL moved) {
  if (moved) return PublishResult::Published;
  const DWORD code = record_error();
  if (is_name_taken_error(code)) return PublishResult::NameTaken;
  return PublishResult::Refused;
}

}  // namespace

PublishResult move_file(const char* from, const char* to) {
  return move_result(g_calls.move_file(from, to));
}

// The very file that was opened gets the new name, whatever stands at from
// by now: a rename by its handle, never replacing.
PublishResult move_open_file(FileHandle file, const char*, const char* to) {
  return move_result(g_calls.move_by_handle(handle_of(file), to));
}

// The very file that is renamed is the one opened and queried here.
SourceOpen open_source_for_move(const char* path, FileHandle* file,
                                FileIdentity* identity) {
  const SourceOpen opened = open_source_file(path, file);
  if (opened != SourceOpen::Opened && opened != SourceOpen::OpenedUnchecked) {
    return opened;
  }
  if (query_open_file_identity(*file, identity)) return opened;
  const int error = g_platform_error;
  close_file(file);
  g_platform_error = error;
  return SourceOpen::Failed;
}

// A read-only file cannot be deleted; whether the file's or its folder's
// access control grants deletion, an open that asks for DELETE access tells.
// A sharing violation (another process holds the file open without sharing
// deletion, as a writer does) says nothing about the right: the check for a
// writer decides such a source.
bool may_remove_entry(const char* path) {
  const DWORD attributes = g_calls.get_file_attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    record_error();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    g_platform_error = EACCES;
    return false;
  }
  const HANDLE probe =
      g_calls.create_file(path, DELETE | FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (probe != INVALID_HANDLE_VALUE) {
    g_calls.close_handle(probe);
    return true;
  }
  // The C run-time counts a sharing violation as EACCES as well.
  return record_error() == ERROR_SHARING_VIOLATION || g_platform_error != EACCES;
}

// A flush of each folder.
bool make_names_durable(const char* const* folders, int count) {
  for (int i = 0; i < count; ++i) {
    std::string folder(folders[i]);
    if (folder.size() > 1 && is_separator(folder.back())) folder.pop_back();
    // File systems that keep names in a journal of their own (NTFS) refuse
    // to flush a folder; the flush of the files in it commits that journal.
    if (!flush_path(folder.c_str(), FILE_FLAG_BACKUP_SEMANTICS) &&
        g_platform_error != EACCES && g_platform_error != EINVAL) {
      return false;
    }
  }
  return true;
}

std::int64_t raise_open_file_limit() {
  // Windows limits a process's handles only by its memory (about 16 million).
  return 1 << 24;
}

LockResult lock_folder(const char* folder, bool wait, FolderLock* lock) {
  // The lock is a named mutex of the folder's identity (its volume and file
  // number), the same however the folder is spelt: it needs no file, and the
  // system releases it when its process ends in any way.
  const std::string probe = folder_probe(folder);
  const HANDLE handle =
      g_calls.create_file(probe.c_str(), FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    record_error();
    return LockResult::Failed;
  }
  PathStatus status;
  const BOOL known = g_calls.query_handle(handle, &status);
  if (!known) record_error();
  g_calls.close_handle(handle);
  if (!known) return LockResult::Failed;
  lock->volume = status.volume;
  lock->number = status.index;
  char name[80];
  std::snprintf(name, sizeof name, "Global\\fvsort-run-%08lx-%08lx%08lx",
                static_cast<unsigned long>(status.volume),
                static_cast<unsigned long>(status.index >> 32),
                static_cast<unsigned long>(status.index & 0xFFFFFFFFu));
  const HANDLE mutex = g_calls.create_mutex(name);
  if (mutex == nullptr) {
    record_error();
    return LockResult::Failed;
  }
  // An abandoned mutex is one whose holder ended without releasing it: the
  // lock is this run's now.
  const DWORD waited = g_calls.wait_for_object(mutex, wait ? INFINITE : 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    lock->handle.handle = reinterpret_cast<std::intptr_t>(mutex);
    return LockResult::Locked;
  }
  if (waited != WAIT_TIMEOUT) record_error();
  const int error = g_platform_error;
  g_calls.close_handle(mutex);
  g_platform_error = error;
  return waited == WAIT_TIMEOUT ? LockResult::Busy : LockResult::Failed;
}

void unlock_folder(FolderLock* lock) {
  if (!is_open(lock->handle)) return;
  g_calls.release_mutex(handle_of(lock->handle));
  close_file(&lock->handle);
}

bool lock_still_names_folder(const FolderLock& lock, const char* folder) {
  const std::string probe = folder_probe(folder);
  PathStatus status;
  if (!g_calls.query_status(probe.c_str(), &status)) {
    record_error();
    return false;
  }
  return (status.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         status.volume == lock.volume && status.index == lock.number;
}

}  // namespace fvsort
