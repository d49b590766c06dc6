// The fault-injecting variant of the platform layer: it swaps entries of the
// POSIX call table for versions that count calls and fail as planned.
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/fault_plan.h"
#include "platform/platform_faulty.h"
#include "platform/posix_calls.h"
#include "text/fnv1a.h"

namespace fvsort {
namespace {

// The files open now, by descriptor, with the paths they were opened with.
std::map<int, std::string>& open_paths() {
  // Entries appear when an open or dup succeeds and go at close, so a descriptor number that the
  // system hands out again does not keep the path of the file before it.
  static std::map<int, std::string> paths;
  return paths;
}

// What the POSIX layer keeps beside the plan: the calls of every kind
// counted, the call that fails in a sweep, the records, the hook and the
// layer under the faulty calls.
struct SweepState {
  // Counts from 0, so before a call its value is that call's index.
  std::uint64_t total = 0;
  // The largest value stands for no failing call: the running index does not reach it, and no
  // index can be greater.
  std::uint64_t fail_at = UINT64_MAX;
  bool fail_on = false;  // every call from fail_at on fails
  int fail_error = 0;
  std::vector<CallRecord>* records = nullptr;
  std::function<void(FaultCall, const char*)> hook;
  const PosixCalls* lower = nullptr;
};

// One state for the whole process, which should_fail() reads at every counted call and the setters
// at the end of this file change.
SweepState& sweep() {
  static SweepState s;
  return s;
}

// A number for the chain of callers that made this call.
std::uint64_t call_site() {
  // Ten frames are asked for; the first two belong to call_site() and should_fail(), so at most
  // eight return addresses, frames 2 to 9, are mixed in, in order from the innermost outwards. Two
  // calls from the same line still get different numbers when callers within those frames differ.
  // The addresses hold for this process only, so numbers from separate runs need not agree where
  // the program is loaded at a random address.
  void* frames[10];
  const int depth = backtrace(frames, 10);
  std::uint64_t site = kFnv1aStart;
  for (int i = 2; i < depth; ++i) {  // past call_site() and should_fail()
    site = fnv1a_mix(site, reinterpret_cast<std::uintptr_t>(frames[i]));
  }
  return site;
}

// True when a planned failure, or the sweep, applies to this call; errno is
// then set.
bool should_fail(FaultCall call, const char* path, int* error) {
  // The index is taken before the hook runs and before any failure is decided, so failing calls
  // count as well. With fail_at 5 and fail_on set, calls 0 to 4 pass this check and 5, 6 and so on
  // fail; without fail_on only call 5 does.
  SweepState& s = sweep();
  const std::uint64_t call_index = s.total++;
  if (s.hook) {
    // The hook may make system calls of its own, which could change errno; restoring it keeps a
    // hook that only watches from showing in the code under test.
    const int saved = errno;
    s.hook(call, path);
    errno = saved;
  }
  // The record is made before the outcome is known, so it lists failing calls too. A call without
  // a path is recorded with an empty one, while the hook gets the null pointer itself.
  if (s.records != nullptr) {
    s.records->push_back({call, path == nullptr ? "" : path, call_site()});
  }
  // The plan is asked even when the sweep will fail this call. If both apply, the sweep's error
  // number replaces the plan's.
  bool fail = planned_failure(call, path, error);
  if (call_index == s.fail_at || (s.fail_on && call_index > s.fail_at)) {
    *error = s.fail_error;
    fail = true;
  }
  if (fail) errno = *error;
  return fail;
}

// Gives null for a descriptor that was not opened or duplicated through this layer, such as
// standard input. The pointer leads into the map's string and holds until the entry is erased or
// overwritten.
const char* path_of(int fd) {
  auto found = open_paths().find(fd);
  return found == open_paths().end() ? nullptr : found->second.c_str();
}

// Chosen anew at each call, so a change of the lower layer takes effect from the next call on.
const PosixCalls& real() {
  return sweep().lower == nullptr ? real_posix_calls() : *sweep().lower;
}

// O_TMPFILE on Linux contains the bits of O_DIRECTORY, so the whole mask is compared; a test for
// any common bit would take a plain open of a folder for an unnamed file.
int faulty_open(const char* path, int flags, mode_t mode) {
  int error;
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  if (should_fail(unnamed ? FaultCall::OpenUnnamed : FaultCall::Open, path, &error)) {
    return -1;
  }
  const int fd = real().open(path, flags, mode);
  if (fd >= 0) {
    open_paths()[fd] = path;
    if (unnamed) log_call("tmpfile", path);
    if ((flags & O_EXCL) != 0) log_call("create", path);
  }
  return fd;
}

// A planned error of 0 gives the result of an early end of file, with errno set to 0; any other
// number gives -1. In both cases nothing is read and the file position stays.
ssize_t faulty_read(int fd, void* bytes, std::size_t count) {
  int error;
  if (should_fail(FaultCall::Read, path_of(fd), &error)) return error == 0 ? 0 : -1;
  return real().read(fd, bytes, count);
}

ssize_t faulty_write(int fd, const void* bytes, std::size_t count) {
  int error;
  if (should_fail(FaultCall::Write, path_of(fd), &error)) return -1;
  return real().write(fd, bytes, count);
}

off_t faulty_lseek(int fd, off_t offset, int whence) {
  int error;
  if (should_fail(FaultCall::Seek, path_of(fd), &error)) return -1;
  return real().lseek(fd, offset, whence);
}

// Shares the Sync kind with faulty_syncfs(), so one planned failure with skip or times counts the
// matching calls of both.
int faulty_fsync(int fd) {
  int error;
  if (should_fail(FaultCall::Sync, path_of(fd), &error)) return -1;
  return real().fsync(fd);
}

int faulty_syncfs(int fd) {
  int error;
  // Logged before the outcome is decided, so the log shows the attempt even when it fails; link,
  // unlink and rename are logged only after success.
  log_call("syncfs", path_of(fd));
  if (should_fail(FaultCall::Sync, path_of(fd), &error)) return -1;
  return real().syncfs(fd);
}

int faulty_fstat(int fd, struct stat* status) {
  int error;
  if (should_fail(FaultCall::Fstat, path_of(fd), &error)) return -1;
  return real().fstat(fd, status);
}

int faulty_ftruncate(int fd, off_t length) {
  int error;
  if (should_fail(FaultCall::Truncate, path_of(fd), &error)) return -1;
  return real().ftruncate(fd, length);
}

// A link by descriptor asks should_fail() twice, so it takes two indexes of the sweep: if the
// first is 12, a sweep reaches this link at 12 as LinkByDescriptor and at 13 as Link. Hook and
// records see both as well. Faults match the new name, since the source may be an empty string
// here.
int faulty_linkat(int from_folder, const char* from, int to_folder, const char* to,
                  int flags) {
  int error;
  if ((flags & AT_EMPTY_PATH) != 0 &&
      should_fail(FaultCall::LinkByDescriptor, to, &error))
    return -1;
  if (should_fail(FaultCall::Link, to, &error)) return -1;
  const int linked = real().linkat(from_folder, from, to_folder, to, flags);
  if (linked == 0) log_call("link", to);
  return linked;
}

int faulty_dup(int fd) {
  const int copy = real().dup(fd);
  // The copy gets its own entry, so closing one of the two descriptors leaves the other's path
  // known. Duplicating is neither counted nor made to fail.
  if (copy >= 0 && path_of(fd) != nullptr) open_paths()[copy] = path_of(fd);
  return copy;
}

int faulty_flock(int fd, int operation) {
  int error;
  if (should_fail(FaultCall::Lock, path_of(fd), &error)) return -1;
  return real().flock(fd, operation);
}

int faulty_close(int fd) {
  int error;
  // The path is looked up before the entry is erased, as the fault needs it. The entry goes before
  // the real close, after which the number may be given out again.
  const bool fail = should_fail(FaultCall::Close, path_of(fd), &error);
  open_paths().erase(fd);
  const int closed = real().close(fd);  // the descriptor is released either way
  if (fail) {
    // Set a second time because the real close may have changed errno since should_fail() set it.
    errno = error;
    return -1;
  }
  return closed;
}

int faulty_stat(const char* path, struct stat* status) {
  int error;
  if (should_fail(FaultCall::Stat, path, &error)) return -1;
  return real().stat(path, status);
}

int faulty_lstat(const char* path, struct stat* status) {
  int error;
  if (should_fail(FaultCall::Lstat, path, &error)) return -1;
  // A planned failure goes before the taken hook. A taken name is answered as a regular file with
  // every other field zero, without asking the layer below; faulty_stat() does not consult the
  // hook.
  if (looks_taken(path)) {
    std::memset(status, 0, sizeof *status);
    status->st_mode = S_IFREG;
    return 0;
  }
  return real().lstat(path, status);
}

int faulty_mkdir(const char* path, mode_t mode) {
  int error;
  if (should_fail(FaultCall::Mkdir, path, &error)) return -1;
  return real().mkdir(path, mode);
}

int faulty_unlink(const char* path) {
  int error;
  if (should_fail(FaultCall::Unlink, path, &error)) return -1;
  const int unlinked = real().unlink(path);
  if (unlinked == 0) log_call("unlink", path);
  return unlinked;
}

// Matches on the new name, like faulty_linkat(), and shares its Link kind.
int faulty_link(const char* from, const char* to) {
  int error;
  if (should_fail(FaultCall::Link, to, &error)) return -1;
  const int linked = real().link(from, to);
  if (linked == 0) log_call("link", to);
  return linked;
}

int faulty_rename(const char* from, const char* to) {
  int error;
  if (should_fail(FaultCall::Rename, to, &error)) return -1;
  const int renamed = real().rename_noreplace(from, to);
  if (renamed == 0) log_call("rename", from, to);
  return renamed;
}

DIR* faulty_opendir(const char* path) {
  int error;
  if (should_fail(FaultCall::OpenDir, path, &error)) return nullptr;
  return real().opendir(path);
}

// A null result means both the end of the listing and an error; the errno that should_fail() sets
// is what tells a planned failure from the end.
dirent* faulty_readdir(DIR* listing) {
  int error;
  if (should_fail(FaultCall::ReadDir, nullptr, &error)) return nullptr;
  return real().readdir(listing);
}

int faulty_closedir(DIR* listing) {
  int error;
  const bool fail = should_fail(FaultCall::CloseDir, nullptr, &error);
  const int closed = real().closedir(listing);  // the listing is released either way
  if (fail) {
    errno = error;
    return -1;
  }
  return closed;
}

int faulty_replacing_rename(const char* from, const char* to) {
  int error;
  if (should_fail(FaultCall::ReplacingRename, to, &error)) return -1;
  return real().rename(from, to);
}

// 0 is the failing result here, so a planned failure looks like a descriptor that is no terminal.
int faulty_isatty(int fd) {
  int error;
  if (should_fail(FaultCall::Terminal, nullptr, &error)) return 0;
  return real().isatty(fd);
}

int faulty_tcgetattr(int fd, termios* mode) {
  int error;
  if (should_fail(FaultCall::Terminal, nullptr, &error)) return -1;
  return real().tcgetattr(fd, mode);
}

int faulty_tcsetattr(int fd, int when, const termios* mode) {
  int error;
  if (should_fail(FaultCall::Terminal, nullptr, &error)) return -1;
  return real().tcsetattr(fd, when, mode);
}

int faulty_set_lease(int fd, int type) {
  int error;
  if (should_fail(FaultCall::Lease, path_of(fd), &error)) return -1;
  return real().set_lease(fd, type);
}

// With signal 0, a planned ESRCH looks like a process that is gone and EPERM like one that exists
// but may not be signalled.
int faulty_kill(pid_t process, int signal_number) {
  int error;
  if (should_fail(FaultCall::Process, nullptr, &error)) return -1;
  return real().kill(process, signal_number);
}

int faulty_getrlimit(int resource, rlimit* limit) {
  int error;
  if (should_fail(FaultCall::Limit, nullptr, &error)) return -1;
  return real().getrlimit(resource, limit);
}

int faulty_setrlimit(int resource, const rlimit* limit) {
  int error;
  if (should_fail(FaultCall::Limit, nullptr, &error)) return -1;
  return real().setrlimit(resource, limit);
}

int faulty_ignore_signal(int signal_number) {
  int error;
  if (should_fail(FaultCall::Signal, nullptr, &error)) return -1;
  return real().ignore_signal(signal_number);
}

// Has no result to fail with, so it is not counted; the bytes go to the capture or, when that
// declines them, to the layer below.
void faulty_console_write(const char* bytes, std::size_t count) {
  if (!capture_console_write(bytes, count)) real().console_write(bytes, count);
}

}  // namespace

// Running it again writes the same pointers, so every setter below can call it. The table that
// real() returns must be a different one, or each wrapper would call itself.
void install_faulty_calls() {
  PosixCalls& calls = posix_calls();
  calls.open = faulty_open;
  calls.read = faulty_read;
  calls.write = faulty_write;
  calls.lseek = faulty_lseek;
  calls.fsync = faulty_fsync;
  calls.syncfs = faulty_syncfs;
  calls.close = faulty_close;
  calls.stat = faulty_stat;
  calls.lstat = faulty_lstat;
  calls.mkdir = faulty_mkdir;
  calls.unlink = faulty_unlink;
  calls.link = faulty_link;
  calls.rename_noreplace = faulty_rename;
  calls.opendir = faulty_opendir;
  calls.readdir = faulty_readdir;
  calls.closedir = faulty_closedir;
  calls.rename = faulty_replacing_rename;
  calls.isatty = faulty_isatty;
  calls.tcgetattr = faulty_tcgetattr;
  calls.tcsetattr = faulty_tcsetattr;
  calls.console_write = faulty_console_write;
  calls.fstat = faulty_fstat;
  calls.ftruncate = faulty_ftruncate;
  calls.linkat = faulty_linkat;
  calls.flock = faulty_flock;
  calls.dup = faulty_dup;
  calls.set_lease = faulty_set_lease;
  calls.kill = faulty_kill;
  calls.getrlimit = faulty_getrlimit;
  calls.setrlimit = faulty_setrlimit;
  calls.ignore_signal = faulty_ignore_signal;
  // getpid, geteuid and the console flush cannot fail: they stay as they are.
}

void reset_platform_faults() {
  // Open files keep their entries in open_paths(), so faults planned later still match them.
  // fail_error may keep its old value, since no call is chosen to fail.
  SweepState& s = sweep();
  s.total = 0;
  s.fail_at = UINT64_MAX;
  s.fail_on = false;
  s.records = nullptr;
  s.hook = nullptr;
  s.lower = nullptr;
}

std::uint64_t total_call_count() { return sweep().total; }

// The count is not restarted here. With 7 calls already made, index 3 alone hits nothing, but with
// from_then_on the very next call, index 7, fails.
void fail_calls_at(std::uint64_t index, int error, bool from_then_on) {
  install_faulty_calls();
  sweep().fail_at = index;
  sweep().fail_on = from_then_on;
  sweep().fail_error = error;
}

// Only the pointer is kept, so the vector must live until another sink is set or the state is
// reset.
void record_calls(std::vector<CallRecord>* sink) {
  install_faulty_calls();
  sweep().records = sink;
}

void set_call_hook(std::function<void(FaultCall call, const char* path)> hook) {
  install_faulty_calls();
  sweep().hook = std::move(hook);
}

// The table is used by pointer and must outlive its use; it must not be the table that
// install_faulty_calls() fills, whose entries lead back here.
void set_lower_calls(const PosixCalls* lower) {
  install_faulty_calls();
  sweep().lower = lower;
}

}  // namespace fvsort
