// The publication: message files and archive copies wait, unnamed, for one
// flush together; then they get their names and their sources leave.
#ifndef FVSORT_OUTPUT_PUBLICATION_H_
#define FVSORT_OUTPUT_PUBLICATION_H_

#include <cstdint>

#include "names/final_name.h"
#include "output/range_copy.h"
#include "parameters/run_parameters.h"
#include "platform/platform.h"
#include "report/report.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// The most pending files that wait for one flush. Each holds an open
/// descriptor, so the bound in force is also kept below the open-file limit
/// (start_publication).
constexpr int kMaxPendingFiles = 4096;

/// Pending bytes that make a flush due before the count does, so that the
/// data waiting in memory and the time one flush takes stay bounded.
constexpr std::int64_t kMaxPendingBytes = 256 * 1024 * 1024;

/// Starts a run's publication with nothing waiting; the bound of pending
/// files is kMaxPendingFiles, lowered to leave room below open_file_limit.
void start_publication(std::int64_t open_file_limit);

/// The most pending files that wait for one flush in this run.
int pending_bound();

/// Writes a new pending file of the batch in the folder of name: the count
/// ranges of stream are copied into it as copy_ranges() copies them, and it
/// joins the batch under name, which counts as taken for every free-name
/// search until it is published; its bytes count towards the byte bound.
/// On failure nothing joins the batch (a file begun is discarded) and the
/// failure is reported, each line indented: creating the file, the
/// platform's text, "Opening of file not succeeded" and options.path_line
/// when given (kOpenFailed); copying, as copy_ranges() (kIoFailed);
/// finishing it, the platform's text, "Shutting down of file not succeeded"
/// and options.path_line (kIoFailed). Returns kSuccess or that code.
[[nodiscard]] ResultCode write_pending_file(const FinalName& name, SourceStream* stream,
                                            const ByteRange* ranges, int count,
                                            const CopyOptions& options);

/// A source whose messages are written and whose archive name is chosen.
struct FiledSource {
  char path[kTextCapacity] = {};
  std::int32_t listed_size = 0;
  bool move = false;  // filed by a move; else its archive copy is pending
  FinalName archive;
  int number = 0;  // set by add_filed_source
};

/// Lets the source wait for the next flush, after which it leaves the source
/// folder; the messages written since the previous filed source are its own.
void add_filed_source(const FiledSource& source);

/// True when the batch has reached one of its bounds and should be flushed.
bool publication_due();

/// True while a pending file or a filed source waits.
bool publication_waiting();

/// The flush: the contents of every pending file are put on stable storage,
/// each file is given its name (named again while the name is found taken,
/// see name_final; after 1,000 rounds 9), the names are put on stable
/// storage, and then every waiting source whose files are all published
/// leaves: its size is checked against the listed size ("Source file
/// changed while it was handled; it is kept." or "Source file disappeared
/// while it was handled.", with the path), then it is moved under its
/// archive name (named again when taken), or deleted after its copy. A
/// source that the platform refuses to move is copied now and waits for the
/// next flush, which follows at once when the batch is due again. A failed
/// flush discards every pending file, keeps every source and reports the
/// platform's text and "Shutting down of file not succeeded". Returns
/// kSuccess or the code of the first failure (reported): kIoFailed,
/// kOpenFailed, kNoFreeName.
[[nodiscard]] ResultCode flush_publication();

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_PUBLICATION_H_
