// End-to-end runs whose failures must say so: a source folder that cannot be
// listed, a parameter file that is a named pipe, a file size limit that a
// message file passes. Each gives its lines and status, and nothing is lost.
#include <gtest/gtest.h>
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

std::string invoice(const std::string& seller, std::size_t padding) {
  return "<?xml "
         "version=\"1.0\"?>\n<Finvoice><SellerPartyDetails><SellerOrganisationName>" +
         seller + "</SellerOrganisationName></SellerPartyDetails><Note>" +
         std::string(padding, 'x') + "</Note></Finvoice>\n";
}

TEST(FailuresTest, SourceFolderThatCannotBeListedStopsTheRunWithItsLines) {
  TempFolder folder, tool;
  std::string binary;
  RunOptions options;
  if (!prepare_ordinary_user_run(folder.path(), tool.path(), &binary, &options)) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run as another user";
  }
  write_bytes(folder / "Param.txt",
              "ShowInfo=NO\nSourceFolder=in\nSourceArchiveFolder=old\n");
  fs::create_directory(folder / "in");
  write_bytes(folder / "in/a.xml", invoice("Seller", 10));
  // Entries may be added and opened, but the folder cannot be read.
  ASSERT_EQ(chmod((folder / "in").c_str(), 0333), 0);
  const RunOutput run =
      run_binary(binary, folder.path(), {"--report", "r.json"}, options);
  chmod((folder / "in").c_str(), 0777);
  EXPECT_EQ(run.exit_status, 6);
  EXPECT_EQ(
      run.output,
      "   Permission denied\n   Opening of file not succeeded\n   in/\n" + kClosingLines);
  EXPECT_EQ(read_bytes(folder / "in/a.xml"), invoice("Seller", 10));
  EXPECT_EQ(list_tree(folder / "Invoices"), std::vector<std::string>{"Archive/"});
  EXPECT_NE(read_bytes(folder / "r.json").find("\"exit_status\": 6"), std::string::npos);
}

TEST(FailuresTest, NamedPipeIsNoParameterFile) {
  TempFolder folder;
  ASSERT_EQ(mkfifo((folder / "pipe.txt").c_str(), 0600), 0);
  const RunOutput named = run_fvsort(folder.path(), {"pipe.txt"});
  EXPECT_EQ(named.exit_status, 3);
  EXPECT_EQ(named.output, "Parameter file cannot be opened: pipe.txt\n" + kClosingLines);
  EXPECT_EQ(list_tree(folder.path()), std::vector<std::string>{"pipe.txt"});

  // As the default Param.txt it means every default, and the run says so.
  fs::rename(folder / "pipe.txt", folder / "Param.txt");
  const RunOutput unnamed = run_fvsort(folder.path(), {});
  EXPECT_EQ(unnamed.exit_status, 0);
  EXPECT_NE(unnamed.error.find("fvsort: warning: parameter file Param.txt cannot be "
                               "opened"),
            std::string::npos)
      << unnamed.error;
  EXPECT_TRUE(fs::is_directory(folder / "Incoming material/Archive"));
}

TEST(FailuresTest, FileSizeLimitMakesAWriteFailWithItsLinesAndKeepsTheSource) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Incoming material");
  const std::string big = invoice("Big", 8000);
  write_bytes(folder / "Incoming material/a.xml", big);
  RunOptions options;
  // 4 blocks of 1,024 bytes (bash) or 512 bytes (dash): less than the message.
  options.wrapper = {"sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\""};
  const RunOutput run = run_fvsort(folder.path(), {}, options);
  EXPECT_EQ(run.exit_status, 7) << run.output;
  EXPECT_NE(run.output.find("   File too large\n   Writing of file not succeeded.\n"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.substr(run.output.size() - kClosingLines.size()), kClosingLines);
  EXPECT_EQ(read_bytes(folder / "Incoming material/a.xml"), big);
  EXPECT_EQ(list_tree(folder / "Invoices"), std::vector<std::string>{"Archive/"});
}

}  // namespace
}  // namespace fvsort::test

namespace fvsort::test {
namespace {

TEST(FailuresTest, CheckSaysWhenTheCheckForWritersCannotBeMade) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to own the sources";
  TempFolder folder, tool;
  std::string binary;
  RunOptions options;
  if (!prepare_ordinary_user_run(folder.path(), tool.path(), &binary, &options)) {
    GTEST_SKIP() << "setpriv (util-linux) is needed to run as another user";
  }
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Incoming material");
  fs::permissions(folder / "Incoming material", fs::perms::all);
  // Owned by root and only readable for nobody: no lease can be taken.
  write_bytes(folder / "Incoming material/a.xml", invoice("Seller", 10));
  const std::string note =
      "Note: this user may not take leases on these source files, so a run cannot tell "
      "whether one is still being written (it needs to own them, or CAP_LEASE).\n";
  const RunOutput as_user = run_binary(binary, folder.path(), {"--check"}, options);
  EXPECT_NE(as_user.output.find(note), std::string::npos) << as_user.output;
  const RunOutput as_owner = run_fvsort(folder.path(), {"--check"});
  EXPECT_EQ(as_owner.output.find(note), std::string::npos) << as_owner.output;
}

}  // namespace
}  // namespace fvsort::test
