// copy_ranges: pieces of kTransferChunk bytes are read straight into the
// transfer block, changed there, and the block goes out whenever the next
// piece might not fit.
#include "output/range_copy.h"

#include <cstring>

#include "output/encoding_label.h"
#include "output/transfer_buffer.h"
#include "report/report.h"

namespace fvsort {
namespace {

struct BlockWriter {
  unsigned char* block;
  std::int32_t used = 0;
  FileHandle file;
};

bool write_out(BlockWriter* writer) {
  const bool written =
      writer->used == 0 ||
      write_file(writer->file, writer->block, static_cast<std::size_t>(writer->used));
  writer->used = 0;
  return written;
}

// Positions stream at source offset at, where the next byte of the sequence
// lies; a stream that stands there already is not moved.
bool position_at(SourceStream* stream, std::int32_t at) {
  if (source_position(*stream) == at) return true;
  return seek_source(stream, at);
}

}  // namespace

ResultCode copy_ranges(SourceStream* stream, const ByteRange* ranges, int count,
                       FileHandle file, const CopyOptions& options) {
  BlockWriter writer{transfer_buffer(), 0, file};
  int index = 0;
  std::int32_t at = count > 0 ? ranges[0].first : 0;
  for (;;) {
    // Fill one piece from as many ranges as it takes.
    while (index < count && at > ranges[index].last) {
      if (++index < count) at = ranges[index].first;
    }
    if (index >= count) break;
    if (writer.used > kTransferBlock - kTransferChunk && !write_out(&writer)) {
      report_file_failure(kMsgWritingFailed, options.path_line);
      return kIoFailed;
    }
    unsigned char* piece = writer.block + writer.used;
    std::int32_t length = 0;
    while (length < kTransferChunk && index < count) {
      std::int32_t part = ranges[index].last - at + 1;
      if (part > kTransferChunk - length) part = kTransferChunk - length;
      const ByteRange& range = ranges[index];
      const std::size_t offset = static_cast<std::size_t>(at - range.first);
      if (range.kept != nullptr) {
        std::memcpy(piece + length, range.kept + offset, static_cast<std::size_t>(part));
      } else {
        if (!position_at(stream, at)) {
          report_error_text();
          return kIoFailed;
        }
        if (!read_source_block(stream, piece + length, part)) {
          report_file_failure(kMsgReadingFailed, nullptr);
          return kIoFailed;
        }
        if (range.keep != nullptr) {
          std::memcpy(range.keep + offset, piece + length,
                      static_cast<std::size_t>(part));
        }
      }
      length += part;
      at += part;
      while (index < count && at > ranges[index].last) {
        if (++index < count) at = ranges[index].first;
      }
    }
    writer.used += options.change_label ? change_encoding_label(piece, length) : length;
  }
  if (options.trailer != nullptr) {
    const std::int32_t trailer_length =
        static_cast<std::int32_t>(std::strlen(options.trailer));
    if (writer.used > kTransferBlock - trailer_length && !write_out(&writer)) {
      report_file_failure(kMsgWritingFailed, options.path_line);
      return kIoFailed;
    }
    std::memcpy(writer.block + writer.used, options.trailer,
                static_cast<std::size_t>(trailer_length));
    writer.used += trailer_length;
  }
  if (!write_out(&writer)) {
    report_file_failure(kMsgWritingFailed, options.path_line);
    return kIoFailed;
  }
  return kSuccess;
}

}  // namespace fvsort
