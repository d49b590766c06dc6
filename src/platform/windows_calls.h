// The table of operating-system calls that the Windows platform layer makes.
// Tests swap entries of it to make chosen calls fail (see platform_faulty.h).
#ifndef FVSORT_PLATFORM_WINDOWS_CALLS_H_
#define FVSORT_PLATFORM_WINDOWS_CALLS_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace fvsort {

/// What a status query of a path finds (links followed).
struct PathStatus {
  DWORD attributes;
  std::uint64_t size;
  DWORD volume;           // the serial number of the volume that holds it
  DWORD links;            // the names the file has
  std::uint64_t index;    // the file's index on its volume
  std::int64_t modified;  // the last write time, in 100 ns units since 1601
};

/// Each entry behaves as the Win32 function it is named after and leaves its
/// error in GetLastError().
struct WindowsCalls {
  HANDLE(*create_file)
  (const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  BOOL (*read_file)(HANDLE file, void* bytes, DWORD count, DWORD* got);
  BOOL (*write_file)(HANDLE file, const void* bytes, DWORD count, DWORD* put);
  BOOL (*set_file_pointer)(HANDLE file, LARGE_INTEGER offset);
  BOOL (*flush_file_buffers)(HANDLE file);
  BOOL (*close_handle)(HANDLE file);
  /// SetEndOfFile at the current position.
  BOOL (*set_end_of_file)(HANDLE file);
  /// GetFileInformationByHandle, as a status.
  BOOL (*query_handle)(HANDLE file, PathStatus* status);
  /// SetFileInformationByHandle with FileDispositionInfo: whether the file
  /// is deleted when its last handle closes.
  BOOL (*set_delete_on_close)(HANDLE file, BOOL delete_file);
  /// SetFileInformationByHandle with FileRenameInfo, never replacing: the
  /// open file gets the name path.
  BOOL (*rename_by_handle)(HANDLE file, const char* path);
  /// CreateMutexA of a named mutex, not owned.
  HANDLE (*create_mutex)(const char* name);
  /// WaitForSingleObject.
  DWORD (*wait_for_object)(HANDLE object, DWORD milliseconds);
  /// Attributes and size of what path names, links followed.
  BOOL (*query_status)(const char* path, PathStatus* status);
  /// GetFileAttributesA: the entry itself, a link not followed.
  DWORD (*get_file_attributes)(const char* path);
  BOOL (*create_directory)(const char* path);
  BOOL (*delete_file)(const char* path);
  /// MoveFileExA without MOVEFILE_REPLACE_EXISTING: never replaces.
  BOOL (*move_file)(const char* from, const char* to);
  HANDLE (*find_first_file)(const char* pattern, WIN32_FIND_DATAA* entry);
  BOOL (*find_next_file)(HANDLE search, WIN32_FIND_DATAA* entry);
  BOOL (*find_close)(HANDLE search);
  void (*console_write)(const char* bytes, std::size_t count);
  /// SetFileInformationByHandle with FileRenameInfo, never replacing: the
  /// rename by handle of a moved source (publication uses rename_by_handle).
  BOOL (*move_by_handle)(HANDLE file, const char* path);
  /// OpenProcess with PROCESS_QUERY_LIMITED_INFORMATION.
  HANDLE (*open_process)(DWORD id);
  BOOL (*get_exit_code_process)(HANDLE process, DWORD* code);
  DWORD (*get_current_process_id)();
  BOOL (*release_mutex)(HANDLE mutex);
  HANDLE (*get_std_handle)(DWORD which);
  BOOL (*get_console_mode)(HANDLE console, DWORD* mode);
  /// _getch: one key from the console, without echo.
  int (*read_key)();
  void (*console_flush)();
  /// MoveFileExA with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH:
  /// replaces what stands at to (the run report only).
  BOOL (*replace_file)(const char* from, const char* to);
};

/// The calls in force; the product never changes them.
WindowsCalls& windows_calls();

/// The calls as the operating system gives them.
const WindowsCalls& real_windows_calls();

/// Errors that tests inject carry this bit (the one Windows leaves to
/// applications) with a C run-time error number in the low bits, so that a
/// planned failure shows exactly the error text that test expects.
constexpr DWORD kInjectedErrorBit = 0x20000000;

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_WINDOWS_CALLS_H_
