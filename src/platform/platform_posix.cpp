// The POSIX implementation of the platform layer. Every operating-system call
// goes through the table of posix_calls.h, so that tests can make it fail.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/file_search_names.h"
#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "text/ascii_case.h"

namespace fvsort {
namespace {

// errno of the latest failing call; kUnexpectedEnd after a short read.
constexpr int kUnexpectedEnd = -1;
int g_error = 0;

void record_error() { g_error = errno; }

int real_open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int real_rename_noreplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

void real_console_write(const char* bytes, std::size_t count) {
  std::fwrite(bytes, 1, count, stdout);
}

const PosixCalls kRealCalls = {
    real_open,
    ::read,
    ::write,
    ::lseek,
    ::fsync,
    ::close,
    ::stat,
    ::lstat,
    ::mkdir,
    ::unlink,
    ::link,
    real_rename_noreplace,
    ::opendir,
    ::readdir,
    ::closedir,
    ::rename,
    real_console_write,
    ::syncfs,
    ::isatty,
    ::tcgetattr,
    ::tcsetattr,
    ::access,
};

PosixCalls g_calls = kRealCalls;

int fd_of(FileHandle file) { return static_cast<int>(file.handle); }

}  // namespace

PosixCalls& posix_calls() { return g_calls; }
const PosixCalls& real_posix_calls() { return kRealCalls; }

const char* last_error_text() {
  if (g_error == kUnexpectedEnd) return "Unexpected end of file";
  return std::strerror(g_error);
}

void note_unexpected_end() { g_error = kUnexpectedEnd; }

char folder_separator() { return '/'; }

void console_write(const char* bytes, std::size_t count) {
  g_calls.console_write(bytes, count);
}

bool converts_nordic_letters() { return false; }

void console_flush() { std::fflush(stdout); }

void wait_for_key() {
  console_flush();
  unsigned char key = 0;
  termios saved;
  if (g_calls.isatty(STDIN_FILENO) && g_calls.tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (g_calls.tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
      while (g_calls.read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
      }
      g_calls.tcsetattr(STDIN_FILENO, TCSANOW, &saved);
      return;
    }
  }
  while (g_calls.read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
}

PathKind query_path(const char* path) {
  struct stat status;
  if (g_calls.stat(path, &status) != 0) {
    record_error();
    return PathKind::Missing;
  }
  return S_ISDIR(status.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool name_taken(const char* path) {
  struct stat status;
  return g_calls.lstat(path, &status) == 0;
}

bool query_file_size(const char* path, std::int64_t* size) {
  struct stat status;
  if (g_calls.stat(path, &status) != 0) {
    record_error();
    return false;
  }
  *size = static_cast<std::int64_t>(status.st_size);
  return true;
}

bool may_create_entry(const char* path) {
  std::string parent(path);
  const std::size_t slash = parent.find_last_of('/');
  if (slash == std::string::npos) {
    parent = ".";
  } else {
    parent.resize(slash == 0 ? 1 : slash);
  }
  struct stat status;
  if (g_calls.stat(parent.c_str(), &status) != 0) {
    record_error();  // what creating the entry meets: ENOENT, ENOTDIR, EACCES
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    g_error = ENOTDIR;
    return false;
  }
  if (g_calls.access(parent.c_str(), W_OK | X_OK) != 0) {
    record_error();
    return false;
  }
  return true;
}

bool create_folder(const char* path) {
  if (g_calls.mkdir(path, 0777) != 0) {
    record_error();
    return false;
  }
  return true;
}

bool delete_file(const char* path) {
  if (g_calls.unlink(path) != 0) {
    record_error();
    return false;
  }
  return true;
}

bool start_file_search(const char* folder, const char* pattern, FileSearch* search) {
  search->folder = folder;
  search->names.clear();
  search->next = 0;
  DIR* listing = g_calls.opendir(folder);
  if (listing == nullptr) {
    record_error();
    return false;
  }
  // A failing read of the listing ends it; the names read so far are handled.
  while (const dirent* entry = g_calls.readdir(listing)) {
    if (wildcard_match(pattern, entry->d_name)) {
      search->names.emplace_back(entry->d_name);
    }
  }
  g_calls.closedir(listing);
  sort_found_names(&search->names);
  return !search->names.empty();
}

bool next_found_file(FileSearch* search, FoundFile* found) {
  std::string path;
  while (search->next < search->names.size()) {
    const std::string& name = search->names[search->next++];
    path.assign(search->folder).append(name);
    struct stat status;
    if (g_calls.stat(path.c_str(), &status) != 0) continue;
    found->name = name;
    found->attributes = S_ISDIR(status.st_mode) ? kFolderAttribute : 0;
    // Sizes that do not fit a signed 32-bit count are passed on as -1: such
    // a file is never split, copied or deleted by a truncated size.
    found->size =
        status.st_size <= INT32_MAX ? static_cast<std::int32_t>(status.st_size) : -1;
    return true;
  }
  return false;
}

void end_file_search(FileSearch* search) {
  search->names.clear();
  search->names.shrink_to_fit();
  search->next = 0;
}

namespace {

bool open_with(const char* path, int flags, FileHandle* file) {
  int fd;
  do {
    fd = g_calls.open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    record_error();
    file->handle = -1;
    return false;
  }
  file->handle = fd;
  return true;
}

}  // namespace

bool open_for_reading(const char* path, FileHandle* file) {
  // Non-blocking so that a named pipe among the sources cannot stall a run.
  return open_with(path, O_RDONLY | O_NONBLOCK, file);
}

bool open_for_writing(const char* path, FileHandle* file) {
  return open_with(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

bool create_new_file(const char* path, FileHandle* file) {
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL, file);
}

std::int64_t read_file(FileHandle file, void* bytes, std::size_t count) {
  for (;;) {
    const ssize_t got = g_calls.read(fd_of(file), bytes, count);
    if (got >= 0) return got;
    if (errno != EINTR) {
      record_error();
      return -1;
    }
  }
}

bool write_file(FileHandle file, const void* bytes, std::size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t put = g_calls.write(fd_of(file), next, count);
    if (put < 0) {
      if (errno == EINTR) continue;
      record_error();
      return false;
    }
    next += put;
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

bool seek_file(FileHandle file, std::int64_t offset) {
  if (g_calls.lseek(fd_of(file), static_cast<off_t>(offset), SEEK_SET) < 0) {
    record_error();
    return false;
  }
  return true;
}

bool sync_file(FileHandle file) {
  if (g_calls.fsync(fd_of(file)) != 0) {
    record_error();
    return false;
  }
  return true;
}

bool close_file(FileHandle* file) {
  const int fd = fd_of(*file);
  file->handle = -1;
  if (g_calls.close(fd) != 0 && errno != EINTR) {
    record_error();
    return false;
  }
  return true;
}

PublishResult publish_file(const char* temporary_path, const char* final_path) {
  if (g_calls.rename_noreplace(temporary_path, final_path) == 0) {
    return PublishResult::Published;
  }
  if (errno == EEXIST) return PublishResult::NameTaken;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    record_error();
    return PublishResult::Failed;
  }
  // No atomic no-replace rename on this file system: a hard link never
  // replaces either.
  if (g_calls.link(temporary_path, final_path) == 0) {
    g_calls.unlink(temporary_path);
    return PublishResult::Published;
  }
  if (errno == EEXIST) return PublishResult::NameTaken;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) {
    record_error();
    return PublishResult::Failed;
  }
  // Neither: reserve the final name exclusively, then move over the reservation.
  FileHandle reservation;
  if (!create_new_file(final_path, &reservation)) {
    if (errno == EEXIST) return PublishResult::NameTaken;
    return PublishResult::Failed;
  }
  close_file(&reservation);
  if (g_calls.rename(temporary_path, final_path) != 0) {
    record_error();
    g_calls.unlink(final_path);
    return PublishResult::Failed;
  }
  return PublishResult::Published;
}

bool sync_file_system(const char* folder) {
  FileHandle handle;
  if (!open_with(folder, O_RDONLY | O_DIRECTORY, &handle)) return false;
  bool synced = true;
  if (g_calls.syncfs(fd_of(handle)) != 0) {
    record_error();
    synced = false;
  }
  close_file(&handle);
  return synced;
}

bool sync_folder(const char* folder) {
  FileHandle handle;
  if (!open_with(folder, O_RDONLY | O_DIRECTORY, &handle)) return false;
  const bool synced = sync_file(handle);
  close_file(&handle);
  return synced;
}

}  // namespace fvsort
