// End-to-end runs that attack the publication: runs killed at many points,
// two runs at once on one source folder, links planted where fvsort writes
// its own files, and an archive on another file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

const std::string kParameters =
    "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n"
    "Change_ISO-8859-15_to_ISO-8859-1 = NO\r\n";
const std::string kDecl = "<?xml version=\"1.0\"?>\n";

// A message of each kind, told apart by its id.
std::string message(int kind, const std::string& id) {
  switch (kind % 3) {
    case 0:
      return kDecl + "<Finvoice><SellerPartyDetails><SellerOrganisationName>" + id +
             "</SellerOrganisationName></SellerPartyDetails><InvoiceDetails>"
             "<InvoiceDate>2024-05-31</InvoiceDate></InvoiceDetails>" +
             std::string(3000, 'i') + "</Finvoice>";
    case 1:
      return kDecl + "<Finvoiceack><MessageIdentifier>" + id +
             "</MessageIdentifier></Finvoiceack>";
    default:
      return kDecl + "<FinvoiceReceiverInfo><BuyerPartyDetails><BuyerOrganisationName>" +
             id + "</BuyerOrganisationName></BuyerPartyDetails></FinvoiceReceiverInfo>";
  }
}

// The sources of a job and the message files each must give.
struct Job {
  std::map<std::string, std::string> sources;                // name -> bytes
  std::map<std::string, std::vector<std::string>> messages;  // name -> files
};

Job make_job(int sources, int messages_each) {
  Job job;
  for (int s = 0; s < sources; ++s) {
    const std::string name = "src" + std::to_string(s) + ".xml";
    std::string bytes;
    for (int m = 0; m < messages_each; ++m) {
      const std::string text =
          message(s + m, "S" + std::to_string(s) + "M" + std::to_string(m));
      bytes += "<env>" + text + "\r\n";
      job.messages[name].push_back(text + "\r\n");
    }
    job.sources[name] = bytes;
  }
  return job;
}

void set_up(const std::string& root, const Job& job) {
  write_bytes(root + "/Param.txt", kParameters);
  fs::create_directories(root + "/Incoming material");
  for (const auto& [name, bytes] : job.sources) {
    write_bytes(root + "/Incoming material/" + name, bytes);
  }
}

// Starts fvsort in folder with no input and no output; returns its id.
pid_t start_fvsort(const std::string& folder, const std::string& console = "/dev/null") {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) _exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execl(FVSORT_BINARY, FVSORT_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

int wait_for(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The file with which a run proves that a folder takes a new file. A kill
// between its creation and its removal leaves it, empty; the next run's own
// test replaces and removes it.
const char kTestFile[] = "_T_E_S_T._X_";

// What a killed or finished run may leave: complete published files only
// (and, after a kill, an empty test file and the record of a batch in the
// source archive folder, which the next run completes), every source in
// place or archived whole, and an archived source's messages all published.
void check_state(const std::string& root, const Job& job, const std::string& when,
                 bool killed = false) {
  for (const std::string& entry : list_tree(root)) {
    if (killed && entry.find("Archive/~fvsort-record-") != std::string::npos) continue;
    EXPECT_EQ(entry.find("~fvsort-"), std::string::npos) << when << ": " << entry;
  }
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename() != kTestFile) continue;
    EXPECT_TRUE(killed) << when << ": " << entry.path();
    EXPECT_EQ(fs::file_size(entry.path()), 0u) << when << ": " << entry.path();
  }
  std::set<std::string> expected;
  for (const auto& [name, files] : job.messages)
    expected.insert(files.begin(), files.end());
  const std::map<std::string, int> files = published_messages(root);
  for (const auto& [bytes, count] : files) {
    EXPECT_EQ(expected.count(bytes), 1u)
        << when << ": a file that is no whole message: " << bytes.substr(0, 200);
  }
  for (const auto& [name, bytes] : job.sources) {
    const std::string source = root + "/Incoming material/" + name;
    const std::string archived = root + "/Incoming material/Archive/" + name;
    const bool in_place = fs::exists(source);
    const bool in_archive = fs::exists(archived);
    EXPECT_NE(in_place, in_archive) << when << ": " << name;
    EXPECT_EQ(read_bytes(in_place ? source : archived), bytes) << when << ": " << name;
    if (!in_archive) continue;
    for (const std::string& file : job.messages.at(name)) {
      EXPECT_EQ(files.count(file), 1u) << when << ": a message of archived " << name;
    }
  }
}

