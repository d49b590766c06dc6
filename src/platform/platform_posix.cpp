// The POSIX implementation of the platform layer. Every operating-system call
// goes through the table of posix_calls.h, so that tests can make it fail.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_common.h"
#include "platform/posix_calls.h"
#include "text/ascii_case.h"
#include "text/utf8.h"

namespace fvsort {
namespace {

void record_error() { g_platform_error = errno; }

int real_open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int real_rename_noreplace(const char* from, const char* to) {
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int real_dup(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

void real_console_write(const char* bytes, std::size_t count) {
  std::fwrite(bytes, 1, count, stdout);
}

void real_console_flush() { std::fflush(stdout); }

int real_set_lease(int fd, int type) { return ::fcntl(fd, F_SETLEASE, type); }

int real_ignore_signal(int signal_number) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return ::sigaction(signal_number, &action, nullptr);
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
    ::fstat,
    ::ftruncate,
    ::linkat,
    ::flock,
    real_dup,
    real_set_lease,
    ::kill,
    ::getpid,
    ::geteuid,
    ::getrlimit,
    ::setrlimit,
    real_ignore_signal,
    real_console_flush,
    ::getcwd,
};

PosixCalls g_calls = kRealCalls;

int fd_of(FileHandle file) { return static_cast<int>(file.handle); }

}  // namespace

PosixCalls& posix_calls() { return g_calls; }
const PosixCalls& real_posix_calls() { return kRealCalls; }

char folder_separator() { return '/'; }

void console_write(const char* bytes, std::size_t count) {
  g_calls.console_write(bytes, count);
}

// A name in UTF-8 must reach a terminal and the log intact.
bool converts_nordic_letters() { return false; }

void console_flush() { g_calls.console_flush(); }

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

namespace {

// The folder that holds the entry at path: "." for a bare name.
std::string parent_folder(const char* path) {
  std::string parent(path);
  const std::size_t slash = parent.find_last_of('/');
  if (slash == std::string::npos) {
    parent = ".";
  } else {
    parent.resize(slash == 0 ? 1 : slash);
  }
  return parent;
}

}  // namespace

bool may_create_entry(const char* path) {
  const std::string parent = parent_folder(path);
  struct stat status;
  if (g_calls.stat(parent.c_str(), &status) != 0) {
    record_error();  // what creating the entry meets: ENOENT, ENOTDIR, EACCES
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    g_platform_error = ENOTDIR;
    return false;
  }
  if (g_calls.access(parent.c_str(), W_OK | X_OK) != 0) {
    record_error();
    return false;
  }
  return true;
}

namespace {

// The folder whose removal rights may_remove_entry() found last: removing
// any entry there needs only what the folder grants, unless it is sticky.
struct KnownRemovalFolder {
  std::string path;
  bool sticky = false;
  uid_t owner = 0;
};
KnownRemovalFolder g_removal_folder;

}  // namespace

// Removing an entry needs write and search right on its folder; in a sticky
// folder (such as /tmp) also the file's or the folder's ownership, unless
// the process is root. Every source of a batch lies in one folder, so the
// folder's answer is kept while it grants the removal; a refusal is asked
// again each time.
bool may_remove_entry(const char* path) {
  const std::string parent = parent_folder(path);
  if (g_removal_folder.path != parent) {
    struct stat folder_status;
    if (g_calls.stat(parent.c_str(), &folder_status) != 0 ||
        g_calls.access(parent.c_str(), W_OK | X_OK) != 0) {
      record_error();
      return false;
    }
    g_removal_folder.path = parent;
    g_removal_folder.sticky = (folder_status.st_mode & S_ISVTX) != 0;
    g_removal_folder.owner = folder_status.st_uid;
  }
  if (!g_removal_folder.sticky) return true;
  struct stat entry_status;
  if (g_calls.lstat(path, &entry_status) != 0) {
    record_error();
    return false;
  }
  const uid_t user = g_calls.geteuid();
  if (user == 0 || user == entry_status.st_uid || user == g_removal_folder.owner) {
    return true;
  }
  g_platform_error = EPERM;  // what unlink meets there
  return false;
}

bool create_folder(const char* path) {
  if (g_calls.mkdir(path, 0777) == 0) return true;
  record_error();
  // Another process may have made the folder between our query and now.
  const int error = g_platform_error;
  if (error == EEXIST && query_path(path) == PathKind::Folder) return true;
  g_platform_error = error;
  return false;
}

bool delete_file(const char* path) {
  if (g_calls.unlink(path) != 0) {
    record_error();
    return false;
  }
  return true;
}

namespace {

// The folder whose file system can_move_file() asked last in this run.
std::string g_known_folder;
dev_t g_known_device = 0;

}  // namespace

bool can_move_file(const char* path, const char* folder) {
  // The folder's file system is asked once per folder in a run: every filed
  // source asks about the same archive folder.
  struct stat file_status;
  if (g_calls.lstat(path, &file_status) != 0 || !S_ISREG(file_status.st_mode))
    return false;
  if (g_known_folder != folder) {
    struct stat folder_status;
    if (g_calls.stat(folder, &folder_status) != 0) return false;
    g_known_folder = folder;
    g_known_device = folder_status.st_dev;
  }
  return file_status.st_dev == g_known_device;
}

bool list_matching_names(const char* folder, const char* pattern,
                         std::vector<std::string>* names) {
  DIR* listing = g_calls.opendir(folder);
  if (listing == nullptr) {
    record_error();
    return false;
  }
  // A failing read of the listing ends it: readdir tells an error from the
  // end only by errno.
  for (;;) {
    errno = 0;
    const dirent* entry = g_calls.readdir(listing);
    if (entry == nullptr) break;
    if (wildcard_match(pattern, entry->d_name)) names->emplace_back(entry->d_name);
  }
  const bool read = errno == 0;
  if (!read) record_error();
  const int error = g_platform_error;
  g_calls.closedir(listing);
  g_platform_error = error;
  return read;
}

bool query_listed_entry(const char* path, bool* is_folder, std::int64_t* size) {
  struct stat status;
  if (g_calls.stat(path, &status) != 0) return false;
  *is_folder = S_ISDIR(status.st_mode);
  *size = status.st_size;
  return true;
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

bool open_own_file(const char* path, FileHandle* file) {
  // Opened without emptying first: what stands there is looked at before
  // anything is changed. O_NONBLOCK keeps a named pipe from stalling the run.
  if (open_with(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, file)) {
    struct stat status;
    if (g_calls.fstat(fd_of(*file), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_nlink == 1) {
      if (g_calls.ftruncate(fd_of(*file), 0) == 0) return true;
      record_error();
      close_file(file);
      return false;
    }
    close_file(file);  // a pipe, a device, or a file with other names
  } else if (g_platform_error != ELOOP && g_platform_error != ENXIO) {
    return false;
  }
  // A link (or another kind of file) stands there: it goes, and a new
  // regular file takes its name; nothing outside the folder is touched.
  g_calls.unlink(path);
  return open_with(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, file);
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

bool close_file(FileHandle* file) {
  const int fd = fd_of(*file);
  file->handle = -1;
  if (g_calls.close(fd) != 0 && errno != EINTR) {
    record_error();
    return false;
  }
  return true;
}

void error_write(const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t put = g_calls.write(STDERR_FILENO, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    count -= static_cast<std::size_t>(put);
  }
}

bool is_regular_file(const char* path) {
  struct stat status;
  if (g_calls.stat(path, &status) != 0) {
    record_error();
    return false;
  }
  if (S_ISREG(status.st_mode)) return true;
  g_platform_error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
  return false;
}

std::string current_folder() {
  std::vector<char> buffer(4096);
  if (g_calls.getcwd(buffer.data(), buffer.size()) == nullptr) {
    record_error();
    return std::string();
  }
  return std::string(buffer.data());
}

bool path_as_utf8(const std::string& path, std::string* utf8) {
  utf8->clear();
  if (!is_valid_utf8(path)) return false;
  *utf8 = path;
  return true;
}

bool sync_open_file(FileHandle file) {
  if (g_calls.fsync(fd_of(file)) == 0) return true;
  record_error();
  return false;
}

bool replace_name(const char* from, const char* to) {
  if (g_calls.rename(from, to) == 0) return true;
  record_error();
  return false;
}

namespace {

void identity_of(const struct stat& status, FileIdentity* identity) {
  identity->volume = static_cast<std::uint64_t>(status.st_dev);
  identity->number = static_cast<std::uint64_t>(status.st_ino);
  identity->size = static_cast<std::int64_t>(status.st_size);
  identity->modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                       static_cast<std::int64_t>(status.st_mtim.tv_nsec);
}

}  // namespace

bool query_open_file_identity(FileHandle file, FileIdentity* identity) {
  struct stat status;
  if (g_calls.fstat(fd_of(file), &status) != 0) {
    record_error();
    return false;
  }
  identity_of(status, identity);
  return true;
}

bool query_file_identity(const char* path, FileIdentity* identity) {
  struct stat status;
  if (g_calls.stat(path, &status) != 0) {
    record_error();
    return false;
  }
  identity_of(status, identity);
  return true;
}

// A read lease is refused (EAGAIN) while any descriptor of the file is open
// for writing, in any process; it is given up at once, so that no writer that
// opens the file later waits for it. Only the file's owner or a process with
// CAP_LEASE may take one (EACCES, EPERM otherwise), and some file systems and
// kinds of file have none (EINVAL): there the check cannot be made.
SourceOpen open_source_file(const char* path, FileHandle* file) {
  if (!open_for_reading(path, file)) return SourceOpen::Failed;
  if (g_calls.set_lease(fd_of(*file), F_RDLCK) == 0) {
    g_calls.set_lease(fd_of(*file), F_UNLCK);
    return SourceOpen::Opened;
  }
  const int error = errno;
  if (error == EACCES || error == EPERM || error == EINVAL) {
    return SourceOpen::OpenedUnchecked;
  }
  close_file(file);
  g_platform_error = error;
  return error == EAGAIN ? SourceOpen::BeingWritten : SourceOpen::Failed;
}

namespace {

// Files finished since the last flush: one open descriptor per file system
// that holds one of them, for its syncfs.
struct UnflushedVolume {
  std::uint64_t volume;
  int fd;
};
std::vector<UnflushedVolume> g_unflushed;

// Gives a named temporary its final name without replacing anything.
PublishResult rename_without_replacing(const char* from, const char* to,
                                       bool refuse_when_unable) {
  if (g_calls.rename_noreplace(from, to) == 0) return PublishResult::Published;
  if (errno == EEXIST) return PublishResult::NameTaken;
  record_error();
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // No atomic no-replace rename here: a hard link never replaces either.
    if (g_calls.link(from, to) == 0) {
      if (g_calls.unlink(from) == 0) return PublishResult::Published;
      record_error();
      g_calls.unlink(to);  // the file keeps its one old name
      return refuse_when_unable ? PublishResult::Refused : PublishResult::Failed;
    }
    if (errno == EEXIST) return PublishResult::NameTaken;
    record_error();
    if (!refuse_when_unable &&
        (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP)) {
      // Neither: reserve the final name exclusively, then move over the
      // reservation (a reader may see it empty for a moment).
      FileHandle reservation;
      if (!open_with(to, O_WRONLY | O_CREAT | O_EXCL, &reservation)) {
        return g_platform_error == EEXIST ? PublishResult::NameTaken
                                          : PublishResult::Failed;
      }
      close_file(&reservation);
      if (g_calls.rename(from, to) == 0) return PublishResult::Published;
      record_error();
      g_calls.unlink(to);
    }
  }
  return refuse_when_unable ? PublishResult::Refused : PublishResult::Failed;
}

// Whether the unnamed files of the current flush may be linked by their
// descriptor (linkat with AT_EMPTY_PATH), which needs CAP_DAC_READ_SEARCH.
// Asked again at every flush, so that a refusal costs one call per flush.
enum class DescriptorLinking { Untried, Works, Refused };
DescriptorLinking g_descriptor_linking = DescriptorLinking::Untried;

// Gives the unnamed file at fd its first name; 0 or -1 with errno set. By its
// descriptor where the process may, which spares the path lookup of its
// /proc entry; otherwise through /proc/self/fd, which needs no privilege.
int link_unnamed_file(int fd, const char* final_path) {
  int refusal = 0;
  if (g_descriptor_linking != DescriptorLinking::Refused) {
    if (g_calls.linkat(fd, "", AT_FDCWD, final_path, AT_EMPTY_PATH) == 0) {
      g_descriptor_linking = DescriptorLinking::Works;
      return 0;
    }
    if (errno == EEXIST || g_descriptor_linking == DescriptorLinking::Works) return -1;
    refusal = errno;  // ENOENT without the privilege; /proc tells the rest
  }
  char proc_path[40];
  std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
  if (g_calls.linkat(AT_FDCWD, proc_path, AT_FDCWD, final_path, AT_SYMLINK_FOLLOW) == 0) {
    if (refusal != 0) g_descriptor_linking = DescriptorLinking::Refused;
    return 0;
  }
  // Without /proc the descriptor's own answer is the one to report.
  const int error = errno;
  const bool no_proc =
      refusal != 0 && error == ENOENT && query_path("/proc/self/fd") != PathKind::Folder;
  errno = no_proc ? refusal : error;
  return -1;
}

}  // namespace

// An unnamed file (O_TMPFILE) in the folder; where the file system cannot
// make one, a named temporary. The volume is the file's device number.
bool create_pending_file(const char* folder, PendingFile* pending) {
  pending->temporary[0] = '\0';
  pending->volume = 0;
  bool created = open_with(folder, O_WRONLY | O_TMPFILE, &pending->file);
  // A file system (or kernel) without unnamed files: EOPNOTSUPP, or EISDIR
  // where O_TMPFILE is read as a plain directory open.
  if (!created && (g_platform_error == EOPNOTSUPP || g_platform_error == EISDIR ||
                   g_platform_error == EINVAL)) {
    created = create_named_temporary(folder, pending);
  }
  if (!created) return false;
  struct stat status;
  if (g_calls.fstat(fd_of(pending->file), &status) == 0) {
    pending->volume = static_cast<std::uint64_t>(status.st_dev);
  }
  return true;
}

bool finish_pending_file(PendingFile* pending) {
  bool known = false;
  for (const UnflushedVolume& entry : g_unflushed)
    known |= entry.volume == pending->volume;
  if (!known) {
    const int fd = g_calls.dup(fd_of(pending->file));
    if (fd < 0) {
      record_error();
      return false;
    }
    g_unflushed.push_back({pending->volume, fd});
  }
  // A named temporary needs no open descriptor any more.
  if (pending->temporary[0] != '\0') return close_file(&pending->file);
  return true;
}

// One syncfs per file system that holds one of the files.
bool make_pending_files_durable() {
  bool synced = true;
  for (const UnflushedVolume& entry : g_unflushed) {
    if (synced && g_calls.syncfs(entry.fd) != 0) {
      record_error();
      synced = false;
    }
    FileHandle handle;
    handle.handle = entry.fd;
    close_file(&handle);
  }
  g_unflushed.clear();
  g_descriptor_linking = DescriptorLinking::Untried;
  return synced;
}

// linkat of the unnamed file; a named temporary by renameat2 with
// RENAME_NOREPLACE, or by link and unlink where there is no such rename.
PublishResult publish_pending_file(PendingFile* pending, const char* final_path) {
  if (pending->temporary[0] != '\0') {
    const PublishResult result =
        rename_without_replacing(pending->temporary, final_path, false);
    if (result == PublishResult::Published) pending->temporary[0] = '\0';
    return result;
  }
  if (link_unnamed_file(fd_of(pending->file), final_path) != 0) {
    if (errno == EEXIST) return PublishResult::NameTaken;
    record_error();
    return PublishResult::Failed;
  }
  // The contents were flushed before; the descriptor has nothing to report.
  close_file(&pending->file);
  return PublishResult::Published;
}

void discard_pending_file(PendingFile* pending) {
  if (is_open(pending->file)) close_file(&pending->file);
  if (pending->temporary[0] != '\0') g_calls.unlink(pending->temporary);
  pending->temporary[0] = '\0';
}

PublishResult move_file(const char* from, const char* to) {
  return rename_without_replacing(from, to, true);
}

// POSIX renames names, not open files: the one query of the path right
// before the move tells what the rename moves, so nothing is opened.
SourceOpen open_source_for_move(const char* path, FileHandle* file,
                                FileIdentity* identity) {
  file->handle = -1;
  return query_file_identity(path, identity) ? SourceOpen::Opened : SourceOpen::Failed;
}

// POSIX renames names, not open files: the caller has made sure that from
// still names the open file.
PublishResult move_open_file(FileHandle, const char* from, const char* to) {
  return move_file(from, to);
}

// One syncfs per distinct file system among the folders.
bool make_names_durable(const char* const* folders, int count) {
  std::vector<std::uint64_t> synced;
  for (int i = 0; i < count; ++i) {
    FileHandle handle;
    if (!open_with(folders[i], O_RDONLY | O_DIRECTORY, &handle)) return false;
    struct stat status;
    bool done = g_calls.fstat(fd_of(handle), &status) == 0 &&
                std::find(synced.begin(), synced.end(),
                          static_cast<std::uint64_t>(status.st_dev)) != synced.end();
    bool ok = true;
    if (!done) {
      if (g_calls.syncfs(fd_of(handle)) == 0) {
        synced.push_back(static_cast<std::uint64_t>(status.st_dev));
      } else {
        record_error();
        ok = false;
      }
    }
    close_file(&handle);
    if (!ok) return false;
  }
  return true;
}

bool process_runs(std::uint64_t id) {
  // Signal 0 asks without sending; EPERM: it runs under another user.
  return id > 0 && id <= INT32_MAX &&
         (g_calls.kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

std::uint64_t current_process_id() {
  return static_cast<std::uint64_t>(g_calls.getpid());
}

TemporaryCreation create_temporary_file(const char* path, FileHandle* file) {
  if (open_with(path, O_WRONLY | O_CREAT | O_EXCL, file))
    return TemporaryCreation::Created;
  return g_platform_error == EEXIST ? TemporaryCreation::NameTaken
                                    : TemporaryCreation::Failed;
}

void list_temporary_names(const char* folder, std::vector<std::string>* names) {
  list_matching_names(folder, "~fvsort-*.tmp", names);
}

void start_platform_run() {
  // A write beyond the file-size limit fails with EFBIG instead of ending
  // the process; a writer that opens a source while its lease is held for a
  // moment must not end it either (SIGIO is the lease's break notice).
  g_calls.ignore_signal(SIGXFSZ);
  g_calls.ignore_signal(SIGIO);
  g_known_folder.clear();
  g_removal_folder = KnownRemovalFolder();
  forget_cleaned_folders();
  for (const UnflushedVolume& entry : g_unflushed) g_calls.close(entry.fd);
  g_unflushed.clear();
}

// The soft descriptor limit is raised to the hard one.
std::int64_t raise_open_file_limit() {
  rlimit limit;
  if (g_calls.getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (g_calls.setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT64_MAX) return INT64_MAX;
  return static_cast<std::int64_t>(limit.rlim_cur);
}

// flock() of the folder itself, which holds between processes on local file
// systems; Failed where the file system has no such locks. The identity is
// the folder's device and inode number.
LockResult lock_folder(const char* folder, bool wait, FolderLock* lock) {
  if (!open_with(folder, O_RDONLY | O_DIRECTORY, &lock->handle))
    return LockResult::Failed;
  struct stat status;
  if (g_calls.fstat(fd_of(lock->handle), &status) != 0) {
    record_error();
    const int error = g_platform_error;
    close_file(&lock->handle);
    g_platform_error = error;
    return LockResult::Failed;
  }
  lock->volume = static_cast<std::uint64_t>(status.st_dev);
  lock->number = static_cast<std::uint64_t>(status.st_ino);
  int locked;
  do {
    locked = g_calls.flock(fd_of(lock->handle), LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return LockResult::Locked;
  const bool busy = errno == EWOULDBLOCK;
  record_error();
  const int error = g_platform_error;
  close_file(&lock->handle);
  g_platform_error = error;
  return busy ? LockResult::Busy : LockResult::Failed;
}

void unlock_folder(FolderLock* lock) {
  if (is_open(lock->handle)) close_file(&lock->handle);  // the lock goes with it
}

bool lock_still_names_folder(const FolderLock& lock, const char* folder) {
  struct stat status;
  if (g_calls.stat(folder, &status) != 0) {
    record_error();
    return false;
  }
  return S_ISDIR(status.st_mode) &&
         static_cast<std::uint64_t>(status.st_dev) == lock.volume &&
         static_cast<std::uint64_t>(status.st_ino) == lock.number;
}

}  // namespace fvsort
