// The source stream: one fixed block buffer in front of a source file, so that
// scans and copies read the file in large blocks and re-position for free.
#include "xmlscan/source_stream.h"

#include <cstring>

namespace fvsort {

namespace {

// Fills the block with the bytes from the stream's position on. A short read
// that is not the end of the file is continued, so a block is only short at
// the end of the file. Out of line, so that the windows and copies of bytes
// already held save no registers for it.
[[gnu::noinline]] std::int32_t fill_block(SourceStream* stream) {
  const std::int64_t block_end = stream->block_start + stream->block_length;
  if (!(stream->file_at_block_end && block_end == stream->position)) {
    if (!seek_file(stream->file, stream->position)) {
      stream->block_length = 0;
      stream->file_at_block_end = false;
      return -1;
    }
  }
  stream->block_start = stream->position;
  stream->block_length = 0;
  stream->file_at_block_end = true;
  while (stream->block_length < kSourceBlockSize) {
    const std::int64_t got =
        read_file(stream->file, stream->block + stream->block_length,
                  static_cast<std::size_t>(kSourceBlockSize - stream->block_length));
    if (got < 0) {
      // The file's own position is unknown after a failed read.
      stream->block_length = 0;
      stream->file_at_block_end = false;
      return -1;
    }
    if (got == 0) break;
    stream->block_length += static_cast<std::int32_t>(got);
  }
  return stream->block_length;
}

// The bytes from the position on that the stream holds without reading:
// the rest of the memory, or of the block when the position lies in it
// (0 otherwise); *bytes is set where there are any.
inline std::int64_t held_bytes(const SourceStream& stream, const unsigned char** bytes) {
  if (stream.memory != nullptr) {
    const std::int64_t rest = stream.memory_size - stream.position;
    if (rest <= 0) return 0;
    *bytes = stream.memory + stream.position;
    return rest;
  }
  const std::int64_t offset = stream.position - stream.block_start;
  if (offset < 0 || offset >= stream.block_length) return 0;
  *bytes = stream.block + offset;
  return stream.block_length - offset;
}

// read_source_block window by window.
[[gnu::noinline]] bool read_in_windows(SourceStream* stream, void* destination,
                                       std::int32_t count) {
  unsigned char* next = static_cast<unsigned char*>(destination);
  while (count > 0) {
    const unsigned char* bytes = nullptr;
    const std::int32_t available = source_window(stream, &bytes);
    if (available < 0) return false;
    if (available == 0) {
      note_unexpected_end();
      return false;
    }
    const std::int32_t taken = available < count ? available : count;
    std::memcpy(next, bytes, static_cast<std::size_t>(taken));
    advance_source(stream, taken);
    next += taken;
    count -= taken;
  }
  return true;
}

}  // namespace

bool open_source(SourceStream* stream, const char* path) {
  stream->memory = nullptr;
  stream->memory_size = 0;
  stream->block_start = 0;
  stream->block_length = 0;
  stream->position = 0;
  stream->file_at_block_end = true;
  return open_for_reading(path, &stream->file);
}

void open_source_memory(SourceStream* stream, const unsigned char* bytes,
                        std::int64_t size) {
  stream->memory = bytes;
  stream->memory_size = size;
  stream->block_start = 0;
  stream->block_length = 0;
  stream->position = 0;
  stream->file_at_block_end = false;
}

void close_source(SourceStream* stream) {
  if (stream->memory == nullptr) close_file(&stream->file);
  stream->memory = nullptr;
  stream->memory_size = 0;
  stream->block_start = 0;
  stream->block_length = 0;
  stream->position = 0;
  stream->file_at_block_end = false;
}

std::int64_t source_position(const SourceStream& stream) { return stream.position; }

bool seek_source(SourceStream* stream, std::int64_t offset) {
  if (stream->memory != nullptr) {
    stream->position = offset;
    return true;
  }
  if (offset >= stream->block_start &&
      offset <= stream->block_start + stream->block_length) {
    stream->position = offset;
    return true;
  }
  // Positioning outside the block asks the file at once, so that a failure is
  // met here and not at some later read.
  if (!seek_file(stream->file, offset)) return false;
  stream->position = offset;
  stream->block_start = offset;
  stream->block_length = 0;
  stream->file_at_block_end = true;
  return true;
}

std::int32_t source_window(SourceStream* stream, const unsigned char** bytes) {
  std::int64_t held = held_bytes(*stream, bytes);
  if (held == 0 && stream->memory == nullptr) {
    const std::int32_t filled = fill_block(stream);
    if (filled <= 0) return filled;
    *bytes = stream->block;
    held = filled;
  }
  return held < INT32_MAX ? static_cast<std::int32_t>(held) : INT32_MAX;
}

std::int32_t source_window_to(SourceStream* stream, std::int64_t last,
                              const unsigned char** bytes) {
  if (stream->position > last) return 0;
  const std::int32_t available = source_window(stream, bytes);
  if (available <= 0) return available;
  const std::int64_t wanted = last - stream->position + 1;
  return wanted < available ? static_cast<std::int32_t>(wanted) : available;
}

std::int32_t read_source_byte(SourceStream* stream, unsigned char* byte) {
  const unsigned char* bytes = nullptr;
  const std::int32_t available = source_window(stream, &bytes);
  if (available <= 0) return available;
  *byte = bytes[0];
  advance_source(stream, 1);
  return 1;
}

bool read_source_block(SourceStream* stream, void* destination, std::int32_t count) {
  // Mostly the stream holds all the bytes: one copy.
  const unsigned char* held = nullptr;
  if (count > 0 && count <= held_bytes(*stream, &held)) {
    std::memcpy(destination, held, static_cast<std::size_t>(count));
    advance_source(stream, count);
    return true;
  }
  return read_in_windows(stream, destination, count);
}

}  // namespace fvsort
