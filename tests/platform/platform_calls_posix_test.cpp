// Tests of the POSIX layer's branches that only a failing system call
// reaches: the last fallback of publication and a listing that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::TempFolder;

// Planned faults are shared by the whole test program. They are removed before each test and after
// it, so none can leak into a test that plans nothing.
class PlatformCallsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_faults(); }
  void TearDown() override { reset_faults(); }
};

// The first three faults close the better ways one by one: the unnamed file, the rename that does
// not replace, and the hard link. What remains is to reserve the name and move the temporary over
// it, and the fourth fault breaks that move.
TEST_F(PlatformCallsTest, FailedLastFallbackOfPublicationGivesTheReservedNameBack) {
  add_fault({FaultCall::OpenUnnamed, "", EOPNOTSUPP});
  add_fault({FaultCall::Rename, "", ENOSYS});
  add_fault({FaultCall::Link, "", EPERM});
  add_fault({FaultCall::ReplacingRename, "", EIO});
  TempFolder folder;
  PendingFile pending;
  ASSERT_TRUE(create_pending_file((folder.path() + "/").c_str(), &pending));
  ASSERT_TRUE(write_file(pending.file, "data", 4));
  ASSERT_TRUE(finish_pending_file(&pending));
  // The name is copied now because it is still needed after the pending file has been discarded.
  const std::string temporary = pending.temporary;
  EXPECT_EQ(publish_pending_file(&pending, (folder / "free.xml").c_str()),
            PublishResult::Failed);
  EXPECT_STREQ(last_error_text(), "Input/output error");
  // A reservation left behind would look like a finished but empty file.
  EXPECT_FALSE(test::exists(folder / "free.xml"));
  // The content survives the failed publication and goes only when it is discarded.
  EXPECT_EQ(test::read_bytes(temporary), "data");
  discard_pending_file(&pending);
  EXPECT_FALSE(test::exists(temporary));
}

// The folder does hold a match, so the false result comes from the fault.
TEST_F(PlatformCallsTest, ListingThatFailsAtOnceMatchesNothing) {
  TempFolder folder;
  test::write_bytes(folder / "a.xml", "");
  add_fault({FaultCall::ReadDir, "", EIO});
  FileSearch search;
  EXPECT_FALSE(start_file_search((folder.path() + "/").c_str(), "*.xml", &search));
  EXPECT_TRUE(search.names.empty());
  end_file_search(&search);
}

// By the time closing fails the names have been read, so they are kept and sorted.
TEST_F(PlatformCallsTest, FailedCloseOfTheListingKeepsItsNames) {
  TempFolder folder;
  test::write_bytes(folder / "b.xml", "");
  test::write_bytes(folder / "a.xml", "");
  add_fault({FaultCall::CloseDir, "", EIO});
  FileSearch search;
  ASSERT_TRUE(start_file_search((folder.path() + "/").c_str(), "*.xml", &search));
  EXPECT_EQ(search.names, (std::vector<std::string>{"a.xml", "b.xml"}));
  end_file_search(&search);
}

}  // namespace
}  // namespace fvsort
