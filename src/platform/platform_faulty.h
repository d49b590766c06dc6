// The fault-injecting variant of the platform layer, for tests only: chosen
// operating-system calls fail, names look taken, console output is captured.
#ifndef FVSORT_PLATFORM_PLATFORM_FAULTY_H_
#define FVSORT_PLATFORM_PLATFORM_FAULTY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fvsort {

struct PosixCalls;

enum class FaultCall {
  Open,
  Read,
  Write,
  Seek,
  Sync,
  Close,
  Stat,
  Lstat,
  Mkdir,
  Unlink,
  Link,
  Rename,  // the rename that never replaces
  OpenDir,
  ReadDir,
  CloseDir,
  ReplacingRename,  // the plain rename, the last fallback of publication
  Terminal,         // isatty, tcgetattr, tcsetattr
  OpenUnnamed,      // the open that makes an unnamed pending file (O_TMPFILE)
  Lock,             // flock of a folder
  Truncate,
  Fstat,
  LinkByDescriptor,  // linkat of an unnamed file by its descriptor (AT_EMPTY_PATH);
                     // a Link fault applies to it as well
  Lease,             // the check of a source for writers: POSIX a read lease
                     // (EAGAIN: being written); Windows the open that denies
                     // writing, which then fails with a sharing violation
  Process,           // whether a process runs: kill(id, 0), OpenProcess
  Limit,             // getrlimit, setrlimit
  Signal,            // a signal's disposition set (sigaction)
};
constexpr int kFaultCallCount = 26;

/// One planned failure. A call matches when it is of the given kind and its
/// path (for calls on an open file: the path the file was opened with)
/// contains path_part; an empty path_part matches every path. The first
/// `skip` matching calls go through; the next `times` ones fail (-1: all).
/// A failing call sets errno to `error`; a Read with error 0 instead returns
/// 0 bytes, as at an early end of file.
struct Fault {
  FaultCall call;
  std::string path_part;
  int error;
  int skip = 0;
  int times = -1;
};

/// Adds a planned failure and installs the faulty calls.
void add_fault(const Fault& fault);

/// Makes name_taken() report every path for which taken(path) is true, as if
/// something stood there; nullptr removes the hook.
void set_taken_hook(bool (*taken)(const char* path));

/// Sends every console write to sink (nullptr: back to standard output).
void capture_console(std::string* sink);

/// How many calls of a kind were made since the last reset_faults().
std::uint64_t call_count(FaultCall call);

/// The calls that change or flush the file system, in the order they were
/// made since the last reset_faults(), one line each: "syncfs <folder or
/// file>" (on Windows "flush <file or folder>"), "link <to>", "rename <from> -> <to>",
/// "unlink <path>", "tmpfile <folder>", "create <path>" (an exclusive creation). A path
/// stands as the call got it; for a descriptor, the path it was opened with.
const std::vector<std::string>& call_log();

/// Removes every fault, hook and capture and sets the counts to zero.
void reset_faults();

// What follows the POSIX layer has alone: the sweeps and crash tests use it.

/// How many calls of every kind together were made since the last
/// reset_faults(); the index of the next call.
std::uint64_t total_call_count();

/// Makes the call with the given index (counted over every kind from 0 since
/// the last reset_faults()) fail with error, and with from_then_on every
/// later call too, as when the machine stops there. A failing call has no
/// effect on the file system.
void fail_calls_at(std::uint64_t index, int error, bool from_then_on);

/// One call as the layer met it.
struct CallRecord {
  FaultCall call;
  std::string path;    // its path, or the path its file was opened with
  std::uint64_t site;  // the same number for calls made from the same place
};

/// Appends a record of every later call to sink (nullptr: no more records).
void record_calls(std::vector<CallRecord>* sink);

/// Runs hook before every call (with its kind and path, as for a fault), so
/// that a test can change the file system at an exact point of a run; an
/// empty function removes it. The hook may use the file system freely: its
/// own calls do not pass through this layer.
void set_call_hook(std::function<void(FaultCall call, const char* path)> hook);

/// The calls that the faulty calls make when they go through: the
/// operating system's (nullptr) or another layer's, such as the storage
/// journal of storage_journal.h.
void set_lower_calls(const PosixCalls* lower);

}  // namespace fvsort

#endif  // FVSORT_PLATFORM_PLATFORM_FAULTY_H_
