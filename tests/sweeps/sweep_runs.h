// One run of the sweep job in a fresh folder, under the fault layer and the
// storage journal (POSIX), with the failing points split into slices so that
// the slices run side by side.
#ifndef FVSORT_TESTS_SWEEPS_SWEEP_RUNS_H_
#define FVSORT_TESTS_SWEEPS_SWEEP_RUNS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform_faulty.h"
#include "support/temp_folder.h"
#include "sweeps/sweep_scenario.h"

namespace fvsort::test {

/// How many slices each sweep is cut into; slice i takes the calls whose
/// index leaves i when divided by it.
constexpr int kSweepSlices = 8;

/// The file system the job runs on.
enum class Disk {
  Unnamed,  // makes unnamed files (O_TMPFILE), as ext4, xfs and tmpfs do
  /// refuses unnamed files, so pending files are named temporaries
  NamedTemporaries,
};

/// A fresh folder with the job laid out in its "run" folder and the
/// journal's shadow folder beside it.
class SweepFolder {
 public:
  explicit SweepFolder(Disk disk = Disk::Unnamed);
  const std::string& root() const { return root_; }
  /// Resets the fault layer and starts the journal anew, with the far source
  /// on a file system of its own and the mounted one behind another mount;
  /// call before each run.
  void prepare() const;

 private:
  Disk disk_;
  TempFolder temp_;
  std::string root_;
  std::string shadow_;
};

/// The calls of one whole run without failures on the disk, in order.
const std::vector<CallRecord>& calls_of_whole_run(Disk disk = Disk::Unnamed);

/// How many distinct places make calls (of each kind together).
std::size_t call_sites(const std::vector<CallRecord>& calls);

/// A fault found at one failing point, ready to print: the call, its path,
/// the faults and the console.
std::string describe_point(Disk disk, std::uint64_t index,
                           const std::vector<std::string>& faults,
                           const std::string& console);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SWEEPS_SWEEP_RUNS_H_
