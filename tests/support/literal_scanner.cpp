// Literal byte-at-a-time versions of the tag search and the element value
// reader: clear rather than fast, one step of the rules per line.
#include "support/literal_scanner.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "report/report.h"

namespace fvsort::test {

namespace {

enum class ScanState { Ordinary, AfterBang, AfterBangDash, InComment };

constexpr int kNone = -1;  // prev before any byte: equal to no byte value
constexpr int kMaxElementName = 100;

bool is_line_break(int byte) { return byte == '\r' || byte == '\n'; }

ResultCode literal_read_text_range(SourceStream* stream, std::int32_t first,
                                   std::int32_t last, char* buffer, std::int32_t capacity,
                                   std::int32_t* length) {
  *length = 0;
  if (!seek_source(stream, first)) {
    report_error_text();
    return kIoFailed;
  }
  if (first > last) return kSuccess;
  for (std::int64_t pos = first;;) {
    if (*length >= capacity) return kSuccess;
    unsigned char byte = 0;
    const std::int32_t got = read_source_byte(stream, &byte);
    if (got < 0) {
      report_error_text();
      return kIoFailed;
    }
    if (got == 0) return kSuccess;
    if (!is_line_break(byte)) buffer[(*length)++] = static_cast<char>(byte);
    ++pos;
    if (pos > last) return kSuccess;
  }
}

// A byte inside a comment: a '-' counts, a '>' after two or more ends it.
void follow_comment(int byte, ScanState* state, int* dashes) {
  if (byte == '-') {
    ++*dashes;
  } else {
    if (byte == '>' && *dashes >= 2) *state = ScanState::Ordinary;
    *dashes = 0;
  }
}

// Reads the byte at pos into *byte, -1 at the end of the file. A read
// failure and a NUL byte are reported and end the search (7, 8).
ResultCode literal_read_byte(SourceStream* stream, std::int64_t pos, int* byte) {
  unsigned char read = 0;
  const std::int32_t got = read_source_byte(stream, &read);
  *byte = -1;
  if (got < 0) {
    report_error_text();
    return kIoFailed;
  }
  if (got == 0) return kSuccess;
  if (read == 0) {
    const std::string position = std::to_string(pos + 1);
    report_indented(kMsgSourceFileFaulty, position.c_str());
    return kNulByte;
  }
  *byte = read;
  return kSuccess;
}

}  // namespace

ResultCode literal_find_tag(const char* name, SourceStream* stream, std::int32_t first,
                            std::int32_t last, TagMatch* match) {
  *match = TagMatch{};
  std::int64_t pos = 0;
  if (first < 0) {
    pos = source_position(*stream);
    if (pos > last) return kSuccess;
  } else {
    if (first >= last) return kSuccess;
    if (!seek_source(stream, first)) {
      report_error_text();
      return kIoFailed;
    }
    pos = first;
  }
  const std::int64_t length = static_cast<std::int64_t>(std::strlen(name));
  ScanState state = ScanState::Ordinary;
  std::int64_t candidate = -1;
  std::int64_t matched = 0;
  int prev = kNone;
  int dashes = 0;

  for (; pos <= last; ++pos) {
    int byte = 0;
    // 1. End of file and 2. NUL.
    const ResultCode read = literal_read_byte(stream, pos, &byte);
    if (read != kSuccess || byte < 0) return read;
    // 3. Line breaks change nothing.
    if (is_line_break(byte)) continue;
    if (state == ScanState::InComment) {
      // 4. Inside a comment only its end counts.
      follow_comment(byte, &state, &dashes);
    } else if (byte == '<') {
      // 5. A new candidate.
      candidate = pos;
      matched = 0;
      state = ScanState::Ordinary;
    } else if (prev == '<') {
      // 6. Directly after '<'.
      if (byte == '!') {
        state = ScanState::AfterBang;
      } else if (byte == static_cast<unsigned char>(name[0])) {
        matched = 1;
      }
    } else if ((state == ScanState::AfterBang || state == ScanState::AfterBangDash) &&
               byte == '-') {
      // 7. The opening dashes of a comment.
      state =
          state == ScanState::AfterBang ? ScanState::AfterBangDash : ScanState::InComment;
    } else {
      // 8. Every other byte.
      state = ScanState::Ordinary;
      if (byte == '>') {
        if (matched == length) {
          match->tag_start = static_cast<std::int32_t>(candidate);
          match->tag_end = static_cast<std::int32_t>(pos);
          match->empty_element = prev == '/';
          return kSuccess;
        }
        matched = 0;
      } else if (byte == '\t' || byte == ' ' || byte == '/') {
        if (matched < length) matched = 0;
      } else if (matched > 0 && matched < length &&
                 byte == static_cast<unsigned char>(name[matched])) {
        ++matched;
      } else if (matched < length) {
        matched = 0;
      } else if (pos == candidate + 1 + length) {
        matched = 0;
      }
    }
    // 9. The byte examined becomes prev.
    prev = byte;
  }
  return kSuccess;
}

ResultCode literal_find_element_start(SourceStream* stream, std::int32_t first,
                                      std::int32_t last, std::int32_t* element_start) {
  *element_start = -1;
  if (first < 0 || first >= last) return kSuccess;
  if (!seek_source(stream, first)) {
    report_error_text();
    return kIoFailed;
  }
  ScanState state = ScanState::Ordinary;
  std::int64_t candidate = -1;  // the last '<' read outside comments
  int prev = kNone;
  int dashes = 0;
  for (std::int64_t pos = first; pos <= last; ++pos) {
    int byte = 0;
    const ResultCode read = literal_read_byte(stream, pos, &byte);
    if (read != kSuccess || byte < 0) return read;
    // Line breaks are invisible.
    if (is_line_break(byte)) continue;
    if (state == ScanState::InComment) {
      // Passed over up to the '>' after two or more dashes.
      follow_comment(byte, &state, &dashes);
    } else if (prev == '<' && byte != '?' && byte != '!') {
      // The visible byte after a '<' outside comments opens no processing
      // instruction and no "<!": that '<' is the one.
      *element_start = static_cast<std::int32_t>(candidate);
      return kSuccess;
    } else if (byte == '<') {
      candidate = pos;
      state = ScanState::Ordinary;
    } else if (prev == '<' && byte == '!') {
      state = ScanState::AfterBang;
    } else if (state == ScanState::AfterBang && byte == '-') {
      state = ScanState::AfterBangDash;
    } else if (state == ScanState::AfterBangDash && byte == '-') {
      state = ScanState::InComment;
    } else {
      state = ScanState::Ordinary;
    }
    prev = byte;
  }
  return kSuccess;
}

ResultCode literal_read_element_text(const char* path, SourceStream* stream,
                                     std::int32_t first, std::int32_t last, char* buffer,
                                     std::int32_t capacity, std::int32_t* length) {
  *length = 0;
  if (path[0] == '\0') return kSuccess;
  const char* element = path;
  for (;;) {
    std::size_t size = 0;
    while (element[size] != '\0' && element[size] != '/' && element[size] != '\\') {
      ++size;
    }
    if (size == 0 || size > kMaxElementName) return kSuccess;
    char end_name[kMaxElementName + 2];
    end_name[0] = '/';
    std::memcpy(end_name + 1, element, size);
    end_name[size + 1] = '\0';

    TagMatch start;
    ResultCode result = literal_find_tag(end_name + 1, stream, first, last, &start);
    if (result != kSuccess) return result;
    if (start.tag_start < 0 || start.empty_element) return kSuccess;
    // (A tag ending at the largest offset leaves nothing after it.)
    if (start.tag_end == INT32_MAX) return kSuccess;
    first = start.tag_end + 1;

    TagMatch end;
    result = literal_find_tag(end_name, stream, first, last, &end);
    if (result != kSuccess) return result;
    if (end.tag_start < 0) return kSuccess;
    last = end.tag_start - 1;

    const char* after = element + size;
    if (after[0] == '\0' || after[1] == '\0') break;
    element = after + 1;
  }
  return literal_read_text_range(stream, first, last, buffer, capacity, length);
}

}  // namespace fvsort::test
