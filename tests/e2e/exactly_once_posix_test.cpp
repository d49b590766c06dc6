// End-to-end runs where a source must stay whole or be filed whole: NUL
// bytes, deliveries cut short or still being written, sources that grow,
// sources the run cannot remove, long names, and runs killed at many points,
// each followed by the run that finishes the job with every message once.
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
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

const std::string kClosing = "\nInvoice handling ended. Click ENTER\n";
const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";
const std::string kParameters = "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n";
const char kStays[] =
    "   Its message files are discarded; the source stays for the next run.\n";

// A message of one of the three kinds, told apart by its number.
std::string root(int id) {
  const std::string number = std::to_string(id);
  switch (id % 3) {
    case 0:
      return "<Finvoice><SellerPartyDetails><SellerOrganisationName>S" + number +
             "</SellerOrganisationName></SellerPartyDetails></Finvoice>";
    case 1:
      return "<Finvoiceack><MessageIdentifier>" + number +
             "</MessageIdentifier></Finvoiceack>";
    default:
      return "<FinvoiceReceiverInfo><BuyerPartyDetails><BuyerOrganisationName>B" +
             number +
             "</BuyerOrganisationName></BuyerPartyDetails></FinvoiceReceiverInfo>";
  }
}

std::string message(int id) { return kDecl + root(id); }

// count messages from first, each behind its own declaration.
std::string delivery(int first, int count) {
  std::string bytes;
  for (int id = first; id < first + count; ++id) bytes += message(id) + "\r\n";
  return bytes;
}

void set_up(const std::string& root_folder,
            const std::map<std::string, std::string>& sources,
            const std::string& parameters = kParameters) {
  write_bytes(root_folder + "/Param.txt", parameters);
  fs::create_directories(root_folder + "/Incoming material");
  for (const auto& [name, bytes] : sources) {
    write_bytes(root_folder + "/Incoming material/" + name, bytes);
  }
}

// Every message of the ids, each exactly once, and nothing else; the
// failure counts what is wrong and shows a few.
void expect_each_once(const std::string& root_folder, const std::vector<int>& ids,
                      const std::string& when) {
  std::map<std::string, int> expected;
  for (int id : ids) expected[message(id) + "\r\n"] = 0;
  int twice = 0, strange = 0, missing = 0;
  std::string shown;
  const auto show = [&](const std::string& what, const std::string& bytes) {
    if (twice + strange + missing <= 5)
      shown += what + ": " + bytes.substr(0, 100) + "\n";
  };
  for (const auto& [bytes, count] : published_messages(root_folder)) {
    const auto found = expected.find(bytes);
    if (found == expected.end()) {
      ++strange;
      show("a file of no message", bytes);
    } else {
      found->second = count;
      if (count > 1) {
        ++twice;
        show(std::to_string(count) + " files", bytes);
      }
    }
  }
  for (const auto& [bytes, count] : expected) {
    if (count == 0) {
      ++missing;
      show("not filed", bytes);
    }
  }
  EXPECT_EQ(twice + strange + missing, 0)
      << when << ": " << twice << " messages filed more than once, " << missing
      << " not filed, " << strange << " other files\n"
      << shown;
}

std::vector<int> ids(int first, int count) {
  std::vector<int> all;
  for (int id = first; id < first + count; ++id) all.push_back(id);
  return all;
}

TEST(ExactlyOnce, ANulByteAfterTheThirdMessageKeepsTheSourceWholeUntilItIsMended) {
  TempFolder folder;
  const std::string whole = delivery(0, 5);
  const std::size_t third_end = delivery(0, 3).size();
  std::string faulty = whole;
  faulty.insert(third_end, 1, '\0');
  set_up(folder.path(), {{"a.xml", faulty}});
  const RunOutput first = run_fvsort(folder.path(), {});
  EXPECT_EQ(first.exit_status, 8);
  EXPECT_NE(first.output.find("   Source file faulty in position " +
                              std::to_string(third_end + 1) + "\n" + kStays),
            std::string::npos)
      << first.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_EQ(read_bytes(folder / "Incoming material/a.xml"), faulty);
  EXPECT_FALSE(exists(folder / "Incoming material/Archive/a.xml"));

  write_bytes(folder / "Incoming material/a.xml", whole);
  const RunOutput second = run_fvsort(folder.path(), {});
  EXPECT_EQ(second.exit_status, 0) << second.output;
  expect_each_once(folder.path(), ids(0, 5), "after the mended run");
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/a.xml"), whole);
  EXPECT_FALSE(exists(folder / "Incoming material/a.xml"));
}

