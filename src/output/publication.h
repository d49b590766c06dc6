// The publication: message files and archive copies wait, unnamed, for one
// flush together; then they get their names and their sources leave.
#ifndef FVSORT_OUTPUT_PUBLICATION_H_
#define FVSORT_OUTPUT_PUBLICATION_H_

#include <cstdint>
#include <vector>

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
  FileIdentity identity;     // of the file that was split, when it was opened
  bool move = false;         // filed by a move; else its archive copy is pending
  bool copied_late = false;  // its move was refused: its message files stand
  FinalName archive;
  int number = 0;  // set by add_filed_source
};

/// Lets the source wait for the next flush, after which it leaves the source
/// folder; the messages written since the previous filed source are its own.
void add_filed_source(const FiledSource& source);

/// Ends the source being handled without filing it: every file written for
/// it is discarded (held ones deleted) and their names are free again. True
/// when there was any; nothing is reported.
bool discard_current_source();

/// Sets what the hidden names of held files carry, so that a later run of
/// the same source folder knows them (the locked folder's file system and
/// number): "~fvsort-held-<volume>-<number>-<n>.tmp" in the message's folder.
void set_held_file_owner(std::uint64_t volume, std::uint64_t number);

/// While a run completes a source for an earlier one, names are the names
/// that run gave its messages, in the order of the split; nullptr ends it.
void use_recorded_names(const std::vector<FinalName>* names);

/// The recorded name of the message with this index (counted from 0) of the
/// source being split again, or nullptr when there is none.
const FinalName* recorded_message_name(int index);

/// True when the source at path stays in its folder after its files were
/// published in this run (it could not be removed after its copy, or
/// changed or could not be opened just before its move): it is never
/// handled again as new in this run, and the records of the run stay for
/// the next run to complete.
bool kept_for_good(const char* path);

/// Keeps the source at path in its folder for the rest of the run without
/// filing it: it is not handled again as new, and the record that names it
/// stays for the next run.
void keep_for_good(const char* path);

/// The end of the run's publication: once nothing waits, the names of the
/// source and archive folders are put on stable storage (the sources that
/// left) and then the records of the run are removed. Records stay, for the
/// next run to complete, when that fails or a source stays after its files
/// were published. Returns kSuccess, or kIoFailed after reporting (with
/// report_failure) the platform's text and "Shutting down of file not
/// succeeded".
[[nodiscard]] ResultCode remove_run_records(bool report_failure = true);

/// True when the batch has reached one of its bounds and should be flushed.
bool publication_due();

/// True while a pending file or a filed source waits.
bool publication_waiting();

/// The flush. Every flush that files sources first writes a record of them
/// (see batch_record.h) as a pending file in the archive folder, covered by
/// the flush of the contents and named before any file of theirs (see
/// remove_run_records()). First every waiting source is checked: when the file at
/// its path is not the file that was split (device, file number, size, modification time)
/// it stays, with "Source file changed while it was handled; it is kept." and the path,
/// then kMsgFilesDiscarded, and its files are discarded; when nothing is there, "Source
/// file disappeared while it was handled." and the path, and its files are still
/// published (they are the only copy left). Then the contents of every pending file are
/// put on stable storage, each file of a filed source is given its name (named again
/// while the name is found taken, see name_final; after 1,000 rounds kNoFreeName), with
/// hold_current_source the files of the source being handled (not filed yet) wait for its
/// filing (held files; without, they are published too): unnamed on their open
/// descriptors while the open-file limit leaves room beside a full flush (at most
/// four flushes' worth), the rest under hidden names, the names are put on stable
/// storage, and every checked source whose files are all published leaves: moved under
/// its archive name once the file at its path, queried right before (see
/// open_source_for_move), is seen to be the same (named again when taken), or deleted
/// after its copy
/// ("Source file cannot be removed; it is kept." and the path when that fails). A source
/// that the platform refuses to move is copied now and waits for the next flush, which
/// follows at once when the batch is due again. A failed step discards every file not
/// published, and the published files of the source whose file failed, so that no source
/// that stays has a file published; it reports the platform's text, "Shutting
/// down of file not succeeded" and kMsgFilesDiscarded. Returns kSuccess or
/// the code of the first failure (reported): kIoFailed, kOpenFailed,
/// kNoFreeName.
[[nodiscard]] ResultCode flush_publication(bool hold_current_source = false);

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_PUBLICATION_H_
