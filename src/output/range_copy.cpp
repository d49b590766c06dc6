// copy_ranges: a cursor walks the ranges, a piece reader fills pieces of
// kTransferChunk bytes straight into the transfer block, where they are
// changed, and a block writer sends the block out whenever the next piece
// might not fit.
#include "output/range_copy.h"

#include <cstring>

#include "output/encoding_label.h"
#include "output/transfer_buffer.h"
#include "report/report.h"

namespace fvsort {
namespace {

// The next byte of the sequence: range `index`, source offset `at`.
struct RangeCursor {
  const ByteRange* ranges;
  int count;
  int index = 0;
  std::int32_t at = 0;
};

// Moves past the ranges whose bytes are all taken (empty ranges included).
void skip_taken(RangeCursor* cursor) {
  while (cursor->index < cursor->count &&
         cursor->at > cursor->ranges[cursor->index].last) {
    if (++cursor->index < cursor->count) {
      cursor->at = cursor->ranges[cursor->index].first;
    }
  }
}

RangeCursor start_cursor(const ByteRange* ranges, int count) {
  RangeCursor cursor{ranges, count};
  cursor.at = count > 0 ? ranges[0].first : 0;
  skip_taken(&cursor);
  return cursor;
}

bool cursor_done(const RangeCursor& cursor) { return cursor.index >= cursor.count; }

// Takes up to length bytes of the current range into destination: from its
// kept bytes, or read from the stream (and stored where the range keeps
// them). Reports a failure.
[[nodiscard]] ResultCode take_part(SourceStream* stream, const RangeCursor& cursor,
                                   unsigned char* destination, std::int32_t length) {
  const ByteRange& range = cursor.ranges[cursor.index];
  const std::size_t offset = static_cast<std::size_t>(cursor.at - range.first);
  const std::size_t bytes = static_cast<std::size_t>(length);
  if (range.kept != nullptr) {
    std::memcpy(destination, range.kept + offset, bytes);
    return kSuccess;
  }
  if (source_position(*stream) != cursor.at && !seek_source(stream, cursor.at)) {
    report_error_text();
    return kIoFailed;
  }
  if (!read_source_block(stream, destination, length)) {
    report_file_failure(kMsgReadingFailed, nullptr);
    return kIoFailed;
  }
  if (range.keep != nullptr) std::memcpy(range.keep + offset, destination, bytes);
  return kSuccess;
}

// Fills one piece of up to kTransferChunk bytes from as many ranges as it
// takes; *length receives its size.
[[nodiscard]] ResultCode read_piece(SourceStream* stream, RangeCursor* cursor,
                                    unsigned char* piece, std::int32_t* length) {
  *length = 0;
  while (*length < kTransferChunk && !cursor_done(*cursor)) {
    std::int32_t part = cursor->ranges[cursor->index].last - cursor->at + 1;
    if (part > kTransferChunk - *length) part = kTransferChunk - *length;
    const ResultCode result = take_part(stream, *cursor, piece + *length, part);
    if (result != kSuccess) return result;
    *length += part;
    cursor->at += part;
    skip_taken(cursor);
  }
  return kSuccess;
}

// The transfer block and what it holds for the file. A writer that
// compares reads the file's next bytes instead of writing, and *same turns
// false at the first difference.
struct BlockWriter {
  unsigned char* block;
  std::int32_t used;
  FileHandle file;
  const char* path_line;
  bool* same = nullptr;
};

// Compares what the block holds with the file's next bytes.
void compare_block(BlockWriter* writer) {
  static unsigned char file_bytes[kTransferBlock];
  const std::size_t count = static_cast<std::size_t>(writer->used);
  *writer->same =
      *writer->same &&
      read_up_to(writer->file, file_bytes, count) == static_cast<std::int64_t>(count) &&
      std::memcmp(file_bytes, writer->block, count) == 0;
  writer->used = 0;
}

// Sends out what the block holds. Reports a failure.
[[nodiscard]] ResultCode write_block(BlockWriter* writer) {
  if (writer->same != nullptr) {
    compare_block(writer);
    return kSuccess;
  }
  const bool written =
      writer->used == 0 ||
      write_file(writer->file, writer->block, static_cast<std::size_t>(writer->used));
  writer->used = 0;
  if (written) return kSuccess;
  report_file_failure(kMsgWritingFailed, writer->path_line);
  return kIoFailed;
}

// Makes room for length more bytes in the block, sending out what it holds
// when they might not fit.
[[nodiscard]] ResultCode make_room(BlockWriter* writer, std::int32_t length) {
  return writer->used > kTransferBlock - length ? write_block(writer) : kSuccess;
}

// The copy into writer, which writes or compares (and stops at the first
// difference).
[[nodiscard]] ResultCode copy_into(SourceStream* stream, const ByteRange* ranges,
                                   int count, BlockWriter writer,
                                   const CopyOptions& options) {
  RangeCursor cursor = start_cursor(ranges, count);
  while (!cursor_done(cursor)) {
    if (writer.same != nullptr && !*writer.same) return kSuccess;
    ResultCode result = make_room(&writer, kTransferChunk);
    if (result != kSuccess) return result;
    unsigned char* piece = writer.block + writer.used;
    std::int32_t length = 0;
    result = read_piece(stream, &cursor, piece, &length);
    if (result != kSuccess) return result;
    writer.used += options.change_label ? change_encoding_label(piece, length) : length;
  }
  if (options.trailer != nullptr) {
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(options.trailer));
    const ResultCode result = make_room(&writer, length);
    if (result != kSuccess) return result;
    std::memcpy(writer.block + writer.used, options.trailer,
                static_cast<std::size_t>(length));
    writer.used += length;
  }
  return write_block(&writer);
}

}  // namespace

ResultCode copy_ranges(SourceStream* stream, const ByteRange* ranges, int count,
                       FileHandle file, const CopyOptions& options) {
  return copy_into(stream, ranges, count,
                   BlockWriter{transfer_buffer(), 0, file, options.path_line}, options);
}

ResultCode compare_ranges(SourceStream* stream, const ByteRange* ranges, int count,
                          FileHandle file, const CopyOptions& options, bool* same) {
  *same = true;
  const ResultCode result =
      copy_into(stream, ranges, count,
                BlockWriter{transfer_buffer(), 0, file, nullptr, same}, options);
  unsigned char after = 0;
  if (*same && read_file(file, &after, 1) != 0) *same = false;
  return result;
}

}  // namespace fvsort
