// The table of operating-system calls that the POSIX platform layer makes.
// Tests swap entries of it to make chosen calls fail (see platform_faulty.h).
#ifndef FVSORT_PLATFORM_POSIX_CALLS_H_
#define FVSORT_PLATFORM_POSIX_CALLS_H_

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>

namespace fvsort {

struct PosixCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* bytes, std::size_t count);
  ssize_t (*write)(int fd, const void* bytes, std::size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*stat)(const char* path, struct stat* status);
  int (*lstat)(const char* path, struct stat* status);
  int (*mkdir)(const char* path, mode_t mode);
  int (*unlink)(const char* path);
  int (*link)(const char* from, const char* to);
  int (*rename_noreplace)(const char* from, const char* to);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* listing);
  int (*closedir)(DIR* listing);
  int (*rename)(const char* from, const char* to);  // may replace: the last fallback
  void (*console_write)(const char* bytes, std::size_t count);
  int (*syncfs)(int fd);
  int (*isatty)(int fd);
  int (*tcgetattr)(int fd, termios* mode);
  int (*tcsetattr)(int fd, int when, const termios* mode);
  int (*access)(const char* path, int mode);
  int (*fstat)(int fd, struct stat* status);
  int (*ftruncate)(int fd, off_t length);
  int (*linkat)(int from_folder, const char* from, int to_folder, const char* to,
                int flags);
  int (*flock)(int fd, int operation);
  int (*dup)(int fd);  // a second descriptor (close-on-exec) of the same file
  /// fcntl F_SETLEASE: takes (F_RDLCK) or gives up (F_UNLCK) a lease.
  int (*set_lease)(int fd, int type);
  int (*kill)(pid_t process, int signal_number);
  pid_t (*getpid)();
  uid_t (*geteuid)();
  int (*getrlimit)(int resource, rlimit* limit);
  int (*setrlimit)(int resource, const rlimit* limit);
  /// sigaction with SIG_IGN: the signal is ignored from then on.
  int (*ignore_signal)(int signal_number);
  void (*console_flush)();
  char* (*getcwd)(char* buffer, std::size_t size);
};

/// The calls in force; the product never changes them.
PosixCalls& posix_calls();

/// The calls as the operating system gives them.
const PosixCalls& real_posix_calls();

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_POSIX_CALLS_H_
