// Whole runs in this process with the file system changed at an exact
// moment: a source replaced under its name, the source folder replaced by a
// link. Nothing of either is lost and nothing is handled through a new name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform_faulty.h"
#include "run/program_run.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";

// count feedback messages from first; numbers of one width give sources of
// one size.
std::string feedback(int first, int count) {
  std::string bytes;
  for (int id = first; id < first + count; ++id) {
    bytes += kDecl + "<Finvoiceack><MessageIdentifier>" + std::to_string(id) +
             "</MessageIdentifier></Finvoiceack>\r\n";
  }
  return bytes;
}

std::string feedback_file(int id) {
  return kDecl + "<Finvoiceack><MessageIdentifier>" + std::to_string(id) +
         "</MessageIdentifier></Finvoiceack>\r\n";
}

class ChangedUnderTheRun : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    write_bytes(folder_ / "Param.txt", "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n");
    fs::create_directories(folder_ / "Incoming material");
  }
  void TearDown() override { reset_faults(); }

  // One run in the folder; the hook (if any) sees every platform call.
  int run(std::function<void(FaultCall, const char*)> hook = nullptr) {
    const fs::path previous = fs::current_path();
    fs::current_path(folder_.path());
    console_.clear();
    capture_console(&console_);
    if (hook) set_call_hook(std::move(hook));
    char name[] = "fvsort";
    char* argv[] = {name, nullptr};
    const int status = run_program(1, argv);
    set_call_hook(nullptr);
    capture_console(nullptr);
    fs::current_path(previous);
    return status;
  }

  // The feedback files by name, contents as written.
  std::vector<std::string> feedback_contents() const {
    std::vector<std::string> contents;
    for (const std::string& name : list_names(folder_ / "Feedback")) {
      if (name != "Archive")
        contents.push_back(read_bytes(folder_ / ("Feedback/" + name)));
    }
    std::sort(contents.begin(), contents.end());
    return contents;
  }

  TempFolder folder_;
  std::string console_;
};

TEST_F(ChangedUnderTheRun, ASourceReplacedByOneOfTheSameSizeStaysForTheNextRun) {
  const std::string old_bytes = feedback(10, 3);
  const std::string new_bytes = feedback(20, 3);
  ASSERT_EQ(old_bytes.size(), new_bytes.size());
  const std::string source = folder_ / "Incoming material/feed.xml";
  write_bytes(source, old_bytes);
  bool replaced = false;
  // The sender renames a new delivery over the old one while the run makes
  // the old one's messages durable.
  const int status = run([&](FaultCall call, const char*) {
    if (replaced || call != FaultCall::Sync) return;
    replaced = true;
    write_bytes(folder_ / "new.tmp", new_bytes);
    fs::rename(folder_ / "new.tmp", source);
  });
  ASSERT_TRUE(replaced);
  EXPECT_EQ(status, 0) << console_;
  // The new file is neither archived unsplit nor split by this run: it
  // stays, and the line says so.
  EXPECT_EQ(read_bytes(source), new_bytes) << console_;
  // (The archive may hold the run's own record of what it published.)
  EXPECT_FALSE(exists(folder_ / "Incoming material/Archive/feed.xml")) << console_;
  EXPECT_NE(console_.find("   Source file changed while it was handled; it is kept.\n"
                          "   Incoming material/feed.xml\n"),
            std::string::npos)
      << console_;
  for (const std::string& content : feedback_contents()) {
    for (int id : {20, 21, 22}) EXPECT_NE(content, feedback_file(id)) << console_;
  }

  // Nothing of either is lost: the old file's messages, split whole from the
  // file that was opened, and the new file's after the next run, each once.
  EXPECT_EQ(run(), 0) << console_;
  EXPECT_EQ(feedback_contents(),
            (std::vector<std::string>{feedback_file(10), feedback_file(11),
                                      feedback_file(12), feedback_file(20),
                                      feedback_file(21), feedback_file(22)}));
  EXPECT_EQ(read_bytes(folder_ / "Incoming material/Archive/feed.xml"), new_bytes);
  EXPECT_FALSE(exists(source));
}

TEST_F(ChangedUnderTheRun, ASourceFolderReplacedByALinkStopsTheRun) {
  // The archive stands outside the source folder, so that only the source
  // folder changes.
  write_bytes(
      folder_ / "Param.txt",
      "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\nSourceArchiveFolder = Filed\r\n");
  write_bytes(folder_ / "Incoming material/a.xml", feedback(1, 2));
  write_bytes(folder_ / "Incoming material/b.xml", feedback(3, 2));
  // What the new name leads to: sources that this run must not touch.
  fs::create_directories(folder_ / "elsewhere");
  write_bytes(folder_ / "elsewhere/b.xml", feedback(7, 2));
  write_bytes(folder_ / "elsewhere/c.xml", feedback(9, 2));
  // The folder is moved away and a link takes its name once the first
  // source is open and its first message is being written.
  bool opened = false, swapped = false;
  const int status = run([&](FaultCall call, const char* path) {
    const std::string text = path != nullptr ? path : "";
    if (call == FaultCall::Open &&
        text.find("Incoming material/a.xml") != std::string::npos) {
      opened = true;
    }
    if (!opened || swapped || text.find("Feedback/") == std::string::npos) return;
    swapped = true;
    fs::rename(folder_ / "Incoming material", folder_ / "moved away");
    fs::create_directory_symlink(folder_ / "elsewhere", folder_ / "Incoming material");
  });
  ASSERT_TRUE(swapped);
  EXPECT_NE(status, 0) << console_;
  EXPECT_EQ(console_.find("Handling Incoming material/b.xml"), std::string::npos)
      << console_;
  EXPECT_EQ(read_bytes(folder_ / "elsewhere/b.xml"), feedback(7, 2));
  EXPECT_EQ(read_bytes(folder_ / "elsewhere/c.xml"), feedback(9, 2));
  EXPECT_EQ(list_names(folder_ / "elsewhere"),
            (std::vector<std::string>{"b.xml", "c.xml"}));
  EXPECT_EQ(read_bytes(folder_ / "moved away/b.xml"), feedback(3, 2));
  for (const std::string& content : feedback_contents()) {
    for (int id : {7, 8, 9, 10}) {
      EXPECT_NE(content, feedback_file(id)) << "a message of the folder behind the link";
    }
  }
}

}  // namespace
}  // namespace fvsort::test
