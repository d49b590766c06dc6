// Whole runs in the process in bad places that need an exact moment (POSIX
// fault layer): sources that vanish, grow or shrink while they are handled,
// an output folder that becomes a file, a full disk, every numbered name
// taken. Each ends with its written message and status and loses nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform_faulty.h"
#include "run/program_run.h"
#include "support/job_texts.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Runs the whole program in a temporary folder and upsets the file system at a chosen platform
// call, then compares the exit status, the complete console text and the files left behind. The
// small helpers build the expected console lines, so each test reads as the sequence of steps the
// run got through. Hooks and faults must be set before run(), and they stay in force until
// reset_faults(). A test that loops over cases therefore has to put back the faults, the console
// text and the folders itself.
const std::string& kClosing = kClosingLines;
const std::string& kFeedback = kSmallFeedback;
const char kSources[] = "Incoming material/";

std::string handling(const std::string& name) {
  return "Handling Incoming material/" + name + "\n";
}
std::string writing(const std::string& name) {
  return "   Writing Feedback/" + name + "\n";
}
// The line after the filing line holds a single blank; it is not empty.
std::string filing(const std::string& name) {
  return "Filing Incoming material/Archive/" + name + "\n \n";
}

// The program works with relative names, so the temporary folder is made the current one for the
// whole test. TearDown leaves it again before folder_ is destroyed, and drops the hook, which
// points to this fixture.
class BadPlacesRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    previous_ = fs::current_path();
    fs::current_path(folder_.path());
    write_bytes("Param.txt", "ShowInfo=NO\n");
    fs::create_directories("Incoming material");
  }
  void TearDown() override {
    fs::current_path(previous_);
    reset_faults();
  }

  // Runs the whole job with the faults and hooks set up so far.
  int run() {
    // Attached on each run rather than in SetUp, so a test may call reset_faults() between runs
    // without attaching the console again.
    capture_console(&console_);
    char name[] = "fvsort";
    char* argv[] = {name, nullptr};
    return run_program(1, argv);
  }

  // Runs hook once, before the first call of kind `call` whose path holds
  // part.
  void before_first(FaultCall call, const std::string& part, std::function<void()> hook) {
    // The lambda outlives this call, so it holds copies of call, part and hook. The path may be
    // null and is checked before strstr reads it. Since hooked_ is not cleared here, a test that
    // sets a second hook must clear it first.
    set_call_hook([this, call, part, hook](FaultCall made, const char* path) {
      if (hooked_ || made != call || path == nullptr ||
          std::strstr(path, part.c_str()) == nullptr) {
        return;
      }
      // Set before the hook runs, so that a platform call made from inside the hook could not
      // start it again.
      hooked_ = true;
      hook();
    });
  }

  TempFolder folder_;
  fs::path previous_;
  std::string console_;
  bool hooked_ = false;
};

// The first Stat of b.xml comes before its handling line is printed, so the run leaves no trace of
// it and still ends with 0. The message from c.xml becomes Finvoiceack_1.xml because a.xml has
// already used the plain name.
TEST_F(BadPlacesRunTest, ASourceThatVanishesBeforeItsTurnIsPassedOver) {
  for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
    write_bytes(std::string(kSources) + name, kFeedback);
  }
  before_first(FaultCall::Stat, "/b.xml", [] { fs::remove("Incoming material/b.xml"); });
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console_, handling("a.xml") + writing("Finvoiceack.xml") + filing("a.xml") +
                          handling("c.xml") + writing("Finvoiceack_1.xml") +
                          filing("c.xml") + kClosing);
}

TEST_F(BadPlacesRunTest, ASourceThatVanishesBeforeItIsOpenedStopsTheRun) {
  for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
    write_bytes(std::string(kSources) + name, kFeedback);
  }
  before_first(FaultCall::Open, "/b.xml", [] { fs::remove("Incoming material/b.xml"); });
  EXPECT_EQ(run(), 6);
  EXPECT_EQ(console_, handling("a.xml") + writing("Finvoiceack.xml") + filing("a.xml") +
                          handling("b.xml") + "   No such file or directory\n" +
                          "   Opening of file not succeeded\n" + kClosing);
  EXPECT_EQ(read_bytes("Incoming material/c.xml"), kFeedback);
  EXPECT_EQ(read_bytes("Feedback/Finvoiceack.xml"), kFeedback + "\r\n");
}

