// The run record behind --report: which sources a run handled, what became
// of each and the message files it gave, noted by the batch as it goes.
#ifndef FVSORT_REPORT_RUN_RECORD_H_
#define FVSORT_REPORT_RUN_RECORD_H_

#include <cstdint>
#include <string>
#include <vector>

namespace fvsort {

/// What became of a source by the end of the run.
enum class SourceOutcome {
  Handled,      // handled, and nothing decided yet (the run stopped first)
  Filed,        // left the source folder; its archive copy is `archive`
  Stayed,       // stays in the source folder; `reason` says why
  Disappeared,  // someone else removed it while it was handled
};

/// A message file taken from a source.
struct RecordedMessage {
  std::string kind;  // "Finvoice", "Finvoiceack" or "FinvoiceReceiverInfo"
  std::string path;  // its name; the final one once published
  bool published = false;
};

/// A source as the run handled it.
struct RecordedSource {
  std::string path;
  std::int64_t size = -1;  // as listed; -1 for a file of 2 GiB or more
  SourceOutcome outcome = SourceOutcome::Handled;
  std::string reason;   // Stayed: the text of the line that said why
  std::string archive;  // Filed: the archive path
  std::vector<RecordedMessage> messages;
  bool completed = false;  // filed for an earlier run that was interrupted
};

/// Starts an empty record that the notes below fill. Without it (a run
/// without --report) every note is ignored at the cost of one test.
void start_run_record();

/// True between start_run_record() and the end of the process.
bool run_record_kept();

/// The sources noted so far, in the order of their handling.
const std::vector<RecordedSource>& recorded_sources();

/// A source's handling begins ("Handling "): it is the current source.
void note_source(const char* path, std::int64_t size);

/// A source that an earlier, interrupted run recorded begins to be completed
/// ("Completing "): it is the current source, listed apart from the sources
/// this run found itself.
void note_completed_source(const char* path, std::int64_t size);

/// A message file of the current source was named path.
void note_message(const char* kind, const char* path);

/// The current source stays in the source folder; reason is the text of the
/// line that says why (and second_line that of a line after it).
void note_source_stays(const char* reason, const char* second_line = nullptr);

/// A pending file (message file or archive copy) named taken_path was named
/// again as new_path, as its name was found taken at the last moment.
void note_renamed(const char* taken_path, const char* new_path);

/// A pending file got its final name path.
void note_published(const char* path);

/// The latest source at source_path left the source folder, filed as
/// archive_path (the name it was given then; a later new name of the same
/// copy is followed).
void note_source_filed(const char* source_path, const char* archive_path);

/// The latest source at source_path stays or disappeared, as the line with
/// the text kept says (kMsgSourceChanged or kMsgSourceDisappeared).
void note_source_kept(const char* source_path, const char* kept, bool disappeared);

/// The latest failure line reported (text and detail), which is the reason
/// of the sources that the run's stop left where they are.
void note_failure_line(const char* text, const char* detail);

/// The failure line noted last, "" when there was none.
const std::string& recorded_failure_line();

}  // namespace fvsort

#endif  // FVSORT_REPORT_RUN_RECORD_H_
