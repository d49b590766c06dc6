// Fresh folders for the sweep runs and the record of a whole run's calls.
#include "sweeps/sweep_runs.h"

#include <filesystem>
#include <set>

#include "platform/storage_journal.h"

namespace fvsort::test {

namespace fs = std::filesystem;

SweepFolder::SweepFolder() : root_(temp_ / "run"), shadow_(temp_ / "shadow") {
  fs::create_directory(root_);
  fs::create_directory(shadow_);
  lay_out_scenario(root_);
}

void SweepFolder::prepare() const {
  reset_faults();
  start_storage_journal(root_, shadow_);
  add_other_file_system(root_ + "/" + scenario().other_file_system);
  add_other_mount(root_ + "/" + scenario().other_mount);
}

const std::vector<CallRecord>& calls_of_whole_run() {
  static const std::vector<CallRecord> calls = [] {
    std::vector<CallRecord> records;
    // A first run settles what the platform layer keeps for the process
    // (such as the archive folder's file system), so that the counted run
    // makes the same calls as every later one.
    {
      SweepFolder warm_up;
      warm_up.prepare();
      run_job(warm_up.root());
    }
    SweepFolder folder;
    folder.prepare();
    record_calls(&records);
    run_job(folder.root());
    reset_faults();
    stop_storage_journal();
    return records;
  }();
  return calls;
}

std::size_t call_sites(const std::vector<CallRecord>& calls) {
  std::set<std::pair<int, std::uint64_t>> sites;
  for (const CallRecord& call : calls)
    sites.emplace(static_cast<int>(call.call), call.site);
  return sites.size();
}

std::string describe_point(std::uint64_t index, const std::vector<std::string>& faults,
                           const std::string& console) {
  const CallRecord& call = calls_of_whole_run()[index];
  std::string text = "call " + std::to_string(index) + ": " + call_name(call.call) + " " +
                     call.path + "\n";
  for (const std::string& fault : faults) text += "  " + fault + "\n";
  return text + "console:\n" + console;
}

}  // namespace fvsort::test
