// Whole runs of the binary compared with the run model on random working
// folders: console, log, exit status and every file of the tree, for a run
// and for the run after it. Seeded: a failure names its seed and case.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/platform_choice.h"
#include "support/run_model.h"
#include "support/run_model_case.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

// The run's options: a batch bound lowered through the open-file limit,
// which the run keeps 64 descriptors below (POSIX only).
RunOptions options_for(const ModelCase& c) {
  RunOptions options;
  if (c.bound > 0) {
    const std::string limit = std::to_string(c.bound + 64);
    options.wrapper = {"prlimit", "--nofile=" + limit + ":" + limit};
  }
  return options;
}

// The model's run as this build shows it: its separators, and on Windows
// the console's line ends.
ModelRun native_run(const ModelCase& c, const ModelTree& before,
                    const std::string& scratch) {
  ModelRun run = model_run(c.settings, before, scratch);
  run.console = console_bytes(native_separators(run.console));
  const auto log = run.tree.find(c.settings.invoice_folder + "/Log.txt");
  if (log != run.tree.end()) log->second = native_separators(log->second);
  return run;
}

// Runs the binary in root and the model on expected; false (with a failure
// that tells all) when they differ.
bool same_run(const std::string& root, const ModelCase& c, const ModelTree& before,
              const std::string& scratch, const std::string& when, ModelTree* after) {
  const ModelRun expected = native_run(c, before, scratch);
  const RunOutput actual = run_fvsort(root, {}, options_for(c));
  const ModelTree tree = tree_contents(root);
  const std::string difference = model_tree_difference(expected.tree, tree);
  *after = model_run(c.settings, before, scratch).tree;
  if (actual.exit_status == expected.exit_status && actual.output == expected.console &&
      difference.empty()) {
    return true;
  }
  ADD_FAILURE() << when << "\n"
                << describe_model_case(c) << "exit status " << actual.exit_status
                << ", model " << expected.exit_status << "\n--- console, model:\n"
                << expected.console << "--- console, run:\n"
                << actual.output << "--- files:\n"
                << difference;
  return false;
}

// Compares cases of one seed: a first run, then, with the NUL bytes taken
// out of the sources that stayed, a second one.
void compare_runs(std::uint32_t seed, int cases, bool lowered_bound) {
  std::mt19937 dice(seed);
  TempFolder scratch_folder;
  const std::string scratch = scratch_folder / "model-source";
  int filed = 0, stayed = 0;
  for (int i = 0; i < cases; ++i) {
    const ModelCase c = random_model_case(&dice, lowered_bound);
    TempFolder folder;
    write_model_tree(folder.path(), c.tree);
    const std::string when =
        "seed " + std::to_string(seed) + " case " + std::to_string(i);
    ModelTree after;
    if (!same_run(folder.path(), c, c.tree, scratch, when + ", first run", &after))
      return;
    remove_nul_bytes(&after);
    write_model_tree(folder.path(), after);
    ModelTree last;
    if (!same_run(folder.path(), c, after, scratch, when + ", second run", &last)) return;
    for (const auto& [path, bytes] : last) {
      if (path.rfind("Incoming material/Archive/", 0) == 0 && path.back() != '/') ++filed;
      if (path.rfind("Incoming material/", 0) == 0 &&
          path.find('/', 18) == std::string::npos && path.back() != '/') {
        ++stayed;
      }
    }
  }
  // The cases must reach both ends: sources filed and sources that stay.
  EXPECT_GT(filed, cases / 2);
  EXPECT_GT(stayed, 0);
}

TEST(RunModelComparison, RunsWithTheRunsOwnBatchBound) {
  // A run of the Windows build under Wine takes much longer.
  compare_runs(1, by_platform(300, 40), false);
}

TEST(RunModelComparison, RunsWithTheBatchBoundLowered) {
  if (windows_build()) GTEST_SKIP() << "the bound is lowered through prlimit";
  compare_runs(2, 200, true);
}

// One source of more messages than the run has room to reserve the names of
// waiting files for (the files of a source that outgrows a flush wait for
// its end), with more composed names than the run remembers: each message
// is reported once and filed under the name the rules give it. Every kind
// comes often, so that the model's literal searches stay short.
TEST(RunModelComparison, ASourceOfMoreMessagesThanTheReservedNames) {
  if (windows_build()) GTEST_SKIP() << "the bound is lowered through prlimit";
  ModelCase c;
  c.settings.patterns = {"*.xml"};
  c.bound = 256;
  add_model_file(&c.tree, "Param.txt", model_parameter_file(c.settings));
  const std::string declaration = "<?xml version=\"1.0\"?>\r\n";
  std::string bytes;
  for (int m = 0, invoices = 0; m < 13500; ++m) {
    if (m % 10 == 8) {
      bytes += declaration + "<Finvoiceack></Finvoiceack>\r\n";
    } else if (m % 10 == 9) {
      bytes += declaration +
               "<FinvoiceReceiverInfo><BuyerPartyDetails><BuyerOrganisationName>B"
               "</BuyerOrganisationName></BuyerPartyDetails></FinvoiceReceiverInfo>\r\n";
    } else {
      bytes += declaration + "<Finvoice><SellerPartyDetails><SellerOrganisationName>S" +
               std::to_string(invoices++ % 300) +
               "</SellerOrganisationName></SellerPartyDetails><InvoiceDetails>"
               "<InvoiceDate Format=\"CCYYMMDD\">20240115</InvoiceDate>"
               "</InvoiceDetails></Finvoice>\r\n";
    }
  }
  add_model_file(&c.tree, "Incoming material/many.xml", bytes);
  TempFolder folder;
  TempFolder scratch;
  write_model_tree(folder.path(), c.tree);
  ModelTree after;
  EXPECT_TRUE(same_run(folder.path(), c, c.tree, scratch / "model-source",
                       "one source of 13,500 messages, 300 names of invoices", &after));
}

}  // namespace
}  // namespace fvsort::test
