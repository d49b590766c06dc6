// process_source_pattern: every matching source file split, archived under a
// free name and, once all it gave is on stable storage, deleted.
#include "sources/source_batch.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "names/unique_names.h"
#include "output/temporary_file.h"
#include "output/transfer_buffer.h"
#include "parameters/folder_path.h"
#include "platform/platform.h"
#include "report/report.h"
#include "split/message_splitter.h"
#include "xmlscan/source_stream.h"

namespace fvsort {
namespace {

// The source stream with its block buffer lives for the whole run; nothing
// is allocated per file.
SourceStream g_source;

// Writes name behind the folder value in the folder's own buffer.
void join_name(FolderParameter* folder, const std::string& name) {
  join_folder_name(folder->value, folder->length, name.c_str(), folder->value);
}

// Copies size bytes of the source from its start into file.
[[nodiscard]] ResultCode copy_source(std::int32_t size, FileHandle file,
                                     const char* archive_path) {
  if (!seek_source(&g_source, 0)) {
    report_error_text();
    return kIoFailed;
  }
  unsigned char* chunk = transfer_buffer();
  for (std::int32_t copied = 0; copied < size;) {
    std::int32_t length = size - copied;
    if (length > kTransferChunk) length = kTransferChunk;
    if (!read_source_block(&g_source, chunk, length)) {
      report_file_failure(kMsgReadingFailed, nullptr);
      return kIoFailed;
    }
    if (!write_file(file, chunk, static_cast<std::size_t>(length))) {
      report_file_failure(kMsgWritingFailed, archive_path);
      return kIoFailed;
    }
    copied += length;
  }
  return kSuccess;
}

// Writes the free archive path of the source into the archive folder's buffer.
[[nodiscard]] ResultCode find_archive_name(RunParameters* parameters,
                                           const FoundFile& found) {
  FolderParameter* archive = &parameters->SourceArchiveFolder;
  join_name(archive, found.name);
  if (unique_archive_name(archive->value) == kSuccess) return kSuccess;
  report_no_free_name(archive->value);
  return kNoFreeName;
}

// Files the open source under a free name in the archive folder: a
// temporary copy, put on stable storage and then published without ever
// replacing a file. Nothing incomplete remains after a failure.
[[nodiscard]] ResultCode file_source(RunParameters* parameters, const FoundFile& found) {
  FolderParameter* archive = &parameters->SourceArchiveFolder;
  if (find_archive_name(parameters, found) != kSuccess) return kNoFreeName;
  report_line(kMsgFiling, archive->value);

  char temporary[kTemporaryPathCapacity];
  FileHandle file;
  if (!create_temporary_file(archive->value, archive->length, temporary, &file)) {
    report_file_failure(kMsgOpeningFailed, archive->value);
    return kOpenFailed;
  }
  ResultCode result = copy_source(found.size, file, archive->value);
  result = close_temporary_file(&file, result, archive->value);
  // The copy is on stable storage before it gets its name.
  if (result == kSuccess) result = make_durable(*archive, false, archive->value);
  while (result == kSuccess) {
    const PublishResult published = publish_file(temporary, archive->value);
    if (published == PublishResult::Published) return kSuccess;
    if (published == PublishResult::Failed) {
      report_file_failure(kMsgShuttingDownFailed, archive->value);
      result = kIoFailed;
      break;
    }
    // Taken since it was found free: search again from the plain name.
    result = find_archive_name(parameters, found);
    if (result != kSuccess) break;
    report_line(kMsgFiling, archive->value);
  }
  delete_file(temporary);
  return result;
}

// Puts the names of the message files and of the archive copy on stable
// storage, with the file system of every folder that may have received one.
[[nodiscard]] ResultCode make_names_durable(RunParameters* parameters) {
  const FolderParameter* folders[] = {
      &parameters->FinvoiceFolder, &parameters->FinvoiceackFolder,
      &parameters->FinvoiceReceiverInfoFolder, &parameters->SourceArchiveFolder};
  for (const FolderParameter* folder : folders) {
    const ResultCode result = make_durable(*folder, true, nullptr);
    if (result != kSuccess) return result;
  }
  return kSuccess;
}

// Handles one listed source file. A file is deleted only when messages were
// written from it, its archive copy is complete, all of it is on stable
// storage, and its size is still the listed one.
// With a plan, the source is only read: its messages are named, its archive
// name is found, and both are handed to the plan.
[[nodiscard]] ResultCode plan_source(RunParameters* parameters, const FoundFile& found,
                                     const RunPlan& plan) {
  const char* path = parameters->SourceFolder.value;
  // A source filed for an earlier pattern has left the folder in a run.
  if (removed_in_plan(path)) return kSuccess;
  plan.source_file(plan.context, path);
  if (!open_source(&g_source, path)) {
    report_file_failure(kMsgOpeningFailed, nullptr);
    return kOpenFailed;
  }
  int count = 0;
  ResultCode result = split_source_file(parameters, &g_source, found.size, &count, &plan);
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

[[nodiscard]] ResultCode handle_source(RunParameters* parameters, const FoundFile& found,
                                       const RunPlan* plan) {
  FolderParameter* source = &parameters->SourceFolder;
  join_name(source, found.name);
  if (plan != nullptr) return plan_source(parameters, found, *plan);
  report_line(kMsgHandling, source->value);
  if (!open_source(&g_source, source->value)) {
    report_file_failure(kMsgOpeningFailed, nullptr);
    return kOpenFailed;
  }
  int count = 0;
  ResultCode result = split_source_file(parameters, &g_source, found.size, &count);
  if (result == kSuccess) {
    if (count <= 0) {
      report_indented_lines(kMsgNoMessagesFirstLine,
                            message_text(kMsgNoMessagesSecondLine));
    } else {
      result = file_source(parameters, found);
    }
  }
  close_source(&g_source);
  if (result != kSuccess) return result;
  if (count > 0) {
    result = make_names_durable(parameters);
    if (result != kSuccess) return result;
    std::int64_t size_now = -1;
    if (query_file_size(source->value, &size_now) && size_now == found.size) {
      delete_file(source->value);
    } else {
      report_indented("Source file changed while it was handled; it is kept.");
    }
  }
  report_line(" ");
  return kSuccess;
}

}  // namespace

ResultCode process_source_pattern(RunParameters* parameters, const char* pattern,
                                  const RunPlan* plan) {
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
    if (parameters->SourceFolder.length + length >= kMaxSourcePathLength) {
      report_line(kMsgParameterFaulty, "SourceFolder");
      result = kParameterFaulty;
    } else if (parameters->SourceArchiveFolder.length + length >= kMaxFiledPathLength) {
      report_line(kMsgParameterFaulty, "SourceArchiveFolder");
      result = kParameterFaulty;
    } else {
      result = handle_source(parameters, found, plan);
    }
  }
  end_file_search(&search);
  return result;
}

}  // namespace fvsort
