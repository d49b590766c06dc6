// The failure and crash sweeps over the whole job on POSIX, through the
// fault-injecting layer and the storage journal: every platform call of a
// run fails in turn, once or from then on (a crash), with and without a
// power loss at that point; after each run, and after running the job again,
// nothing may be lost, half written or changed.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/platform_faulty.h"
#include "platform/storage_journal.h"
#include "support/temp_folder.h"
#include "sweeps/sweep_runs.h"
#include "sweeps/sweep_scenario.h"

namespace fvsort::test {
namespace {

TEST(PosixSweepJob, AWholeRunFilesEverySourceWithItsMessages) {
  SweepFolder folder;
  folder.prepare();
  const RunOutcome outcome = run_job(folder.root());
  stop_storage_journal();
  reset_faults();
  EXPECT_EQ(outcome.status, 0) << outcome.console;
  int duplicates = 0;
  EXPECT_EQ(check_folders_after(folder.root(), true, &duplicates),
            std::vector<std::string>())
      << outcome.console;
  EXPECT_EQ(duplicates, 0);
  // The job reaches what the sweeps are meant to cover.
  for (const char* path :
       {"in/archive/a-envelopes_1.xml", "out/invoices/Acme_Oy_20240105_1.xml",
        "out/invoices/Acme_Oy_20240105_2.xml", "out/feedback/Finvoiceack_2.xml",
        "out/receivers/K_pare_Ab_FI4750001510000023_.xml", "in/archive/far.xml",
        "in/archive/bank1.txt", "in/c-nothing.xml", "in/notes.doc"}) {
    EXPECT_TRUE(exists(folder.root() + "/" + path)) << path << "\n" << outcome.console;
  }
  const std::vector<CallRecord>& calls = calls_of_whole_run();
  std::printf("sweep job: %zu platform calls from %zu call sites\n", calls.size(),
              call_sites(calls));
}

enum class Sweep { FailOnce, Crash, PowerLoss, PowerLossDeletionsWritten };

struct SweepFigures {
  int points = 0, runs = 0, power_losses = 0, undone = 0, duplicates = 0;
};

// Fails call index as the sweep says, checks, runs the job again, checks.
std::vector<std::string> try_point(std::uint64_t index, Sweep sweep,
                                   SweepFigures* figures, std::string* console) {
  const CallRecord& call = calls_of_whole_run()[index];
  SweepFolder folder;
  folder.prepare();
  fail_calls_at(index, EIO, sweep != Sweep::FailOnce);
  const RunOutcome first = run_job(folder.root(), index);
  ++figures->runs;
  *console = first.console;
  std::vector<std::string> faults =
      check_reported_failure(first, call.call, sweep != Sweep::FailOnce);
  if (sweep == Sweep::PowerLoss || sweep == Sweep::PowerLossDeletionsWritten) {
    figures->undone +=
        simulate_power_loss(sweep == Sweep::PowerLoss ? PowerLossOrder::NothingWritten
                                                      : PowerLossOrder::DeletionsWritten);
    ++figures->power_losses;
    for (const std::string& problem : storage_journal_problems()) {
      faults.push_back("power loss: " + problem);
    }
  }
  for (const std::string& fault :
       check_folders_after(folder.root(), false, &figures->duplicates)) {
    faults.push_back(fault);
  }
  folder.prepare();
  const RunOutcome again = run_job(folder.root());
  ++figures->runs;
  if (again.status != 0) {
    faults.push_back("the run after it ends with status " + std::to_string(again.status));
    *console += "--- the run after it:\n" + again.console;
  }
  for (const std::string& fault :
       check_folders_after(folder.root(), true, &figures->duplicates)) {
    faults.push_back("after the run again: " + fault);
  }
  stop_storage_journal();
  reset_faults();
  return faults;
}

void sweep_slice(int slice, Sweep sweep, const char* what) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<CallRecord>& calls = calls_of_whole_run();
  ASSERT_GT(calls.size(), 100u);
  SweepFigures figures;
  std::vector<std::uint64_t> failing;
  std::string shown;
  for (std::uint64_t index = static_cast<std::uint64_t>(slice); index < calls.size();
       index += kSweepSlices) {
    ++figures.points;
    std::string console;
    const std::vector<std::string> faults = try_point(index, sweep, &figures, &console);
    if (faults.empty()) continue;
    if (failing.size() < 3 || std::getenv("FVSORT_SWEEP_SHOW_ALL") != nullptr)
      shown += describe_point(index, faults, console) + "\n";
    failing.push_back(index);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%s, slice %d of %d: %d of the %zu calls failed in turn, %d runs, %d power losses "
      "undoing %d changes, %d duplicates, %.1f s\n",
      what, slice, kSweepSlices, figures.points, calls.size(), figures.runs,
      figures.power_losses, figures.undone, figures.duplicates, seconds);
  if (!failing.empty()) {
    std::string indices;
    for (const std::uint64_t index : failing) indices += " " + std::to_string(index);
    ADD_FAILURE() << failing.size() << " failing points found faults:" << indices << "\n"
                  << shown;
  }
}

std::string slice_name(const ::testing::TestParamInfo<int>& info) {
  return "Slice" + std::to_string(info.param);
}

class PosixFailureSweep : public ::testing::TestWithParam<int> {};

TEST_P(PosixFailureSweep, EveryCallFailingOnceLosesNothing) {
  sweep_slice(GetParam(), Sweep::FailOnce, "every call failing once");
}

TEST_P(PosixFailureSweep, EveryCallFailingFromThenOnLikeACrashLosesNothing) {
  sweep_slice(GetParam(), Sweep::Crash, "crash at every call");
}

TEST_P(PosixFailureSweep, PowerLossAtEveryCallLosesNothing) {
  sweep_slice(GetParam(), Sweep::PowerLoss, "power loss at every call");
}

TEST_P(PosixFailureSweep, PowerLossWithTheDeletionsWrittenAtEveryCallLosesNothing) {
  sweep_slice(GetParam(), Sweep::PowerLossDeletionsWritten,
              "power loss with the deletions written at every call");
}

INSTANTIATE_TEST_SUITE_P(Calls, PosixFailureSweep, ::testing::Range(0, kSweepSlices),
                         slice_name);

}  // namespace
}  // namespace fvsort::test
