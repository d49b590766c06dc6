// Expectations that differ between the POSIX and the Windows build: a test
// states both, and the build it runs in picks one.
#ifndef FVSORT_TESTS_SUPPORT_PLATFORM_CHOICE_H_
#define FVSORT_TESTS_SUPPORT_PLATFORM_CHOICE_H_

#include <string>
#include <vector>

namespace fvsort::test {

/// True in the Windows build (platform_choice_windows.cpp), false in the
/// POSIX one (platform_choice_posix.cpp).
bool windows_build();

/// The expectation of this build: posix on POSIX, windows on Windows.
inline std::string by_platform(const std::string& posix, const std::string& windows) {
  return windows_build() ? windows : posix;
}
inline int by_platform(int posix, int windows) {
  return windows_build() ? windows : posix;
}
template <typename T>
std::vector<T> by_platform(const std::vector<T>& posix, const std::vector<T>& windows) {
  return windows_build() ? windows : posix;
}

/// text with every '/' written as the separator that this build appends to
/// folder values and default folders: '/' on POSIX, '\' on Windows. For texts
/// whose every '/' stands where fvsort puts a separator.
std::string native_separators(std::string text);

/// The bytes a run's console receives for these lines: as they stand on
/// POSIX; on Windows every "\n" as "\r\n", as a text-mode console stream
/// writes it.
std::string console_bytes(const std::string& lines);

/// path as the test's own file calls must spell it to reach a path of 260
/// bytes or more: unchanged on POSIX; on Windows an absolute path with the
/// "\\?\" prefix and backslashes, which lifts the usual limit of 259.
std::string long_path(const std::string& path);

/// The number that tells a file from every other file of its volume (POSIX:
/// its inode; Windows: its file index): the same after a move, a new one
/// for a copy. 0 when the query fails.
unsigned long long file_number(const std::string& path);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_PLATFORM_CHOICE_H_
