// The failure and crash sweeps over the whole job on POSIX, through the
// fault-injecting layer and the storage journal: every platform call of a
// run fails in turn, once or from then on (a crash), with and without a
// power loss at that point; after each run, and after running the job again,
// nothing may be lost, half written or changed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
  EXPECT_EQ(check_folders_after(folder.root(), true, false, &duplicates),
            std::vector<std::string>())
      << outcome.console;
  EXPECT_EQ(duplicates, 0);
  // The job reaches what the sweeps are meant to cover.
  for (const char* path :
       {"in/archive/a-envelopes_1.xml", "out/invoices/Acme_Oy_20240105_1.xml",
        "out/invoices/Acme_Oy_20240105_2.xml", "out/feedback/Finvoiceack_2.xml",
        "out/receivers/K_pare_Ab_FI4750001510000023_.xml", "in/archive/far.xml",
        "in/archive/mounted.xml", "in/archive/bank1.txt", "in/c-nothing.xml",
        "in/notes.doc"}) {
    EXPECT_TRUE(exists(folder.root() + "/" + path)) << path << "\n" << outcome.console;
  }
  const std::vector<CallRecord>& calls = calls_of_whole_run();
  if (std::getenv("FVSORT_SWEEP_SHOW_ALL") != nullptr) {
    std::printf("%s", outcome.console.c_str());
    for (const CallRecord& call : calls)
      std::printf("%s %s\n", call_name(call.call), call.path.c_str());
  }
  const std::vector<CallRecord>& named = calls_of_whole_run(Disk::NamedTemporaries);
  std::printf(
      "sweep job: %zu platform calls from %zu call sites; %zu from %zu with named "
      "temporaries\n",
      calls.size(), call_sites(calls), named.size(), call_sites(named));
}

enum class Sweep { FailOnce, Crash, PowerLoss, PowerLossDeletionsWritten };

struct SweepFigures {
  int points = 0, runs = 0, power_losses = 0, undone = 0, duplicates = 0;
};

// What the failing run left: the faults found, its console, the changes a
// power loss undid and the copies found twice.
struct FirstRun {
  std::vector<std::string> faults;
  std::string console;
  int undone = 0;
  int duplicates = 0;
};

// Runs the job with call index failing as the sweep says, then (for a power
// loss) undoes what no flush covered, and checks what stands.
FirstRun run_failing(const SweepFolder& folder, Disk disk, std::uint64_t index,
                     Sweep sweep) {
  FirstRun run;
  folder.prepare();
  fail_calls_at(index, EIO, sweep != Sweep::FailOnce);
  const RunOutcome outcome = run_job(folder.root(), index);
  run.console = outcome.console;
  run.faults = check_reported_failure(outcome, calls_of_whole_run(disk)[index].call,
                                      sweep != Sweep::FailOnce);
  if (sweep == Sweep::PowerLoss || sweep == Sweep::PowerLossDeletionsWritten) {
    run.undone =
        simulate_power_loss(sweep == Sweep::PowerLoss ? PowerLossOrder::NothingWritten
                                                      : PowerLossOrder::DeletionsWritten);
    for (const std::string& problem : storage_journal_problems()) {
      run.faults.push_back("power loss: " + problem);
    }
  }
  for (const std::string& fault : check_folders_after(
           folder.root(), false, disk == Disk::NamedTemporaries, &run.duplicates)) {
    run.faults.push_back(fault);
  }
  return run;
}

// A crash ends the process: what fvsort keeps in memory is gone, so the run
// that crashes is made in a child process, which reports back through a pipe.
FirstRun run_crashing(const SweepFolder& folder, Disk disk, std::uint64_t index,
                      Sweep sweep) {
  int ends[2];
  if (pipe(ends) != 0) return {{"no pipe for the crashing run"}, "", 0, 0};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const FirstRun run = run_failing(folder, disk, index, sweep);
    std::string report = std::to_string(run.undone) + " " +
                         std::to_string(run.duplicates) + " " +
                         std::to_string(run.faults.size()) + "\n";
    for (const std::string& fault : run.faults) report += fault + "\n";
    report += run.console;
    for (std::size_t at = 0; at < report.size();) {
      const ssize_t put = write(ends[1], report.data() + at, report.size() - at);
      if (put <= 0) break;
      at += static_cast<std::size_t>(put);
    }
    _exit(0);
  }
  close(ends[1]);
  std::string report;
  char block[4096];
  for (ssize_t got; (got = read(ends[0], block, sizeof block)) > 0;) {
    report.append(block, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  FirstRun run;
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.faults.push_back("the crashing run's process failed");
    return run;
  }
  std::size_t count = 0, line = report.find('\n');
  std::sscanf(report.c_str(), "%d %d %zu", &run.undone, &run.duplicates, &count);
  for (std::size_t i = 0; i < count && line != std::string::npos; ++i) {
    const std::size_t end = report.find('\n', line + 1);
    run.faults.push_back(report.substr(line + 1, end - line - 1));
    line = end;
  }
  run.console = line == std::string::npos ? "" : report.substr(line + 1);
  return run;
}

