// The fault plan shared by the POSIX and the Windows fault-injecting layers.
#include "platform/fault_plan.h"

#include <cstring>
#include <vector>

namespace fvsort {
namespace {

// Keeps one process-wide plan that decides which platform calls fail and records what was called.
// Adding a fault or a hook first installs the faulty calls; planned_failure() then counts each
// call it is asked about and walks the faults in the order they were added. The vectors faults and
// seen share their indexes, so they must grow and be cleared together.
struct FaultPlan {
  std::vector<Fault> faults;
  std::vector<int> seen;  // matching calls met so far, per fault
  std::uint64_t counts[kFaultCallCount] = {};
  std::vector<std::string> log;
  bool (*taken)(const char*) = nullptr;
  std::string* console = nullptr;
};

FaultPlan& plan() {
  static FaultPlan p;
  return p;
}

}  // namespace

bool planned_failure(FaultCall call, const char* path, int* error) {
  FaultPlan& p = plan();
  ++p.counts[static_cast<int>(call)];
  for (std::size_t i = 0; i < p.faults.size(); ++i) {
    const Fault& f = p.faults[i];
    if (f.call != call) continue;
    // An empty path_part matches calls without a path too; any other never matches a null path.
    if (!f.path_part.empty() &&
        (path == nullptr || std::strstr(path, f.path_part.c_str()) == nullptr)) {
      continue;
    }
    // Counts matching calls even while the fault holds back. With skip 2 and times 1, indexes 0
    // and 1 pass, 2 fails and 3 passes; a negative times fails every index from 2 on.
    const int index = p.seen[i]++;
    if (index < f.skip) continue;
    if (f.times >= 0 && index >= f.skip + f.times) continue;
    *error = f.error;
    // The first fault that applies ends the walk, so later ones do not count this call.
    return true;
  }
  return false;
}

void log_call(const char* what, const char* path, const char* second) {
  std::string line = what;
  line.append(" ").append(path != nullptr ? path : "?");
  if (second != nullptr) line.append(" -> ").append(second);
  plan().log.push_back(line);
}

bool looks_taken(const char* path) {
  return plan().taken != nullptr && plan().taken(path);
}

bool capture_console_write(const char* bytes, std::size_t count) {
  if (plan().console == nullptr) return false;
  plan().console->append(bytes, count);
  return true;
}

void add_fault(const Fault& fault) {
  install_faulty_calls();
  plan().faults.push_back(fault);
  plan().seen.push_back(0);
}

void set_taken_hook(bool (*taken)(const char* path)) {
  install_faulty_calls();
  plan().taken = taken;
}

void capture_console(std::string* sink) {
  install_faulty_calls();
  // Only the pointer is kept: the string must outlive the capture, and null ends it.
  plan().console = sink;
}

const std::vector<std::string>& call_log() { return plan().log; }

std::uint64_t call_count(FaultCall call) { return plan().counts[static_cast<int>(call)]; }

void reset_faults() {
  FaultPlan& p = plan();
  p.faults.clear();
  p.seen.clear();
  p.log.clear();
  p.taken = nullptr;
  p.console = nullptr;
  for (auto& count : p.counts) count = 0;
  reset_platform_faults();
  install_faulty_calls();  // counting stays on; nothing fails
}

}  // namespace fvsort
