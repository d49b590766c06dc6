// End-to-end runs of the real binary in bad places: a named pipe and an
// unreadable file among the sources, a full disk, and parameter files of
// binary junk or with a line of 10 MB. Each ends with its written message and
// exit status, and no source or message is lost.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/job_texts.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Each run in these tests is expected to end its output with this text, whether it exits with 0 or
// stops early with 3, 6 or 7.
const std::string& kClosing = kClosingLines;
const std::string& kFeedback = kSmallFeedback;

// Runs the binary in folder, ended after 20 s (exit status 124) should it hang.
RunOutput run_with_limit(const std::string& folder, RunOptions options = RunOptions(),
                         const std::string& binary = FVSORT_BINARY) {
  // The limit goes in front of any wrapper the caller set, so that it also covers a command that
  // changes the user. options is a copy, so the caller's own wrapper list stays as it was.
  options.wrapper.insert(options.wrapper.begin(), {"timeout", "20"});
  return run_binary(binary, folder, {}, options);
}

TEST(BadPlacesTest, ANamedPipeAmongTheSourcesIsPassedOverWithoutHanging) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Incoming material");
  // Opening a named pipe to read normally blocks until a writer appears, and no writer ever comes
  // here. The pipe is handled before b.xml, so a run stuck on it would never reach the real
  // message.
  ASSERT_EQ(mkfifo((folder / "Incoming material/a-pipe.xml").c_str(), 0666), 0);
  write_bytes(folder / "Incoming material/b.xml", kFeedback);
  const RunOutput run = run_with_limit(folder.path());
  EXPECT_EQ(run.exit_status, 0) << "124 means the run hung on the pipe";
  // The pipe gets the same lines as a file without a message, and no "Filing" line: it is left
  // where it was, while b.xml is archived.
  EXPECT_EQ(run.output,
            "Handling Incoming material/a-pipe.xml\n"
            "   No Finvoice invoices, Finvoiceack feedback or.\n"
            "   FinvoiceReceiverInfo receiver messages in the file.\n \n"
            "Handling Incoming material/b.xml\n"
            "   Writing Feedback/Finvoiceack.xml\n"
            "Filing Incoming material/Archive/b.xml\n \n" +
                kClosing);
  EXPECT_TRUE(fs::is_fifo(folder / "Incoming material/a-pipe.xml"));
  EXPECT_EQ(read_bytes(folder / "Feedback/Finvoiceack.xml"), kFeedback + "\r\n");
}

TEST(BadPlacesTest, NamedPipesAtTheLogsAndTheWriteTestsNamesAreReplacedWithoutHanging) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\nFinvoiceFolder=Invoices\n");
  fs::create_directories(folder / "Invoices");
  // Opening a pipe only to write blocks as well, as long as nobody reads it, so a pipe at a name
  // the run writes to could stop it just as one among the sources could.
  ASSERT_EQ(mkfifo((folder / "Invoices/Log.txt").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo((folder / "Invoices/_T_E_S_T._X_").c_str(), 0666), 0);
  fs::create_directories(folder / "Incoming material");
  write_bytes(folder / "Incoming material/b.xml", kFeedback);
  const RunOutput run = run_with_limit(folder.path());
  EXPECT_EQ(run.exit_status, 0) << "124 means the run hung on a pipe";
  const std::string lines =
      "Handling Incoming material/b.xml\n"
      "   Writing Feedback/Finvoiceack.xml\n"
      "Filing Incoming material/Archive/b.xml\n \n";
  EXPECT_EQ(run.output, lines + kClosing);
  EXPECT_TRUE(fs::is_regular_file(folder / "Invoices/Log.txt"));
  std::string log;
  // The log is expected to hold the lines of the output up to the closing ones, with each line
  // feed turned into CR LF: "b.xml\n \n" becomes "b.xml\r\n \r\n".
  for (const char c : lines) log += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(read_bytes(folder / "Invoices/Log.txt"), log);
  EXPECT_FALSE(fs::exists(folder / "Invoices/_T_E_S_T._X_"));
}

TEST(BadPlacesTest, AnUnreadableSourceStopsTheRunAndStaysWithTheFilesAfterIt) {
  // Root is needed twice over: to switch to another user, and because permission bits do not stop
  // root itself from reading b.xml.
  if (!running_as_root()) GTEST_SKIP() << "runs as root and makes the run as nobody";
  if (!fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv")) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run as another user";
  }
  TempFolder folder, tool;
  // A copy of the binary that nobody may run wherever the build lies.
  fs::permissions(tool.path(), fs::perms::all);
  const std::string binary = tool / "fvsort";
  fs::copy_file(FVSORT_BINARY, binary);
  fs::permissions(binary, fs::perms::all);
  fs::permissions(folder.path(), fs::perms::all);
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  // Made beforehand and opened to everyone, since the run as nobody must create and move files in
  // folders that root owns. create_directory makes one level only, so each parent stands before
  // its Archive.
  for (const char* name : {"Incoming material", "Incoming material/Archive", "Invoices",
                           "Invoices/Archive", "Feedback", "Feedback/Archive",
                           "Receiver messages", "Receiver messages/Archive"}) {
    fs::create_directory(folder / name);
    fs::permissions(folder / name, fs::perms::all);
  }
  // One source on each side of the unreadable one: a.xml shows that work done before the failure
  // is kept, c.xml that nothing after it is touched.
  write_bytes(folder / "Incoming material/a.xml", kFeedback);
  write_bytes(folder / "Incoming material/b.xml", kFeedback);
  write_bytes(folder / "Incoming material/c.xml", kFeedback);
  fs::permissions(folder / "Incoming material/b.xml", fs::perms::none);
  RunOptions options;
  options.wrapper = as_nobody();
  const RunOutput run = run_with_limit(folder.path(), options, binary);
  EXPECT_EQ(run.exit_status, 6);
  EXPECT_EQ(run.output,
            "Handling Incoming material/a.xml\n"
            "   Writing Feedback/Finvoiceack.xml\n"
            "Filing Incoming material/Archive/a.xml\n \n"
            "Handling Incoming material/b.xml\n"
            "   Permission denied\n"
            "   Opening of file not succeeded\n" +
                kClosing);
  EXPECT_EQ(list_tree(folder / "Incoming material"),
            (std::vector<std::string>{"Archive/", "Archive/a.xml", "b.xml", "c.xml"}));
  fs::permissions(folder / "Incoming material/b.xml", fs::perms::owner_read);
  EXPECT_EQ(read_bytes(folder / "Incoming material/b.xml"), kFeedback);
  EXPECT_EQ(read_bytes(folder / "Incoming material/c.xml"), kFeedback);
}