// Fails call index as the sweep says, checks, runs the job again, checks.
std::vector<std::string> try_point(Disk disk, std::uint64_t index, Sweep sweep,
                                   SweepFigures* figures, std::string* console) {
  SweepFolder folder(disk);
  const int duplicates_before = figures->duplicates;
  const FirstRun first = sweep == Sweep::FailOnce
                             ? run_failing(folder, disk, index, sweep)
                             : run_crashing(folder, disk, index, sweep);
  ++figures->runs;
  if (sweep == Sweep::PowerLoss || sweep == Sweep::PowerLossDeletionsWritten) {
    ++figures->power_losses;
  }
  figures->undone += first.undone;
  figures->duplicates += first.duplicates;
  *console = first.console;
  std::vector<std::string> faults = first.faults;
  folder.prepare();
  const RunOutcome again = run_job(folder.root());
  ++figures->runs;
  if (again.status != 0) {
    faults.push_back("the run after it ends with status " + std::to_string(again.status));
    *console += "--- the run after it:\n" + again.console;
  }
  for (const std::string& fault :
       check_folders_after(folder.root(), true, false, &figures->duplicates)) {
    faults.push_back("after the run again: " + fault);
  }
  if (figures->duplicates > duplicates_before) {
    faults.push_back(std::to_string(figures->duplicates - duplicates_before) +
                     " files stand twice");
  }
  stop_storage_journal();
  reset_faults();
  return faults;
}

void sweep_slice(int slice, Sweep sweep, const char* what, Disk disk = Disk::Unnamed) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<CallRecord>& calls = calls_of_whole_run(disk);
  ASSERT_GT(calls.size(), 100u);
  SweepFigures figures;
  std::vector<std::uint64_t> failing;
  std::string shown;
  for (std::uint64_t index = static_cast<std::uint64_t>(slice); index < calls.size();
       index += kSweepSlices) {
    const char* only = std::getenv("FVSORT_SWEEP_ONLY");
    if (only != nullptr && std::strtoull(only, nullptr, 10) != index) continue;
    ++figures.points;
    std::string console;
    const std::vector<std::string> faults =
        try_point(disk, index, sweep, &figures, &console);
    if (faults.empty()) continue;
    if (failing.size() < 3 || std::getenv("FVSORT_SWEEP_SHOW_ALL") != nullptr)
      shown += describe_point(disk, index, faults, console) + "\n";
    failing.push_back(index);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%s, slice %d of %d: %d of the %zu calls failed in turn, %d runs, %d power losses "
      "undoing %d changes, %d duplicates, %.1f s\n",
      what, slice, kSweepSlices, figures.points, calls.size(), figures.runs,
      figures.power_losses, figures.undone, figures.duplicates, seconds);
  // No message and no archive copy stands twice, after the failing run or
  // after the run that completes its records.
  EXPECT_EQ(figures.duplicates, 0);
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

// On a file system without unnamed files, pending files are named
// temporaries; those a crash leaves are removed by the next run.
class PosixNamedTemporarySweep : public ::testing::TestWithParam<int> {};

TEST_P(PosixNamedTemporarySweep, CrashAtEveryCallLeavesNothingAfterTheNextRun) {
  sweep_slice(GetParam(), Sweep::Crash, "named temporaries, crash at every call",
              Disk::NamedTemporaries);
}

TEST_P(PosixNamedTemporarySweep, PowerLossAtEveryCallLosesNothing) {
  sweep_slice(GetParam(), Sweep::PowerLossDeletionsWritten,
              "named temporaries, power loss with the deletions written at every call",
              Disk::NamedTemporaries);
}

INSTANTIATE_TEST_SUITE_P(Calls, PosixNamedTemporarySweep,
                         ::testing::Range(0, kSweepSlices), slice_name);

INSTANTIATE_TEST_SUITE_P(Calls, PosixFailureSweep, ::testing::Range(0, kSweepSlices),
                         slice_name);

}  // namespace
}  // namespace fvsort::test
