// The run report of a run that completes what an earlier, interrupted run
// left half filed: the completed source is listed apart from the sources the
// run found itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform_faulty.h"
#include "run/program_run.h"
#include "support/program_fixture.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const char kMessage[] = "<?xml version=\"1.0\"?><Finvoiceack>b</Finvoiceack>";

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CompletedReport : public test::ProgramFolderTest {};

TEST_F(CompletedReport, ListsTheSourceCompletedForAnEarlierRun) {
  write_text("Param.txt", "ShowInfo = NO\n");
  fs::create_directories("Incoming material");
  write_text("Incoming material/a.xml", kMessage);
  // The query just before the source leaves fails: its message file is
  // published, the source stays, and the batch's record stays with it.
  add_fault({FaultCall::Stat, "/a.xml", EIO, 1, 1});
  ASSERT_EQ(run({"--report", "first.json"}), kSuccess) << console_;
  ASSERT_TRUE(fs::exists("Incoming material/a.xml")) << console_;
  reset_faults();
  capture_console(&console_);
  console_.clear();

  ASSERT_EQ(run({"--report", "second.json"}), kSuccess) << console_;
  ASSERT_NE(console_.find("Completing Incoming material/a.xml"), std::string::npos)
      << console_;
  const Json report = Json::parse(read_text("second.json"), nullptr, false);
  ASSERT_FALSE(report.is_discarded());
  EXPECT_TRUE(report.at("sources").empty()) << report.dump(2);
  ASSERT_EQ(report.at("completed").size(), 1u) << report.dump(2);
  const Json& completed = report.at("completed")[0];
  EXPECT_EQ(completed.at("path"), "Incoming material/a.xml");
  EXPECT_EQ(completed.at("outcome"), "filed");
  EXPECT_EQ(completed.at("archive"), "Incoming material/Archive/a.xml");
  EXPECT_EQ(report.at("totals").at("sources").at("filed"), 1);
  EXPECT_FALSE(fs::exists("Incoming material/a.xml"));
  EXPECT_EQ(read_text("Feedback/Finvoiceack.xml"), std::string(kMessage) + "\r\n");
}

}  // namespace
}  // namespace fvsort
