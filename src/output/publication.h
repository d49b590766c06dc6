// The publication: message files and archive copies wait, unnamed, for one
// flush together; then they get their names and their sources leave.
#ifndef FVSORT_OUTPUT_PUBLICATION_H_
#define FVSORT_OUTPUT_PUBLICATION_H_

#include <cstdint>

#include "parameters/run_parameters.h"
#include "platform/platform.h"
#include "report/report.h"
#include "report/result_code.h"

namespace fvsort {

/// The most pending files that wait for one flush. Each holds an open
/// descriptor, so the bound in force is also kept below the open-file limit
/// (start_publication).
constexpr int kMaxPendingFiles = 4096;

/// Pending bytes that make a flush due before the count does, so that the
/// data waiting in memory and the time one flush takes stay bounded.
constexpr std::int64_t kMaxPendingBytes = 256 * 1024 * 1024;

/// A name handed out for a pending file or a filed source, with what it
/// takes to find another one when the name is found taken at the last
/// moment.
struct FinalName {
  bool archive = false;            // an archive name, else a message name
  char path[kTextCapacity] = {};   // the name handed out
  char plain[kTextCapacity] = {};  // archive: the plain archive path;
                                   // message: folder and composed name
  int folder_length = 0;           // bytes of folder at the start of plain
  int composed_length = 0;         // message: bytes of composed name
};

/// Finds name->path afresh from name->plain (an archive name by the free-name
/// search from the plain path; a message name by numbering its composed
/// name) and reports it: "Filing " and the path, or the indented "Writing "
/// and the path. Returns kSuccess, or kNoFreeName after reporting "No
/// individual name found for the file." and the path without number.
[[nodiscard]] ResultCode name_final(FinalName* name);

/// Starts a run's publication with nothing waiting; the bound of pending
/// files is kMaxPendingFiles, lowered to leave room below open_file_limit.
void start_publication(std::int64_t open_file_limit);

/// The most pending files that wait for one flush in this run.
int pending_bound();

/// A pending file of the batch while its writer fills it.
struct PendingEntry {
  PendingFile file;
  FinalName name;
  int source_number = 0;  // the source it came from
};

/// Creates the next pending file of the batch in folder (a folder value
/// ending with its separator). nullptr when it cannot be created (error
/// text set, nothing reported). At most one entry is being written at a
/// time.
PendingEntry* create_pending_entry(const char* folder);

/// Ends the writing of the entry (its name filled in) and adds it to the
/// batch, counting bytes towards the byte bound; its name counts as taken
/// for every free-name search until it is published. result is the outcome
/// of the writing: when it is not kSuccess, or finishing the file fails (reported:
/// the platform's text, "Shutting down of file not succeeded" and path_line
/// when given), the entry is discarded and the code returned.
[[nodiscard]] ResultCode add_pending_entry(PendingEntry* entry, std::int64_t bytes,
                                           ResultCode result, const char* path_line);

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
/// next flush. A failed flush discards every pending file, keeps every
/// source and reports the platform's text and "Shutting down of file not
/// succeeded". Returns kSuccess or the code of the first failure (reported).
[[nodiscard]] ResultCode flush_publication();

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_PUBLICATION_H_
