// process_source_pattern: every matching source file split and filed under a
// free archive name, leaving once all it gave is on stable storage.
#include "sources/source_batch.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "names/unique_names.h"
#include "output/batch_record.h"
#include "output/publication.h"
#include "output/range_copy.h"
#include "output/source_open.h"
#include "parameters/folder_path.h"
#include "platform/platform.h"
#include "report/report.h"
#include "report/run_record.h"
#include "split/message_splitter.h"
#include "xmlscan/source_stream.h"

namespace fvsort {
namespace {

// The source stream with its block buffer lives for the whole run; nothing
// is allocated per file.
SourceStream g_source;

// The record of the source being filed.
FiledSource g_filed;

// The lock of the source folder, when the run holds one.
const FolderLock* g_lock = nullptr;

// Writes name behind the folder value in the folder's own buffer.
void join_name(FolderParameter* folder, const std::string& name) {
  join_folder_name(folder->value, folder->length, name.c_str(), folder->value);
}

// The path of the listed source, written into the source folder's buffer.
const char* joined_path(RunParameters* parameters, const FoundFile& found) {
  join_name(&parameters->SourceFolder, found.name);
  return parameters->SourceFolder.value;
}

// Writes the free archive path of the source into the archive folder's
// buffer (a dry run's only use of it).
[[nodiscard]] ResultCode find_archive_name(RunParameters* parameters,
                                           const FoundFile& found) {
  FolderParameter* archive = &parameters->SourceArchiveFolder;
  join_name(archive, found.name);
  if (unique_archive_name(archive->value) == kSuccess) return kSuccess;
  report_no_free_name(archive->value);
  return kNoFreeName;
}

// Files the open source under its archive name (chosen and reported): a
// regular file on the archive's file system is moved there after the flush
// that covers its messages, any other is copied now into a pending archive
// copy. Either way the source leaves only after that flush.
[[nodiscard]] ResultCode file_under_archive_name(RunParameters* parameters,
                                                 FiledSource* filed) {
  FolderParameter* archive_folder = &parameters->SourceArchiveFolder;
  archive_folder->value[archive_folder->length] = '\0';
  filed->move = can_move_file(filed->path, archive_folder->value);
  if (!filed->move) {
    const ByteRange whole = {0, filed->listed_size - 1};
    CopyOptions options;
    options.path_line = filed->archive.path;
    const ResultCode copied =
        write_pending_file(filed->archive, &g_source, &whole, 1, options);
    if (copied != kSuccess) return copied;
  }
  add_filed_source(*filed);
  return kSuccess;
}

// The size of the open source as it was opened (2 GiB or more: -1, as a
// listing gives it). The split and the archive copy cover these bytes, not
// the listed ones: bytes a sender appended between the listing and the open
// are split with the rest instead of being archived unsplit, and the checks
// before the source leaves compare against this same moment.
std::int32_t opened_size() {
  return g_filed.identity.size <= INT32_MAX
             ? static_cast<std::int32_t>(g_filed.identity.size)
             : -1;
}

// Files the open source under a free archive name.
[[nodiscard]] ResultCode file_source(RunParameters* parameters, const FoundFile& found) {
  FiledSource* filed = &g_filed;
  std::strcpy(filed->path, parameters->SourceFolder.value);
  filed->listed_size = opened_size();
  const ResultCode result = name_archive_copy(&parameters->SourceArchiveFolder,
                                              found.name.c_str(), &filed->archive);
  if (result != kSuccess) return result;
  return file_under_archive_name(parameters, filed);
}

// With a plan, the source is only read: its messages are named, its archive
// name is found, and both are handed to the plan.
[[nodiscard]] ResultCode plan_source(RunParameters* parameters, const FoundFile& found,
                                     const RunPlan& plan) {
  const char* path = parameters->SourceFolder.value;
  // A source filed for an earlier pattern has left the folder in a run.
  if (removed_in_plan(path)) return kSuccess;
  plan.source_file(plan.context, path);
  ResultCode result = open_reported_source(&g_source, path);
  if (result != kSuccess) return result;
  int count = 0;
  result = split_source_file(parameters, &g_source, found.size, &count, &plan);
  close_source(&g_source);
  if (result != kSuccess) return result;
  if (count <= 0) {
    plan.no_messages(plan.context);
    return kSuccess;
  }
  result = find_archive_name(parameters, found);
  if (result != kSuccess) return result;
  const char* archive_path = parameters->SourceArchiveFolder.value;
  plan_name(archive_path);
  plan_removal(path);
  plan.filed(plan.context, archive_path);
  return kSuccess;
}

// Reports why the source stays untouched, its path on a line of its own.
void report_staying(MessageId why, const char* path) {
  report_indented(why);
  report_indented(path);
  note_source_stays(message_text(why));
}

// Ends the source being handled without filing it: the files written for
// it are discarded, and when there were any, the line says so.
void discard_source() {
  if (discard_current_source()) report_indented(kMsgFilesDiscarded);
}

// Splits the open source and files it when it gave messages; a source that
// ends inside a message stays with its lines.
[[nodiscard]] ResultCode split_and_file(RunParameters* parameters,
                                        const FoundFile& found) {
  int count = 0;
  SplitOutcome outcome;
  ResultCode result =
      split_source_file(parameters, &g_source, opened_size(), &count, nullptr, &outcome);
  if (result == kSuccess && outcome.ends_inside_message) {
    report_staying(kMsgSourceEndsInsideMessage, parameters->SourceFolder.value);
    discard_source();
  } else if (result == kSuccess && count <= 0) {
    report_indented_lines(kMsgNoMessagesFirstLine,
                          message_text(kMsgNoMessagesSecondLine));
    note_source_stays(message_text(kMsgNoMessagesFirstLine),
                      message_text(kMsgNoMessagesSecondLine));
  } else if (result == kSuccess) {
    result = file_source(parameters, found);
  }
  if (result != kSuccess) discard_source();
  return result;
}

// Handles one listed source file: split, then filed when messages were
// written. The source itself leaves with the flush of its batch. A source
// that cannot be removed from its folder, or that another process still
// writes, stays untouched.
[[nodiscard]] ResultCode handle_source(RunParameters* parameters, const FoundFile& found,
                                       const RunPlan* plan) {
  FolderParameter* source = &parameters->SourceFolder;
  join_name(source, found.name);
  if (plan != nullptr) return plan_source(parameters, found, *plan);
  report_line(kMsgHandling, source->value);
  note_source(source->value, found.size);
  bool being_written = false;
  ResultCode result = kSuccess;
  if (!may_remove_entry(source->value)) {
    report_staying(kMsgSourceNotRemovable, source->value);
  } else {
    result =
        open_split_source(&g_source, source->value, &g_filed.identity, &being_written);
    if (result == kSuccess && being_written) {
      report_staying(kMsgSourceBeingWritten, source->value);
    } else if (result == kSuccess) {
      result = split_and_file(parameters, found);
      close_source(&g_source);
    }
  }
  if (result == kSuccess && publication_due()) result = flush_publication();
  if (result != kSuccess) return result;
  report_line(" ");
  return kSuccess;
}

// Lets the run go on while the source folder's path (its value, ending with
// its separator) still names the folder this run locked; otherwise the run
// stops with the line that says so.
[[nodiscard]] ResultCode check_source_folder(const char* folder) {
  if (g_lock == nullptr || lock_still_names_folder(*g_lock, folder)) return kSuccess;
  report_line(kMsgSourceFolderReplaced, folder);
  return kOpenFailed;
}

// The end of a pattern's batch: every source filed under the pattern has
// left before the next pattern lists the folder, so none is handled twice.
[[nodiscard]] ResultCode flush_pattern(ResultCode result) {
  while (result == kSuccess && publication_waiting()) result = flush_publication();
  return result;
}

// True when path names an entry of the source folder itself.
bool in_source_folder(const RunParameters& parameters, const std::string& path) {
  const std::size_t length = static_cast<std::size_t>(parameters.SourceFolder.length);
  if (path.size() <= length ||
      path.compare(0, length, parameters.SourceFolder.value, length) != 0) {
    return false;
  }
  for (std::size_t i = length; i < path.size(); ++i) {
    if (is_path_separator(path[i])) return false;
  }
  return true;
}

// The paths of the entries of folder (its value alone is used) whose names
// match pattern, in name order.
std::vector<std::string> listed_paths(FolderParameter* folder, const char* pattern) {
  folder->value[folder->length] = '\0';
  std::vector<std::string> paths;
  FileSearch search;
  if (start_file_search(folder->value, pattern, &search)) {
    FoundFile found;
    while (next_found_file(&search, &found)) {
      paths.push_back(std::string(folder->value) + found.name);
    }
  }
  end_file_search(&search);
  return paths;
}

// Deletes in the output folders the held files of a killed run of this
// source folder (the locked folder's volume and number name them).
void remove_stale_held_files(RunParameters& parameters, std::uint64_t volume,
                             std::uint64_t number) {
  char pattern[kTextCapacity];
  std::snprintf(pattern, sizeof pattern, "~fvsort-held-%" PRIu64 "-%" PRIu64 "-*.tmp",
                volume, number);
  for (FolderParameter* folder :
       {&parameters.FinvoiceFolder, &parameters.FinvoiceackFolder,
        &parameters.FinvoiceReceiverInfoFolder}) {
    for (const std::string& path : listed_paths(folder, pattern))
      delete_file(path.c_str());
  }
}

// Reads the whole file at path into text; false when it cannot be read.
bool read_whole_file(const char* path, std::string* text) {
  FileHandle file;
  if (!open_for_reading(path, &file)) return false;
  char block[4096];
  std::int64_t got = 0;
  while ((got = read_file(file, block, sizeof block)) > 0) {
    text->append(block, static_cast<std::size_t>(got));
  }
  close_file(&file);
  return got == 0;
}

// True when the files at a and b can be read and hold the same bytes.
bool same_bytes(const char* a, const char* b) {
  FileHandle first;
  FileHandle second;
  if (!open_for_reading(a, &first)) return false;
  bool same = open_for_reading(b, &second);
  static char block_a[65536];
  static char block_b[65536];
  while (same) {
    const std::int64_t got_a = read_up_to(first, block_a, sizeof block_a);
    const std::int64_t got_b = read_up_to(second, block_b, sizeof block_b);
    same = got_a >= 0 && got_a == got_b &&
           std::memcmp(block_a, block_b, static_cast<std::size_t>(got_a)) == 0;
    if (got_a <= 0) break;
  }
  close_file(&first);
  if (is_open(second)) close_file(&second);
  return same;
}

// True when what stands under the recorded archive name is the source's
// filing: the source itself (its new name made, its old one not removed
// yet), or a file with its bytes (its copy). Another file that took the
// name since is not: the source is then filed anew.
bool recorded_filing_stands(const BatchRecordSource& recorded,
                            const FileIdentity& source) {
  FileIdentity there;
  if (!query_file_identity(recorded.archive.path, &there)) return false;
  if (there == source) return true;
  return there.size == source.size &&
         same_bytes(recorded.archive.path, recorded.path.c_str());
}

// Files a source that an earlier run recorded, open in g_source: under its
// recorded archive name, or, when its filing stands there already, by its
// deletion after the flush that covers the messages published now. A
// source whose archive name another file has taken since is filed anew:
// its publication finds the name taken and names it again.
[[nodiscard]] ResultCode file_recorded(RunParameters* parameters,
                                       const BatchRecordSource& recorded) {
  FiledSource* filed = &g_filed;
  std::strcpy(filed->path, recorded.path.c_str());
  filed->listed_size = opened_size();
  filed->archive = recorded.archive;
  report_line(kMsgFiling, filed->archive.path);
  if (!recorded_filing_stands(recorded, filed->identity))
    return file_under_archive_name(parameters, filed);
  filed->move = false;
  add_filed_source(*filed);
  return kSuccess;
}

// A recorded source that cannot be completed now stays untouched with the
// lines that say why and the separator; its record stays with it, so that
// no run handles it as new and publishes its messages a second time.
void keep_recorded_source(MessageId why, const char* path) {
  report_staying(why, path);
  discard_source();
  keep_for_good(path);
  report_line(" ");
}

// Completes a source that an earlier run recorded and that is still the
// same file (its volume and number): each message whose file the earlier
// run published is known by its bytes and not written again, the others
// are written (the source is split again for them; messages it has gained
// since are named as new), and it is filed. One that another process still
// writes, or that now ends inside a message, stays with its record.
[[nodiscard]] ResultCode complete_source(RunParameters* parameters,
                                         const BatchRecordSource& recorded) {
  const char* path = recorded.path.c_str();
  FileIdentity now;
  if (!query_file_identity(path, &now) || now.volume != recorded.identity.volume ||
      now.number != recorded.identity.number || now.size > INT32_MAX ||
      kept_for_good(path)) {
    return kSuccess;
  }
  report_line(kMsgCompleting, path);
  note_completed_source(path, now.size);
  bool being_written = false;
  ResultCode result =
      open_split_source(&g_source, path, &g_filed.identity, &being_written);
  if (result != kSuccess) return result;
  if (being_written) {
    keep_recorded_source(kMsgSourceBeingWritten, path);
    return kSuccess;
  }
  if (opened_size() < 0) {  // it grew past what one split takes since its query
    close_source(&g_source);
    keep_recorded_source(kMsgSourceChanged, path);
    return kSuccess;
  }
  int count = 0;
  SplitOutcome outcome;
  use_recorded_names(&recorded.messages);
  result =
      split_source_file(parameters, &g_source, opened_size(), &count, nullptr, &outcome);
  use_recorded_names(nullptr);
  if (result == kSuccess && outcome.ends_inside_message) {
    close_source(&g_source);
    keep_recorded_source(kMsgSourceEndsInsideMessage, path);
    return kSuccess;
  }
  if (result == kSuccess) result = file_recorded(parameters, recorded);
  close_source(&g_source);
  if (result != kSuccess) {
    discard_source();
    return result;
  }
  if (publication_due()) result = flush_publication();
  if (result == kSuccess) report_line(" ");
  return result;
}

// Completes the sources of one record and removes it, unless one of them
// stays after its copy for good.
[[nodiscard]] ResultCode complete_record(RunParameters* parameters, const char* path) {
  std::string text;
  std::vector<BatchRecordSource> sources;
  if (!read_whole_file(path, &text)) return kSuccess;
  ResultCode result = kSuccess;
  bool kept = false;
  if (parse_record(text, &sources)) {
    // A record of another source folder that shares this archive folder is
    // that folder's runs' to complete.
    for (const BatchRecordSource& source : sources) {
      if (!in_source_folder(*parameters, source.path)) return kSuccess;
    }
    for (std::size_t i = 0; i < sources.size() && result == kSuccess; ++i) {
      result = complete_source(parameters, sources[i]);
    }
    result = flush_pattern(result);
    for (const BatchRecordSource& source : sources) {
      kept = kept || kept_for_good(source.path.c_str());
    }
  }
  if (result == kSuccess && !kept) delete_file(path);
  return result;
}

}  // namespace

ResultCode process_source_pattern(RunParameters* parameters, const char* pattern,
                                  const RunPlan* plan) {
  // The buffer still holds the path of the previous pattern's last file.
  FolderParameter* folder = &parameters->SourceFolder;
  folder->value[folder->length] = '\0';
  ResultCode result = plan != nullptr ? kSuccess : check_source_folder(folder->value);
  if (result != kSuccess) return result;
  FileSearch search;
  if (!start_file_search(folder->value, pattern, &search)) {
    // A dry run lists a source folder that a run would create as empty.
    const bool failed =
        search.listing_failed &&
        (plan == nullptr || query_path(folder->value) != PathKind::Missing);
    if (failed) report_file_failure(kMsgOpeningFailed, folder->value);
    end_file_search(&search);
    return failed ? kOpenFailed : kSuccess;
  }
  FoundFile found;
  while (result == kSuccess && next_found_file(&search, &found)) {
    if ((found.attributes & kFolderAttribute) != 0) continue;
    if (plan == nullptr) {
      folder->value[folder->length] = '\0';
      result = check_source_folder(folder->value);
      if (result != kSuccess) break;
    }
    const int length = static_cast<int>(found.name.size());
    if (parameters->SourceFolder.length + length >= kMaxSourcePathLength) {
      report_line(kMsgParameterFaulty, "SourceFolder");
      result = kParameterFaulty;
    } else if (parameters->SourceArchiveFolder.length + length >= kMaxFiledPathLength) {
      report_line(kMsgParameterFaulty, "SourceArchiveFolder");
      result = kParameterFaulty;
    } else if (plan != nullptr || !kept_for_good(joined_path(parameters, found))) {
      result = handle_source(parameters, found, plan);
    }
  }
  end_file_search(&search);
  return plan != nullptr ? result : flush_pattern(result);
}

void watch_source_folder(const FolderLock* lock) { g_lock = lock; }

ResultCode complete_earlier_runs(RunParameters* parameters, std::uint64_t volume,
                                 std::uint64_t number) {
  remove_stale_held_files(*parameters, volume, number);
  FolderParameter* archive = &parameters->SourceArchiveFolder;
  char pattern[kTextCapacity];
  std::snprintf(pattern, sizeof pattern, "%s*", kRecordNamePrefix);
  const std::vector<std::string> records = listed_paths(archive, pattern);
  ResultCode result = kSuccess;
  for (std::size_t i = 0; i < records.size() && result == kSuccess; ++i) {
    result = complete_record(parameters, records[i].c_str());
  }
  return result;
}

ResultCode finish_sources(ResultCode result) {
  // Sources copied at the last moment wait for one more flush.
  while (publication_waiting()) {
    const ResultCode flushed = flush_publication();
    if (result == kSuccess) result = flushed;
    if (flushed != kSuccess) break;
  }
  // After a failure of the run, one of this last flush is not reported: the
  // records then stay for the next run to complete.
  const ResultCode removed = remove_run_records(result == kSuccess);
  return result != kSuccess ? result : removed;
}

}  // namespace fvsort