TEST(KilledRuns, LeaveNothingButCompleteFilesAndTheNextRunEndsTheJob) {
  const Job job = make_job(6, 40);
  // Where a whole run ends on this machine, so that the kills fall inside it.
  TempFolder timing;
  set_up(timing.path(), job);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(wait_for(start_fvsort(timing.path())), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();
  check_state(timing.path(), job, "whole run");
  for (int point = 0; point < 24; ++point) {
    TempFolder folder;
    set_up(folder.path(), job);
    const pid_t run = start_fvsort(folder.path());
    ::usleep(static_cast<useconds_t>(whole * point / 20));
    ::kill(run, SIGKILL);
    wait_for(run);
    const std::string when = "killed at " + std::to_string(point) + "/20";
    check_state(folder.path(), job, when, true);
    ASSERT_EQ(wait_for(start_fvsort(folder.path())), 0) << when;
    check_state(folder.path(), job, when + ", then run again");
    for (const auto& [name, bytes] : job.sources) {
      EXPECT_FALSE(fs::exists(folder / ("Incoming material/" + name))) << when << name;
    }
  }
}

// The console of a run as its log holds it.
std::string as_log(const std::string& console) {
  const std::string closing = "\nInvoice handling ended. Click ENTER\n";
  std::string lines = console.substr(0, console.size() - closing.size());
  std::string log;
  for (char c : lines) {
    if (c == '\n') log += '\r';
    log += c;
  }
  return log;
}

TEST(RunsAtOnce, HandleEverySourceOnceAndKeepOneWholeLog) {
  const Job job = make_job(8, 10);
  for (int round = 0; round < 20; ++round) {
    const bool fresh = round % 2 == 0;  // fresh: no output folder exists yet
    TempFolder folder;
    set_up(folder.path(), job);
    if (!fresh) {
      for (const char* made :
           {"Invoices/Archive", "Feedback/Archive", "Receiver messages/Archive",
            "Incoming material/Archive"}) {
        fs::create_directories(folder / made);
      }
    }
    const std::string when = std::string(fresh ? "fresh" : "existing") +
                             " folders, round " + std::to_string(round);
    const pid_t first = start_fvsort(folder.path(), folder / "first.txt");
    const pid_t second = start_fvsort(folder.path(), folder / "second.txt");
    EXPECT_EQ(wait_for(first), 0) << when;
    EXPECT_EQ(wait_for(second), 0) << when;
    check_state(folder.path(), job, when);
    for (const auto& [bytes, count] : published_messages(folder.path())) {
      EXPECT_EQ(count, 1) << when << ": a message written twice";
    }
    EXPECT_EQ(list_tree(folder / "Incoming material/Archive").size(), job.sources.size())
        << when;
    // The log is the whole log of one of the two runs; a run that met no
    // other and found nothing left to report removes it, as any run that
    // reports nothing does.
    const std::string first_log = as_log(read_bytes(folder / "first.txt"));
    const std::string second_log = as_log(read_bytes(folder / "second.txt"));
    if (fs::exists(folder / "Invoices/Log.txt")) {
      const std::string log = read_bytes(folder / "Invoices/Log.txt");
      EXPECT_TRUE(log == first_log || log == second_log) << when << "\n" << log;
    } else {
      EXPECT_TRUE(first_log.empty() || second_log.empty()) << when;
    }
    const std::string waiting =
        "Another run is handling this source folder; waiting for it to end.\r\n";
    // At most one waits: the other, or neither when they never met.
    EXPECT_LE((first_log.find(waiting) != std::string::npos ? 1 : 0) +
                  (second_log.find(waiting) != std::string::npos ? 1 : 0),
              1)
        << when;
  }
}

TEST(PlantedLinks, NeverChangeTheirTargets) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", kParameters);
  const std::string target = folder / "precious.txt";
  write_bytes(target, "precious");
  const char* const folders[] = {"Incoming material", "Incoming material/Archive",
                                 "Invoices",          "Invoices/Archive",
                                 "Feedback",          "Feedback/Archive",
                                 "Receiver messages", "Receiver messages/Archive"};
  for (const char* made : folders) {
    fs::create_directories(folder / made);
    fs::create_symlink(target, folder / (std::string(made) + "/_T_E_S_T._X_"));
  }
  fs::create_symlink(target, folder / "Invoices/Log.txt");
  write_bytes(folder / "Incoming material/a.xml", message(0, "A") + message(1, "B"));
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(read_bytes(target), "precious");
  EXPECT_FALSE(fs::is_symlink(folder / "Invoices/Log.txt"));
  EXPECT_EQ(read_bytes(folder / "Invoices/Log.txt").rfind("Handling ", 0), 0u);
  for (const char* made : folders) {
    EXPECT_FALSE(
        fs::exists(fs::symlink_status(folder / (std::string(made) + "/_T_E_S_T._X_"))))
        << made;
  }
}

TEST(ArchiveOnAnotherFileSystem, GetsACopyAndTheSourceIsDeleted) {
  struct stat tmp_status, shm_status;
  TempFolder folder;
  if (::stat(folder.path().c_str(), &tmp_status) != 0 ||
      ::stat("/dev/shm", &shm_status) != 0 || tmp_status.st_dev == shm_status.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  const std::string archive = "/dev/shm/fvsort-archive-" + std::to_string(::getpid());
  fs::create_directories(archive);
  write_bytes(folder / "Param.txt",
              kParameters + "SourceArchiveFolder = " + archive + "\r\n");
  const std::string bytes = message(0, "A") + message(2, "C");
  fs::create_directories(folder / "Incoming material");
  write_bytes(folder / "Incoming material/a.xml", bytes);
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_FALSE(fs::exists(folder / "Incoming material/a.xml"));
  EXPECT_EQ(read_bytes(archive + "/a.xml"), bytes);
  fs::remove_all(archive);
}

// Without the privilege to link a file by its descriptor, the unnamed files
// get their names through /proc: a run of an ordinary user publishes all.
TEST(OrdinaryUserRun, PublishesEveryMessageAndFilesEverySource) {
  TempFolder folder, tool;
  std::string binary;
  RunOptions options;
  if (!prepare_ordinary_user_run(folder.path(), tool.path(), &binary, &options)) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run as another user";
  }
  const Job job = make_job(3, 4);
  set_up(folder.path(), job);
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    fs::permissions(entry.path(), fs::perms::all);
  }
  const RunOutput run = run_binary(binary, folder.path(), {}, options);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  check_state(folder.path(), job, "after the run");
  std::size_t files = 0;
  for (const auto& [bytes, count] : published_messages(folder.path())) {
    EXPECT_EQ(count, 1) << bytes.substr(0, 200);
    files += static_cast<std::size_t>(count);
  }
  EXPECT_EQ(files, 12u);
  for (const auto& [name, bytes] : job.sources) {
    EXPECT_TRUE(fs::exists(folder / ("Incoming material/Archive/" + name))) << name;
  }
}

}  // namespace
}  // namespace fvsort::test
