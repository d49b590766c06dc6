// Fresh folders for the sweep runs and the record of a whole run's calls.
#include "sweeps/sweep_runs.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>

#include "platform/storage_journal.h"

namespace fvsort::test {

namespace fs = std::filesystem;

// Members are initialized in declaration order, so temp_ must stay declared before root_ and
// shadow_, whose paths derive from it. The shadow folder lies outside root_, where
// check_folders_after would otherwise count its files as foreign.
SweepFolder::SweepFolder(Disk disk)
    : disk_(disk), root_(temp_ / "run"), shadow_(temp_ / "shadow") {
  fs::create_directory(root_);
  fs::create_directory(shadow_);
  lay_out_scenario(root_);
}

void SweepFolder::prepare() const {
  reset_faults();
  start_storage_journal(root_, shadow_);
  add_other_file_system(root_ + "/" + scenario().other_file_system);
  add_other_mount(root_ + "/" + scenario().other_mount);
  // EOPNOTSUPP is what open gives for O_TMPFILE on a file system without unnamed files. It is
  // added after reset_faults, which starts the layer afresh.
  if (disk_ == Disk::NamedTemporaries)
    add_fault({FaultCall::OpenUnnamed, "", EOPNOTSUPP});
}

const std::vector<CallRecord>& calls_of_whole_run(Disk disk) {
  static std::map<Disk, std::vector<CallRecord>> calls;
  const auto known = calls.find(disk);
  if (known != calls.end()) return known->second;
  // Map nodes never move, so this reference survives a later insertion for the other disk.
  std::vector<CallRecord>& records = calls[disk];
  SweepFolder folder(disk);
  folder.prepare();
  record_calls(&records);
  run_job(folder.root());
  reset_faults();
  stop_storage_journal();
  return records;
}

std::size_t call_sites(const std::vector<CallRecord>& calls) {
  // Keyed by kind and site: (Open, 7), (Open, 7), (Read, 7) count as 2.
  std::set<std::pair<int, std::uint64_t>> sites;
  for (const CallRecord& call : calls)
    sites.emplace(static_cast<int>(call.call), call.site);
  return sites.size();
}

std::string describe_point(Disk disk, std::uint64_t index,
                           const std::vector<std::string>& faults,
                           const std::string& console) {
  // The index must be below the list's size. A disk's first query runs the whole job, resetting
  // the fault layer and stopping the journal.
  const CallRecord& call = calls_of_whole_run(disk)[index];
  std::string text = "call " + std::to_string(index) + ": " + call_name(call.call) + " " +
                     call.path + "\n";
  for (const std::string& fault : faults) text += "  " + fault + "\n";
  return text + "console:\n" + console;
}

}  // namespace fvsort::test
