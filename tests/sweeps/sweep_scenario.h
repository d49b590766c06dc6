// The job that the failure and crash sweeps run over and over (POSIX fault
// layer): its folders and sources, one whole run in the process, and the
// checks that nothing was lost, left half-written or changed.
#ifndef FVSORT_TESTS_SWEEPS_SWEEP_SCENARIO_H_
#define FVSORT_TESTS_SWEEPS_SWEEP_SCENARIO_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/platform_faulty.h"

namespace fvsort::test {

/// One message file that a source must give: its folder (relative to the
/// run folder) and its exact bytes.
struct ExpectedMessage {
  std::string folder;
  std::string bytes;
};

/// One file of the source folder.
struct ScenarioSource {
  std::string name;
  std::string bytes;
  std::vector<ExpectedMessage> messages;  // empty: the file is never filed
};

/// The job: several sources matched by two patterns, messages of all three
/// kinds behind envelopes, a message longer than one transfer chunk, names
/// and an archive name taken already (numbered names), the label change, a
/// source that lies on another file system, a file that no pattern matches,
/// a file without messages, missing output folders, and a log.
struct Scenario {
  std::vector<ScenarioSource> sources;
  /// Every file before the run, relative path to bytes (sources included).
  std::map<std::string, std::string> files;
  /// The source that lies on another file system (relative path).
  std::string other_file_system;
  /// The source reached through another mount of the run's file system.
  std::string other_mount;
};

const Scenario& scenario();

/// Lays the scenario out in the empty folder root.
void lay_out_scenario(const std::string& root);

/// What one run gave.
struct RunOutcome {
  int status = 0;
  std::string console;
  /// Where the console stood when the failing call was met (npos: not met).
  std::size_t console_at_fault = std::string::npos;
};

/// Runs the whole job in root (its current folder) with the fault layer as
/// it is set up: fvsort's command line without words, Param.txt in root.
/// When fault_index is given, notes where the console stood at that call.
RunOutcome run_job(const std::string& root, std::uint64_t fault_index = UINT64_MAX);

/// Checks the folders after a run: every source is in the source folder
/// byte for byte or archived whole with each of its messages complete in its
/// output folder (with complete, every source that has messages must be
/// filed and gone); no file is partial, temporary or foreign (but, with
/// temporaries_may_stand, the named temporaries a crash left, which the next
/// run removes); every file that stood before the run (but sources that left
/// and the log) is unchanged. Returns one text per fault found, and adds to
/// duplicates the message files and archive copies that stand more than once.
std::vector<std::string> check_folders_after(const std::string& root, bool complete,
                                             bool temporaries_may_stand, int* duplicates);

/// Checks a run's exit status and console against the failure tables for a
/// run in which a call of kind `call` failed (or, with from_then_on, every
/// call from it on): the status is one that a failure of that kind can give;
/// a failure reported after the fault comes as the platform's text followed
/// by the message of the status' kind, and nothing more is handled after it;
/// a run with status 0 reports no failure message. Returns one text per
/// fault found.
std::vector<std::string> check_reported_failure(const RunOutcome& outcome, FaultCall call,
                                                bool from_then_on);

/// The name of a kind of call, for messages.
const char* call_name(FaultCall call);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SWEEPS_SWEEP_SCENARIO_H_
