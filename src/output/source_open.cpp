// Opening a source: the batch, its dry run and the late archive copy open
// their sources here.
#include "output/source_open.h"

#include "report/report.h"

namespace fvsort {
namespace {

[[nodiscard]] ResultCode opening_failed() {
  report_file_failure(kMsgOpeningFailed, nullptr);
  return kOpenFailed;
}

}  // namespace

ResultCode open_reported_source(SourceStream* stream, const char* path) {
  return open_source(stream, path) ? kSuccess : opening_failed();
}

ResultCode open_split_source(SourceStream* stream, const char* path,
                             FileIdentity* identity, bool* being_written) {
  *being_written = false;
  FileHandle file;
  switch (open_source_file(path, &file)) {
    case SourceOpen::Opened:
    case SourceOpen::OpenedUnchecked:
      break;
    case SourceOpen::BeingWritten:
      *being_written = true;
      // Neither stream nor identity has been touched here, so a caller must look at *being_written
      // before using them, even on kSuccess.
      return kSuccess;
    case SourceOpen::Failed:
      return opening_failed();
  }
  if (!query_open_file_identity(file, identity)) {
    // Reported before the close, because closing could replace the platform's error text that the
    // report prints.
    const ResultCode result = opening_failed();
    close_file(&file);
    return result;
  }
  attach_source(stream, file, true);
  return kSuccess;
}

void attach_source(SourceStream* stream, FileHandle file, bool at_start) {
  stream->file = file;
  stream->block_start = 0;
  stream->block_length = 0;
  stream->position = 0;
  // The empty block ends at offset 0 + 0 = 0, so true says the file already stands at that end;
  // with false the first read has to position it.
  stream->file_at_block_end = at_start;
}

}  // namespace fvsort
