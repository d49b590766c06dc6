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
