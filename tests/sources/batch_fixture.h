// The fixture of the batch's tests: a run folder, the sources' paths and
// the lines the batch reports for them.
#ifndef FVSORT_TESTS_SOURCES_BATCH_FIXTURE_H_
#define FVSORT_TESTS_SOURCES_BATCH_FIXTURE_H_

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/publication.h"
#include "platform/platform_faulty.h"
#include "sources/source_batch.h"
#include "support/platform_choice.h"
#include "support/run_fixture.h"
#include "support/temp_folder.h"

namespace fvsort {
namespace {

using test::exists;
using test::list_names;
using test::read_bytes;
using test::write_bytes;

const std::string kMessage = "<?xml version=\"1.0\"?><Finvoiceack>b</Finvoiceack>";
const std::string kDiscarded =
    "   Its message files are discarded; the source stays for the next run.\n";
const std::string kNotice =
    "   No Finvoice invoices, Finvoiceack feedback or.\n"
    "   FinvoiceReceiverInfo receiver messages in the file.\n";

[[maybe_unused]] std::string error_text(int error) { return std::strerror(error); }

class BatchTest : public test::RunFolderTest {
 protected:
  std::string source(const std::string& name) const {
    return temp_ / ("Incoming material/" + name);
  }
  std::string archive(const std::string& name) const {
    return temp_ / ("Incoming material/Archive/" + name);
  }
  std::string handling(const std::string& name) const {
    return "Handling " + source(name) + "\n";
  }
  std::string filing(const std::string& name) const {
    return "Filing " + archive(name) + "\n";
  }
  std::string writing_feedback(const std::string& name) const {
    return "   Writing " + temp_.path() + "/Feedback/" + name + "\n";
  }
  // The archive folder without the records of the batches, which stay
  // where a source stays after its files were published.
  std::vector<std::string> archived() const {
    std::vector<std::string> names;
    for (const std::string& name : list_names(temp_ / "Incoming material/Archive")) {
      if (name.rfind("~fvsort-record-", 0) != 0) names.push_back(name);
    }
    return names;
  }
  // A pattern's batch and the end of the run's batch, where the sources
  // still waiting leave.
  ResultCode run(const char* pattern) {
    return finish_sources(process_source_pattern(&parameters_, pattern));
  }
  // Makes the source one that is filed by a copy: a symbolic link to a file
  // outside the source folder, or, where no link can be made (Wine), a file
  // of its own that copy_unless_link() keeps from being moved.
  std::string copied_source(const std::string& name, const std::string& bytes) {
    const std::string target = temp_ / ("outside-" + name);
    write_bytes(target, bytes);
    if (!test::make_symlink(target, source(name))) write_bytes(source(name), bytes);
    copy_unless_link(name);
    return target;
  }
  // A source that is no link gets a failing status query of the entry
  // itself (POSIX) or of the archive folder's probe (Windows, where the
  // entry's query also tells whether it can be removed), so that it is
  // copied as a link is.
  void copy_unless_link(const std::string& name) {
    if (std::filesystem::is_symlink(source(name))) return;
    add_fault(test::windows_build()
                  ? Fault{FaultCall::Stat, "Archive/.", EACCES}
                  : Fault{FaultCall::Lstat, "Incoming material/" + name, EACCES});
  }
};

}  // namespace
}  // namespace fvsort

#endif  // FVSORT_TESTS_SOURCES_BATCH_FIXTURE_H_
