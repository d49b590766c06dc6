// process_source_pattern: every matching source file split and filed under a
// free archive name, leaving once all it gave is on stable storage.
#include "sources/source_batch.h"

#include <cstdint>
#include <cstring>

#include "output/publication.h"
#include "output/range_copy.h"
#include "platform/platform.h"
#include "report/report.h"
#include "split/message_splitter.h"
#include "xmlscan/source_stream.h"

namespace fvsort {
namespace {

// The source stream with its block buffer lives for the whole run; nothing
// is allocated per file.
SourceStream g_source;

// The record of the source being filed.
FiledSource g_filed;

constexpr int kMaxSourcePath = 260;   // source folder value + name, below this
constexpr int kMaxArchivePath = 253;  // archive folder value + name, below this

// Writes name behind the folder value in the folder's own buffer.
void join_name(FolderParameter* folder, const char* name, std::size_t length) {
  std::memcpy(folder->value + folder->length, name, length);
  folder->value[folder->length + static_cast<int>(length)] = '\0';
}

// Files the open source: its archive name is chosen and reported now; a
// regular file on the archive's file system is moved there after the flush
// that covers its messages, any other is copied now into a pending archive
// copy. Either way the source leaves only after that flush.
ResultCode file_source(RunParameters* parameters, const FoundFile& found) {
  FolderParameter* archive_folder = &parameters->SourceArchiveFolder;
  FiledSource* filed = &g_filed;
  std::strcpy(filed->path, parameters->SourceFolder.value);
  filed->listed_size = found.size;
  FinalName* archive = &filed->archive;
  archive->archive = true;
  archive->folder_length = archive_folder->length;
  join_name(archive_folder, found.name.c_str(), found.name.size());
  std::strcpy(archive->plain, archive_folder->value);
  ResultCode result = name_final(archive);
  if (result != kSuccess) return result;

  archive_folder->value[archive_folder->length] = '\0';
  filed->move = can_move_file(filed->path, archive_folder->value);
  if (!filed->move) {
    PendingEntry* entry = create_pending_entry(archive_folder->value);
    if (entry == nullptr) {
      report_file_failure(kMsgOpeningFailed, archive->path);
      return kOpenFailed;
    }
    const ByteRange whole = {0, found.size - 1};
    CopyOptions options;
    options.path_line = archive->path;
    result = copy_ranges(&g_source, &whole, 1, entry->file.file, options);
    entry->name = *archive;
    result = add_pending_entry(entry, found.size, result, archive->path);
    if (result != kSuccess) return result;
  }
  add_filed_source(*filed);
  return kSuccess;
}

// Handles one listed source file: split, then filed when messages were
// written. The source itself leaves with the flush of its batch.
ResultCode handle_source(RunParameters* parameters, const FoundFile& found) {
  FolderParameter* source = &parameters->SourceFolder;
  join_name(source, found.name.c_str(), found.name.size());
  report(kMsgHandling, source->value, false, false);
  if (!open_source(&g_source, source->value)) {
    report_file_failure(kMsgOpeningFailed, nullptr);
    return kOpenFailed;
  }
  int count = 0;
  ResultCode result = split_source_file(parameters, &g_source, found.size, &count);
  if (result == kSuccess) {
    if (count <= 0) {
      report(kMsgNoMessagesFirstLine, message_text(kMsgNoMessagesSecondLine), true, true);
    } else {
      result = file_source(parameters, found);
    }
  }
  close_source(&g_source);
  if (result == kSuccess && publication_due()) result = flush_publication();
  if (result != kSuccess) return result;
  report(" ", nullptr, false, false);
  return kSuccess;
}

}  // namespace

ResultCode process_source_pattern(RunParameters* parameters, const char* pattern) {
  // The buffer still holds the path of the previous pattern's last file.
  FolderParameter* folder = &parameters->SourceFolder;
  folder->value[folder->length] = '\0';
  FileSearch search;
  if (!start_file_search(folder->value, pattern, &search)) {
    end_file_search(&search);
    return kSuccess;
  }
  ResultCode result = kSuccess;
  FoundFile found;
  while (result == kSuccess && next_found_file(&search, &found)) {
    if ((found.attributes & kFolderAttribute) != 0) continue;
    const int length = static_cast<int>(found.name.size());
    if (parameters->SourceFolder.length + length >= kMaxSourcePath) {
      report(kMsgParameterFaulty, "SourceFolder", false, false);
      result = kParameterFaulty;
    } else if (parameters->SourceArchiveFolder.length + length >= kMaxArchivePath) {
      report(kMsgParameterFaulty, "SourceArchiveFolder", false, false);
      result = kParameterFaulty;
    } else {
      result = handle_source(parameters, found);
    }
  }
  end_file_search(&search);
  return result;
}

}  // namespace fvsort

namespace fvsort {

ResultCode finish_sources(ResultCode result) {
  // Sources copied at the last moment wait for one more flush.
  while (publication_waiting()) {
    const ResultCode flushed = flush_publication();
    if (result == kSuccess) result = flushed;
    if (flushed != kSuccess) break;
  }
  return result;
}

}  // namespace fvsort
