// End-to-end runs where a source must stay whole or be filed whole on POSIX:
// sources that grow or are still being written, sources the run cannot
// remove, and runs killed at many points, each followed by the run that
// finishes the job with every message once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/numbered_messages.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

const std::string kParameters = "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n";

std::string message(int id) { return numbered_message(id); }
std::string delivery(int first, int count) { return numbered_delivery(first, count); }
std::vector<int> ids(int first, int count) { return numbers_from(first, count); }

void set_up(const std::string& root_folder,
            const std::map<std::string, std::string>& sources,
            const std::string& parameters = kParameters) {
  set_up_sources(root_folder, sources, parameters);
}

void expect_each_once(const std::string& root_folder, const std::vector<int>& all,
                      const std::string& when) {
  EXPECT_EQ(once_problems(root_folder, all), "") << when;
}

TEST(ExactlyOnce, ASourceThatGrowsWhileItIsHandledStaysAndIsFiledOnceLater) {
  TempFolder folder;
  const std::string start = delivery(0, 1500);
  set_up(folder.path(), {{"grow.xml", start}});
  std::atomic<bool> done{false};
  std::atomic<int> appended{0};
  // A sender appends whole messages while the run works.
  std::thread sender([&] {
    const std::string path = folder / "Incoming material/grow.xml";
    for (int id = 1500; !done; ++id) {
      const int out = ::open(path.c_str(), O_WRONLY | O_APPEND);
      if (out < 0) break;
      const std::string bytes = message(id) + "\r\n";
      const bool written =
          ::write(out, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      ::close(out);
      if (!written) break;
      ++appended;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const RunOutput first = run_fvsort(folder.path(), {});
  done = true;
  sender.join();
  EXPECT_EQ(first.exit_status, 0) << first.output;
  EXPECT_GT(appended, 0);
  // The run saw it grow, or saw the sender at work when its turn came.
  const bool changed =
      first.output.find("   Source file changed while it was handled; it is kept.\n") !=
      std::string::npos;
  const bool written = first.output.find(
                           "   Source file is still being written; it stays for the next "
                           "run.\n") != std::string::npos;
  EXPECT_TRUE(changed || written) << first.output.substr(first.output.size() - 400);
  EXPECT_TRUE(published_messages(folder.path()).empty())
      << first.output.substr(first.output.size() - 600);
  ASSERT_TRUE(exists(folder / "Incoming material/grow.xml"));
  EXPECT_TRUE(list_names(folder / "Incoming material/Archive").empty());

  const RunOutput second = run_fvsort(folder.path(), {});
  EXPECT_EQ(second.exit_status, 0);
  expect_each_once(folder.path(), ids(0, 1500 + appended), "after the second run");
  EXPECT_FALSE(exists(folder / "Incoming material/grow.xml"));
}

TEST(ExactlyOnce, ASourceHeldOpenForWritingStaysUntilTheWriterCloses) {
  if (!running_as_root()) GTEST_SKIP() << "a lease on another user's file needs root";
  TempFolder folder;
  const std::string bytes = delivery(0, 4);
  set_up(folder.path(), {{"up.xml", bytes}});
  const std::string path = folder / "Incoming material/up.xml";
  const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(writer, 0);
  const RunOutput first = run_fvsort(folder.path(), {});
  EXPECT_EQ(first.exit_status, 0);
  EXPECT_NE(first.output.find("   Source file is still being written; it stays for the "
                              "next run.\n   Incoming material/up.xml\n"),
            std::string::npos)
      << first.output;
  EXPECT_EQ(first.output.find("Writing"), std::string::npos) << first.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_EQ(read_bytes(path), bytes);
  ::close(writer);

  const RunOutput second = run_fvsort(folder.path(), {});
  EXPECT_EQ(second.exit_status, 0);
  expect_each_once(folder.path(), ids(0, 4), "after the writer closed");
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/up.xml"), bytes);
}

TEST(ExactlyOnce, AnotherUsersSourceInAStickyFolderIsNotHandled) {
  TempFolder folder, tool;
  std::string binary;
  RunOptions options;
  if (!running_as_root()) GTEST_SKIP() << "the source must belong to another user";
  if (!prepare_ordinary_user_run(folder.path(), tool.path(), &binary, &options)) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run as another user";
  }
  const std::string bytes = delivery(0, 2);
  set_up(folder.path(), {{"theirs.xml", bytes}});
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    fs::permissions(entry.path(), fs::perms::all);
  }
  // The source folder is sticky: only a file's owner may remove it. The
  // source stays root's, the run is nobody's.
  fs::permissions(folder / "Incoming material", fs::perms::all | fs::perms::sticky_bit);
  const RunOutput first = run_binary(binary, folder.path(), {}, options);
  EXPECT_EQ(first.exit_status, 0) << first.output;
  EXPECT_EQ(first.output.find("Writing"), std::string::npos) << first.output;
  EXPECT_EQ(first.output.find("Filing"), std::string::npos) << first.output;
  // A line says why, with the source's path.
  EXPECT_NE(
      first.output.find("   Source file cannot be removed from its folder; it is not "
                        "handled.\n   Incoming material/theirs.xml\n"),
      std::string::npos)
      << first.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_TRUE(list_names(folder / "Incoming material/Archive").empty());
  EXPECT_EQ(read_bytes(folder / "Incoming material/theirs.xml"), bytes);
  // Every later run leaves it so too: no copies pile up.
  const RunOutput second = run_binary(binary, folder.path(), {}, options);
  EXPECT_EQ(second.output, first.output);
  EXPECT_TRUE(published_messages(folder.path()).empty());
}

// The microseconds a whole run of the job takes here, so that kills fall
// inside one.
long whole_run_time(const std::map<std::string, std::string>& sources) {
  TempFolder timing;
  set_up(timing.path(), sources);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run_fvsort(timing.path(), {}).exit_status, 0);
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

// Kills a run of the job at points spread over a whole run, then runs again:
// every message is filed exactly once and every source has left.
void kill_and_finish(const std::map<std::string, std::string>& sources,
                     const std::vector<int>& all_ids, int points) {
  const long whole = whole_run_time(sources);
  for (int point = 1; point <= points; ++point) {
    TempFolder folder;
    set_up(folder.path(), sources);
    RunOptions options;
    const double seconds = static_cast<double>(whole) * point / points / 1e6;
    options.wrapper = {"timeout", "-s", "KILL", std::to_string(seconds)};
    run_fvsort(folder.path(), {}, options);
    const std::string when = "killed at " + std::to_string(point) + "/" +
                             std::to_string(points) + " of " + std::to_string(whole) +
                             " us";
    const RunOutput after = run_fvsort(folder.path(), {});
    EXPECT_EQ(after.exit_status, 0) << when;
    expect_each_once(folder.path(), all_ids, when + ", then run again");
    for (const auto& [name, bytes] : sources) {
      EXPECT_FALSE(exists(folder / ("Incoming material/" + name))) << when << " " << name;
      EXPECT_EQ(read_bytes(folder / ("Incoming material/Archive/" + name)), bytes)
          << when << " " << name;
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(KilledRunsOnce, ASourceOf5000MessagesKilledAtManyPoints) {
  kill_and_finish({{"big.xml", delivery(0, 5000)}}, ids(0, 5000), 6);
}

TEST(KilledRunsOnce, ABatchOfSeveralSourcesKilledAtManyPoints) {
  std::map<std::string, std::string> sources;
  for (int s = 0; s < 12; ++s) {
    sources["s" + std::to_string(s) + ".xml"] = delivery(s * 40, 40);
  }
  kill_and_finish(sources, ids(0, 12 * 40), 16);
}

}  // namespace
}  // namespace fvsort::test