// The source holds two messages and changes while the first is written. The second is still
// written and the filing line still printed; only then is the change noticed, so both message
// files are withdrawn. The run itself counts as a success.
TEST_F(BadPlacesRunTest, ASourceThatGrowsOrShrinksWhileItIsHandledIsKept) {
  const struct {
    const char* behaviour;
    std::string bytes_then;  // what the source holds once its message is written
  } cases[] = {
      {"a writer appends to it", kFeedback + kFeedback + "\n"},
      {"a writer cuts it", kFeedback.substr(0, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    reset_faults();
    // Without this the second case would run with its hook already spent, and the source would
    // never change.
    hooked_ = false;
    console_.clear();
    fs::remove_all("Incoming material");
    fs::remove_all("Feedback");
    fs::create_directories("Incoming material");
    write_bytes("Incoming material/a.xml", kFeedback + kFeedback);
    const std::string then = c.bytes_then;
    // The source changes for real when the splitter writes its first
    // message, while the file is being handled.
    before_first(FaultCall::Write, "Feedback/", [then] {
      std::ofstream("Incoming material/a.xml", std::ios::binary | std::ios::trunc)
          << then;
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(console_,
              handling("a.xml") + writing("Finvoiceack.xml") +
                  writing("Finvoiceack_1.xml") +
                  "Filing Incoming material/Archive/a.xml\n \n"
                  "   Source file changed while it was handled; it is kept.\n"
                  "   Incoming material/a.xml\n"
                  "   Its message files are discarded; the source stays for the "
                  "next run.\n" +
                  kClosing);
    EXPECT_EQ(read_bytes("Incoming material/a.xml"), then);
    EXPECT_TRUE(list_names("Incoming material/Archive").empty())
        << "a source that stays is not moved";
    // Only the archive subfolder is left, so the message files announced on the console are gone,
    // under temporary names as well.
    EXPECT_EQ(list_names("Feedback"), std::vector<std::string>{"Archive"})
        << "nor are its messages published";
  }
}

TEST_F(BadPlacesRunTest, AnOutputFolderThatBecomesAFileStopsTheRun) {
  write_bytes("Incoming material/a.xml", kFeedback);
  // Opening the source is the right moment: the run has already ensured its folders, but has not
  // yet opened a message file. The next open under Feedback then meets a plain file and fails with
  // "Not a directory".
  before_first(FaultCall::Open, "/a.xml", [] {
    fs::remove_all("Feedback");
    write_bytes("Feedback", "a file now\n");
  });
  EXPECT_EQ(run(), 6);
  EXPECT_EQ(console_, handling("a.xml") + writing("Finvoiceack.xml") +
                          "   Not a directory\n   Opening of file not succeeded\n" +
                          kClosing);
  EXPECT_EQ(read_bytes("Incoming material/a.xml"), kFeedback);
  EXPECT_EQ(read_bytes("Feedback"), "a file now\n");
  EXPECT_TRUE(list_names("Incoming material/Archive").empty());
}

// The fault matches only paths with "Invoices/", so the feedback from a.xml is written and filed
// before b.xml meets the full disk. A failed write gives status 7, where a failed open gives 6.
TEST_F(BadPlacesRunTest, AFullDiskStopsTheRunWithoutAPartialFile) {
  const std::string invoice =
      "<?xml version=\"1.0\"?>\n<Finvoice><SellerPartyDetails><SellerOrganisationName>"
      "Oy</SellerOrganisationName></SellerPartyDetails></Finvoice>";
  write_bytes("Incoming material/a.xml", kFeedback);
  write_bytes("Incoming material/b.xml", invoice);
  // The disk is full when the invoice is written.
  add_fault({FaultCall::Write, "Invoices/", ENOSPC});
  EXPECT_EQ(run(), 7);
  EXPECT_EQ(console_,
            handling("a.xml") + writing("Finvoiceack.xml") + filing("a.xml") +
                handling("b.xml") + "   Writing Invoices/Oy_.xml\n" +
                "   No space left on device\n   Writing of file not succeeded.\n" +
                kClosing);
  // The invoice file had been started when the write failed; nothing of it may remain beside the
  // archive subfolder.
  EXPECT_EQ(list_names("Invoices"), std::vector<std::string>{"Archive"});
  EXPECT_EQ(read_bytes("Feedback/Finvoiceack.xml"), kFeedback + "\r\n");
  EXPECT_EQ(read_bytes("Incoming material/b.xml"), invoice);
}

// Matching the beginning of the name covers the plain Finvoiceack.xml and each numbered form such
// as Finvoiceack_1.xml, so the search for a free name cannot succeed.
bool every_feedback_name(const char* path) {
  return std::strstr(path, "Feedback/Finvoiceack") != nullptr;
}

// Matches a.xml and its numbered forms in an archive folder, but not Finvoiceack names, so the
// message can still be written.
bool every_archive_name(const char* path) {
  return std::strstr(path, "Archive/a") != nullptr;
}

// The two cases stop at different steps with the same status 9. Without a message name there is no
// writing line, and the name is reported without its extension. Without an archive name the
// message is already written and has to be discarded, and no filing line appears.
TEST_F(BadPlacesRunTest, EveryNumberedNameTakenStopsTheRun) {
  const struct {
    const char* behaviour;
    bool (*taken)(const char*);
    std::string lines;
  } cases[] = {
      {"every message name", every_feedback_name,
       handling("a.xml") +
           "   No individual name found for the file.\n   Feedback/Finvoiceack\n"},
      {"every archive name", every_archive_name,
       handling("a.xml") + writing("Finvoiceack.xml") +
           "   No individual name found for the file.\n"
           "   Incoming material/Archive/a.xml\n"
           "   Its message files are discarded; the source stays for the next run.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    reset_faults();
    console_.clear();
    // Removes what the previous case left, so that the second case can again expect the plain name
    // Finvoiceack.xml.
    fs::remove_all("Feedback");
    write_bytes("Incoming material/a.xml", kFeedback);
    set_taken_hook(c.taken);
    EXPECT_EQ(run(), 9);
    EXPECT_EQ(console_, c.lines + kClosing);
    EXPECT_EQ(read_bytes("Incoming material/a.xml"), kFeedback);
    EXPECT_TRUE(list_names("Incoming material/Archive").empty());
  }
}

}  // namespace
}  // namespace fvsort::test