struct CutCase {
  const char* behaviour;
  std::string bytes;
  int messages;  // written before the cut
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.behaviour; }

class CutDeliveries : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutDeliveries, StayWithNothingPublished) {
  const CutCase& c = GetParam();
  TempFolder folder;
  set_up(folder.path(), {{"cut.xml", c.bytes}});
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  const std::string head = "Handling Incoming material/cut.xml\n";
  const std::string tail =
      "   Source file ends inside a message; it stays for the next run.\n"
      "   Incoming material/cut.xml\n" +
      std::string(kStays) + " \n" + kClosing;
  EXPECT_EQ(run.output.substr(0, head.size()), head);
  ASSERT_GE(run.output.size(), tail.size());
  EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'),
            c.messages + 6)  // Handling, Writing lines, three lines, separator, closing
      << run.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_EQ(read_bytes(folder / "Incoming material/cut.xml"), c.bytes);
  EXPECT_TRUE(list_names(folder / "Incoming material/Archive").empty());
}

const std::string kWrapped =
    kDecl + "<Finvoices>\r\n" + root(0) + "\r\n" + root(1) + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutDeliveries,
    ::testing::Values(
        CutCase{"cut in the middle of a root",
                delivery(0, 2) + kDecl + root(2).substr(0, root(2).size() / 2), 2},
        CutCase{"cut inside the start tag of the last root",
                delivery(0, 3) + kDecl + "<FinvoiceReceiverInfo Vers", 3},
        CutCase{"a wrapped delivery cut between two roots", kWrapped, 2}),
    test::BehaviourName());

TEST(ExactlyOnce, ASourceThatGrowsWhileItIsHandledStaysAndIsFiledOnceLater) {
  TempFolder folder;
  const std::string start = delivery(0, 3000);
  set_up(folder.path(), {{"grow.xml", start}});
  std::atomic<bool> done{false};
  std::atomic<int> appended{0};
  // A sender appends whole messages while the run works.
  std::thread sender([&] {
    const std::string path = folder / "Incoming material/grow.xml";
    for (int id = 3000; !done; ++id) {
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
  EXPECT_TRUE(published_messages(folder.path()).empty())
      << first.output.substr(first.output.size() - 600);
  ASSERT_TRUE(exists(folder / "Incoming material/grow.xml"));
  EXPECT_TRUE(list_names(folder / "Incoming material/Archive").empty());

  const RunOutput second = run_fvsort(folder.path(), {});
  EXPECT_EQ(second.exit_status, 0);
  expect_each_once(folder.path(), ids(0, 3000 + appended), "after the second run");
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
  EXPECT_GE(std::count(first.output.begin(), first.output.end(), '\n'), 3)
      << first.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_TRUE(list_names(folder / "Incoming material/Archive").empty());
  EXPECT_EQ(read_bytes(folder / "Incoming material/theirs.xml"), bytes);
  // Every later run leaves it so too: no copies pile up.
  const RunOutput second = run_binary(binary, folder.path(), {}, options);
  EXPECT_EQ(second.output, first.output);
  EXPECT_TRUE(published_messages(folder.path()).empty());
}

TEST(LongNames, FifteenInvoicesOfALongSellerNameGiveFifteenFiles) {
  TempFolder folder;
  const std::string seller(300, 'S');
  std::string bytes;
  for (int i = 0; i < 15; ++i) {
    bytes += kDecl + "<Finvoice><SellerPartyDetails><SellerOrganisationName>" + seller +
             "</SellerOrganisationName></SellerPartyDetails><Id>" + std::to_string(i) +
             "</Id></Finvoice>\r\n";
  }
  // A folder of three letters leaves a composed name of 249 bytes: "_10.xml"
  // no longer fits behind it whole.
  set_up(
      folder.path(), {{"long.xml", bytes}},
      "FinvoiceFolder = Inv\r\nFinvoiceArchiveFolder = Inv/Archive\r\nShowInfo = NO\r\n");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  std::vector<std::string> names = list_names(folder / "Inv");
  names.erase(std::remove(names.begin(), names.end(), "Archive"), names.end());
  names.erase(std::remove(names.begin(), names.end(), "Log.txt"), names.end());
  EXPECT_EQ(names.size(), 15u);
  for (const std::string& name : names) EXPECT_LE(name.size(), 255u) << name;
  EXPECT_TRUE(exists(folder / ("Inv/" + std::string(249, 'S') + "_9.xml")));
  EXPECT_TRUE(exists(folder / ("Inv/" + std::string(248, 'S') + "_14.xml")));
  EXPECT_FALSE(exists(folder / "Incoming material/long.xml"));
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
