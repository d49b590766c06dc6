// A source that another process holds open for writing, on Windows: the
// run's open that denies writing meets a sharing violation, and the source
// stays until the writer closes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e/e2e_support.h"
#include "support/numbered_messages.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

TEST(HeldOpen, ASourceOpenForWritingStaysUntilTheWriterCloses) {
  TempFolder folder;
  const std::string bytes = numbered_delivery(0, 4);
  set_up_sources(folder.path(), {{"up.xml", bytes}},
                 "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n");
  const std::string path = folder / "Incoming material/up.xml";
  std::FILE* writer = std::fopen(path.c_str(), "ab");
  ASSERT_NE(writer, nullptr);
  const RunOutput first = run_fvsort(folder.path(), {});
  std::fclose(writer);
  EXPECT_EQ(first.exit_status, 0);
  // The writer's handle also keeps the file from being removed while it is
  // open; that is no reason to pass the source over for good.
  const std::string path_line =
      console_bytes(native_separators("   Incoming material/up.xml\n"));
  EXPECT_NE(first.output.find(console_bytes("   Source file is still being written; it "
                                            "stays for the next run.\n") +
                              path_line),
            std::string::npos)
      << first.output;
  EXPECT_EQ(first.output.find("cannot be removed"), std::string::npos) << first.output;
  EXPECT_EQ(first.output.find("Writing"), std::string::npos) << first.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_EQ(read_bytes(path), bytes);

  const RunOutput second = run_fvsort(folder.path(), {});
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(once_problems(folder.path(), numbers_from(0, 4)), "");
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/up.xml"), bytes);
}

}  // namespace
}  // namespace fvsort::test
