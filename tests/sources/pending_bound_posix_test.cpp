// The bound of pending files per flush at its real size: a source with as many
// messages as the bound is flushed as one batch, one message more makes two.
#include <gtest/gtest.h>

#include <string>

#include "output/publication.h"
#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "platform/storage_journal.h"
#include "sources/source_batch.h"
#include "support/run_fixture.h"

namespace fvsort {
namespace {

class PendingBoundTest : public test::RunFolderTest {
 protected:
  test::TempFolder shadow_;
};

TEST_F(PendingBoundTest, OneMessageOverTheBoundTakesASecondBatch) {
  const std::string message = "<?xml version=\"1.0\"?><Finvoiceack>b</Finvoiceack>\n";
  const struct {
    const char* behaviour;
    int messages;           // counted from the bound
    std::uint64_t flushes;  // contents and names of each batch, and the
                            // names of the sources that left
  } cases[] = {
      {"one below the bound", -1, 3},
      {"as many as the bound", 0, 3},
      // The first batch of the source waits under hidden names: its contents
      // are flushed, its names only with the last message's batch.
      {"one over the bound", 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    const std::string root = temp_ / std::to_string(c.messages + 1);
    test::make_run_folders(root, &parameters_);
    start_publication(raise_open_file_limit());
    if (pending_bound() != kMaxPendingFiles) {
      GTEST_SKIP() << "the open-file limit keeps the bound at " << pending_bound()
                   << " files, below " << kMaxPendingFiles;
    }
    std::string source;
    for (int i = 0; i < kMaxPendingFiles + c.messages; ++i) source += message;
    test::write_bytes(root + "/Incoming material/a.xml", source);
    // The flushes are counted, not waited for: the journal stands for the disk.
    start_storage_journal(root, shadow_.path());
    const std::uint64_t before = call_count(FaultCall::Sync);
    ASSERT_EQ(finish_sources(process_source_pattern(&parameters_, "*.*")), 0);
    EXPECT_EQ(call_count(FaultCall::Sync) - before, c.flushes);
    EXPECT_EQ(test::list_names(root + "/Feedback").size(),
              static_cast<std::size_t>(kMaxPendingFiles + c.messages) + 1)
        << "every message and the archive folder";
    EXPECT_EQ(test::list_names(root + "/Incoming material"),
              std::vector<std::string>{"Archive"});
    stop_storage_journal();
  }
}

}  // namespace
}  // namespace fvsort
