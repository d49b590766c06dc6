// The source stream: a source file opened for reading, read through one
// fixed block buffer, positioned by absolute byte offset.
#ifndef FVSORT_XMLSCAN_SOURCE_STREAM_H_
#define FVSORT_XMLSCAN_SOURCE_STREAM_H_

#include <cstdint>

#include "platform/platform.h"

namespace fvsort {

constexpr std::int32_t kSourceBlockSize = 64 * 1024;

/// A source file with its block buffer. Positioning inside the buffered block
/// does not touch the file; memory does not grow with the file.
struct SourceStream {
  FileHandle file;
  std::int64_t block_start = 0;   // file offset of block[0]
  std::int32_t block_length = 0;  // valid bytes in block
  std::int64_t position = 0;      // offset of the next byte to read
  // The file's own position is block_start + block_length.
  bool file_at_block_end = false;
  // A source held in memory (memory_size bytes) is read from there and the
  // file and the block are not used.
  const unsigned char* memory = nullptr;
  std::int64_t memory_size = 0;
  unsigned char block[kSourceBlockSize];
};

/// Opens path for binary reading and sets the stream at offset 0. False when
/// the file cannot be opened (error text set, nothing reported).
bool open_source(SourceStream* stream, const char* path);

/// Sets the stream on size bytes held in memory, at offset 0: the same
/// reads as from a file of those bytes, without a file. The bytes must stay
/// until the stream is closed.
void open_source_memory(SourceStream* stream, const unsigned char* bytes,
                        std::int64_t size);

/// Closes the file; the outcome is ignored.
void close_source(SourceStream* stream);

/// The offset of the next byte to read.
std::int64_t source_position(const SourceStream& stream);

/// Sets the offset of the next byte to read. An offset inside the buffered
/// block (or just behind it) asks nothing of the file; any other is passed
/// to the file at once. False when the platform fails to position the file
/// (error text set, nothing reported).
bool seek_source(SourceStream* stream, std::int64_t offset);

/// Makes the bytes from the current position on available in the block and
/// returns how many there are (at least 1), 0 at the end of the file, or -1
/// when reading fails (error text set, nothing reported). *bytes then points
/// at the byte at the current position. The position does not move.
std::int32_t source_window(SourceStream* stream, const unsigned char** bytes);

/// source_window clamped to a range: the bytes from the current position up
/// to last (included) that are available at once, at most INT32_MAX. 0 when
/// the position is past last or at the end of the file, -1 when reading
/// fails (error text set, nothing reported). The position does not move.
std::int32_t source_window_to(SourceStream* stream, std::int64_t last,
                              const unsigned char** bytes);

/// Reads the byte at the current position and moves past it. Returns 1, 0 at
/// the end of the file, or -1 when reading fails (error text set).
std::int32_t read_source_byte(SourceStream* stream, unsigned char* byte);

/// Moves the position count bytes on (within what source_window gave).
inline void advance_source(SourceStream* stream, std::int32_t count) {
  stream->position += count;
}

/// Reads exactly count bytes from the current position into destination
/// through the block, and moves the position past them. False when reading fails or the
/// file ends first (error text set: "Unexpected end of file" for an early end).
bool read_source_block(SourceStream* stream, void* destination, std::int32_t count);

}  // namespace fvsort

#endif  // FVSORT_XMLSCAN_SOURCE_STREAM_H_
