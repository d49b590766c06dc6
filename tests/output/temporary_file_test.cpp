// Tests of the temporary files: exclusive creation past names already taken,
// and the failures of closing and flushing with their lines.
#include "output/temporary_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform_faulty.h"
#include "support/run_setup.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::read_bytes;
using test::write_bytes;

class TemporaryFileTest : public ::testing::Test {
 protected:
  // Each test gets a folder value for "out" below its own temporary folder, and starts without
  // faults from the test before.
  void SetUp() override {
    reset_faults();
    capture_console(&console_);
    test::set_folder(&folder_, temp_ / "out");
  }
  void TearDown() override { reset_faults(); }

  test::TempFolder temp_;
  FolderParameter folder_;
  std::string console_;
};

// Creates one file to learn the current number, occupies the next forty names, and expects the
// second creation to pass them all. If the first file had number 12, the leftovers would be 13 to
// 52 and the new file 53.
TEST_F(TemporaryFileTest, PassesNamesThatAreTakenAndNeverOpensThem) {
  char path[kTemporaryPathCapacity];
  FileHandle file;
  // A first file tells which number comes next.
  ASSERT_TRUE(create_temporary_file(folder_.value, folder_.length, path, &file));
  close_file(&file);
  // The folder's length includes its separator, so what remains is the bare file name.
  const std::string first =
      std::string(path).substr(static_cast<std::size_t>(folder_.length));
  EXPECT_EQ(first.compare(0, 8, "~fvsort-"), 0) << first;
  EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
  // The number begins behind the eight bytes of "~fvsort-", and stoul stops at the dot of ".tmp".
  const unsigned long next = std::stoul(first.substr(8)) + 1;
  // Leftovers of other runs hold the next forty names.
  auto leftover = [&](unsigned long n) {
    return temp_ / ("out/~fvsort-" + std::to_string(n) + ".tmp");
  };
  for (unsigned long n = next; n < next + 40; ++n) write_bytes(leftover(n), "leftover");

  ASSERT_TRUE(create_temporary_file(folder_.value, folder_.length, path, &file));
  ASSERT_TRUE(write_file(file, "new", 3));
  EXPECT_EQ(close_temporary_file(&file, kSuccess, nullptr), kSuccess);
  EXPECT_EQ(std::string(path), leftover(next + 40));
  EXPECT_EQ(read_bytes(path), "new");
  // Unchanged content shows that no taken name was opened for writing on the way.
  for (unsigned long n = next; n < next + 40; ++n)
    EXPECT_EQ(read_bytes(leftover(n)), "leftover");
}

TEST_F(TemporaryFileTest, FailsWithoutAFolder) {
  FolderParameter missing;
  std::strcpy(missing.value, (temp_ / "missing/").c_str());
  // The length is set by hand and counts the closing slash, as the join of folder and name
  // expects.
  missing.length = static_cast<int>(std::strlen(missing.value));
  char path[kTemporaryPathCapacity];
  FileHandle file;
  EXPECT_FALSE(create_temporary_file(missing.value, missing.length, path, &file));
  EXPECT_STREQ(last_error_text(), std::strerror(ENOENT));
}

// Each failure gives the system's text, the shutting line and a path. Two different error numbers
// keep the groups apart in the console.
TEST_F(TemporaryFileTest, ClosingAndFlushingFailuresReportTheirLines) {
  char path[kTemporaryPathCapacity];
  FileHandle file;
  ASSERT_TRUE(create_temporary_file(folder_.value, folder_.length, path, &file));
  add_fault({FaultCall::Close, "~fvsort-", EIO});
  EXPECT_EQ(close_temporary_file(&file, kSuccess, "the path"), kIoFailed);
  add_fault({FaultCall::Sync, "/out/", EROFS});
  // Without a path line the folder's own value is printed in its place. The one fault added above
  // serves this call and the next.
  EXPECT_EQ(make_durable(folder_, true, nullptr), kIoFailed);
  EXPECT_EQ(make_durable(folder_, false, "a path"), kIoFailed);
  const std::string shutting = "   Shutting down of file not succeeded\n";
  EXPECT_EQ(console_, "   " + std::string(std::strerror(EIO)) + "\n" + shutting +
                          "   the path\n   " + std::strerror(EROFS) + "\n" + shutting +
                          "   " + folder_.value + "\n   " + std::strerror(EROFS) + "\n" +
                          shutting + "   a path\n");
}

}  // namespace
}  // namespace fvsort
