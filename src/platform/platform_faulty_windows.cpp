// The fault-injecting variant of the Windows platform layer: it swaps entries
// of the Windows call table for versions that count calls and fail as planned.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/platform_faulty.h"
#include "platform/windows_calls.h"

namespace fvsort {
namespace {

struct FaultState {
  std::vector<Fault> faults;
  std::vector<int> seen;  // matching calls met so far, per fault
  std::map<HANDLE, std::string> open_paths;
  std::uint64_t counts[kFaultCallCount] = {};
  bool (*taken)(const char*) = nullptr;
  std::string* console = nullptr;
};

FaultState& state() {
  static FaultState s;
  return s;
}

// True when a planned failure applies to this call; the thread's last error
// then carries the planned error number.
bool should_fail(FaultCall call, const char* path, int* error) {
  FaultState& s = state();
  ++s.counts[static_cast<int>(call)];
  for (std::size_t i = 0; i < s.faults.size(); ++i) {
    const Fault& f = s.faults[i];
    if (f.call != call) continue;
    if (!f.path_part.empty() &&
        (path == nullptr || std::strstr(path, f.path_part.c_str()) == nullptr)) {
      continue;
    }
    const int index = s.seen[i]++;
    if (index < f.skip) continue;
    if (f.times >= 0 && index >= f.skip + f.times) continue;
    *error = f.error;
    SetLastError(kInjectedErrorBit | static_cast<DWORD>(f.error));
    return true;
  }
  return false;
}

const char* path_of(HANDLE handle) {
  auto found = state().open_paths.find(handle);
  return found == state().open_paths.end() ? nullptr : found->second.c_str();
}

const WindowsCalls& real() { return real_windows_calls(); }

HANDLE faulty_create_file(const char* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  int error;
  if (should_fail(FaultCall::Open, path, &error)) return INVALID_HANDLE_VALUE;
  const HANDLE handle = real().create_file(path, access, share, disposition, flags);
  if (handle != INVALID_HANDLE_VALUE) state().open_paths[handle] = path;
  return handle;
}

BOOL faulty_read_file(HANDLE file, void* bytes, DWORD count, DWORD* got) {
  int error;
  if (should_fail(FaultCall::Read, path_of(file), &error)) {
    *got = 0;
    return error == 0 ? TRUE : FALSE;
  }
  return real().read_file(file, bytes, count, got);
}

BOOL faulty_write_file(HANDLE file, const void* bytes, DWORD count, DWORD* put) {
  int error;
  if (should_fail(FaultCall::Write, path_of(file), &error)) return FALSE;
  return real().write_file(file, bytes, count, put);
}

BOOL faulty_set_file_pointer(HANDLE file, LARGE_INTEGER offset) {
  int error;
  if (should_fail(FaultCall::Seek, path_of(file), &error)) return FALSE;
  return real().set_file_pointer(file, offset);
}

BOOL faulty_flush_file_buffers(HANDLE file) {
  int error;
  if (should_fail(FaultCall::Sync, path_of(file), &error)) return FALSE;
  return real().flush_file_buffers(file);
}

BOOL faulty_close_handle(HANDLE file) {
  int error;
  const bool fail = should_fail(FaultCall::Close, path_of(file), &error);
  state().open_paths.erase(file);
  const BOOL closed = real().close_handle(file);  // the handle is released either way
  if (fail) {
    SetLastError(kInjectedErrorBit | static_cast<DWORD>(error));
    return FALSE;
  }
  return closed;
}

BOOL faulty_query_status(const char* path, PathStatus* status) {
  int error;
  if (should_fail(FaultCall::Stat, path, &error)) return FALSE;
  return real().query_status(path, status);
}

DWORD faulty_get_file_attributes(const char* path) {
  int error;
  if (should_fail(FaultCall::Lstat, path, &error)) return INVALID_FILE_ATTRIBUTES;
  if (state().taken != nullptr && state().taken(path)) return FILE_ATTRIBUTE_NORMAL;
  return real().get_file_attributes(path);
}

BOOL faulty_create_directory(const char* path) {
  int error;
  if (should_fail(FaultCall::Mkdir, path, &error)) return FALSE;
  return real().create_directory(path);
}

BOOL faulty_delete_file(const char* path) {
  int error;
  if (should_fail(FaultCall::Unlink, path, &error)) return FALSE;
  return real().delete_file(path);
}

BOOL faulty_move_file(const char* from, const char* to) {
  int error;
  if (should_fail(FaultCall::Rename, to, &error)) return FALSE;
  return real().move_file(from, to);
}

HANDLE faulty_find_first_file(const char* pattern, WIN32_FIND_DATAA* entry) {
  int error;
  if (should_fail(FaultCall::OpenDir, pattern, &error)) return INVALID_HANDLE_VALUE;
  return real().find_first_file(pattern, entry);
}

BOOL faulty_find_next_file(HANDLE search, WIN32_FIND_DATAA* entry) {
  int error;
  if (should_fail(FaultCall::ReadDir, nullptr, &error)) return FALSE;
  return real().find_next_file(search, entry);
}

BOOL faulty_find_close(HANDLE search) {
  int error;
  const bool fail = should_fail(FaultCall::CloseDir, nullptr, &error);
  const BOOL closed = real().find_close(search);  // the search ends either way
  return fail ? FALSE : closed;
}

void faulty_console_write(const char* bytes, std::size_t count) {
  if (state().console != nullptr) {
    state().console->append(bytes, count);
  } else {
    real().console_write(bytes, count);
  }
}

void install() {
  WindowsCalls& calls = windows_calls();
  calls.create_file = faulty_create_file;
  calls.read_file = faulty_read_file;
  calls.write_file = faulty_write_file;
  calls.set_file_pointer = faulty_set_file_pointer;
  calls.flush_file_buffers = faulty_flush_file_buffers;
  calls.close_handle = faulty_close_handle;
  calls.query_status = faulty_query_status;
  calls.get_file_attributes = faulty_get_file_attributes;
  calls.create_directory = faulty_create_directory;
  calls.delete_file = faulty_delete_file;
  calls.move_file = faulty_move_file;
  calls.find_first_file = faulty_find_first_file;
  calls.find_next_file = faulty_find_next_file;
  calls.find_close = faulty_find_close;
  calls.console_write = faulty_console_write;
}

}  // namespace

void add_fault(const Fault& fault) {
  install();
  state().faults.push_back(fault);
  state().seen.push_back(0);
}

void set_taken_hook(bool (*taken)(const char* path)) {
  install();
  state().taken = taken;
}

void capture_console(std::string* sink) {
  install();
  state().console = sink;
}

std::uint64_t call_count(FaultCall call) {
  return state().counts[static_cast<int>(call)];
}

void reset_faults() {
  FaultState& s = state();
  s.faults.clear();
  s.seen.clear();
  s.taken = nullptr;
  s.console = nullptr;
  for (auto& count : s.counts) count = 0;
  install();  // counting stays on; nothing fails
}

}  // namespace fvsort