// A small file system of its own for the output folder, removed at the end.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& folder) : folder_(folder) {
    fs::create_directories(folder);
    // The folder must exist before it can serve as a mount point. A refused mount only leaves
    // mounted_ false, which lets the test skip itself instead of failing.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    // Unmounts only what this object mounted itself; copying is deleted below so that two objects
    // can never unmount the same folder.
    if (mounted_) ::umount(folder_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST(BadPlacesTest, AFullDiskStopsTheRunWithoutAPartialMessageFile) {
  TempFolder folder;
  // Declared after folder and therefore destroyed before it, so the file system is unmounted while
  // the folder around it still exists.
  SmallDisk disk(folder / "Feedback");
  if (!disk.mounted()) {
    GTEST_SKIP() << "mounting a small tmpfs was refused (needs root); the full disk is "
                    "also shown through the fault layer in tests/run";
  }
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Incoming material");
  // One message that fits, one that does not.
  const std::string big = kFeedback.substr(0, kFeedback.size() - 14) + "<Text>" +
                          std::string(200000, 'x') + "</Text></Finvoiceack>";
  write_bytes(folder / "Incoming material/a.xml", kFeedback);
  // big is kFeedback with its last 14 characters, the length of "</Finvoiceack>", cut off and the
  // end tag put back after a Text element of 200,000 characters. That is well over the 65,536
  // bytes of the disk, while a.xml's message fits.
  write_bytes(folder / "Incoming material/b.xml", big);
  const RunOutput run = run_with_limit(folder.path());
  EXPECT_EQ(run.exit_status, 7);
  // The second message is named Finvoiceack_1.xml because the first already took the plain name.
  // The name is printed before the write fails, so it appears here but must be absent from the
  // folder listing below.
  EXPECT_EQ(run.output,
            "Handling Incoming material/a.xml\n"
            "   Writing Feedback/Finvoiceack.xml\n"
            "Filing Incoming material/Archive/a.xml\n \n"
            "Handling Incoming material/b.xml\n"
            "   Writing Feedback/Finvoiceack_1.xml\n"
            "   No space left on device\n"
            "   Writing of file not succeeded.\n" +
                kClosing);
  EXPECT_EQ(list_tree(folder / "Feedback"),
            (std::vector<std::string>{"Archive/", "Finvoiceack.xml"}));
  EXPECT_EQ(read_bytes(folder / "Feedback/Finvoiceack.xml"), kFeedback + "\r\n");
  EXPECT_EQ(read_bytes(folder / "Incoming material/b.xml"), big);
}

TEST(BadPlacesTest, ParameterFilesOfJunkAreReadWithoutHarm) {
  std::string junk;
  // 151 is odd, so each block of 256 steps yields every byte value once, NUL and line feed
  // included; i / 256 shifts each block by one. For example, i = 0 gives 0, i = 1 gives 151 and i
  // = 256 gives 1.
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>((i * 151 + i / 256) % 256);
  const struct {
    const char* behaviour;
    std::string parameters;
    int status;
    std::string output;
  } cases[] = {
      {"binary junk with NUL bytes is no setting", junk + "\nShowInfo=NO\n", 0, kClosing},
      {"a line of 10 MB without a keyword is no setting",
       std::string(10000000, 'x') + "\nShowInfo=NO\n", 0, kClosing},
      {"a value of 10 MB is too long",
       "ShowInfo=NO\nSourceFiles = " + std::string(10000000, 'x') + "\n", 3,
       "Parameter is faulty or missing: SourceFiles\n" + kClosing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    TempFolder folder;
    write_bytes(folder / "Param.txt", c.parameters);
    fs::create_directories(folder / "Incoming material");
    write_bytes(folder / "Incoming material/a.txt", "no message\n");
    const RunOutput run = run_with_limit(folder.path());
    EXPECT_EQ(run.exit_status, c.status);
    // A faulty parameter stops the run before it looks at any source, so only the cases with
    // status 0 print lines for a.txt.
    const std::string handled = c.status != 0
                                    ? ""
                                    : "Handling Incoming material/a.txt\n"
                                      "   No Finvoice invoices, Finvoiceack "
                                      "feedback or.\n"
                                      "   FinvoiceReceiverInfo receiver messages "
                                      "in the file.\n \n";
    EXPECT_EQ(run.output, handled + c.output);
    // Holds in every case: a file without a message is not archived even when it was handled.
    EXPECT_EQ(read_bytes(folder / "Incoming material/a.txt"), "no message\n");
    EXPECT_EQ(read_bytes(folder / "Param.txt"), c.parameters);
  }
}

}  // namespace
}  // namespace fvsort::test
