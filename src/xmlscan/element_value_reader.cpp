// read_element_text: walks an element path with find_tag, narrowing the range
// element by element, and copies the last element's content; the tags of
// names that the source's one pass listed are taken from its lists.
#include "xmlscan/element_value_reader.h"

#include <cstring>

#include "report/report.h"
#include "xmlscan/tag_index.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {

namespace {

// find_tag for the name of list, from the index where it knows the answer
// (index nullptr or list -1: never).
[[nodiscard]] ResultCode find_listed_tag(const TagIndex* index, int list,
                                         const char* name, SourceStream* stream,
                                         std::int32_t first, std::int32_t last,
                                         TagMatch* match) {
  if (index != nullptr && list >= 0) {
    switch (find_indexed(*index, list, first, last, match)) {
      case IndexAnswer::kFound:
      case IndexAnswer::kNotFound:
        return kSuccess;
      case IndexAnswer::kNulRead:
        report_nul_byte(index->nul);
        return kNulByte;
      case IndexAnswer::kNotKnown:
        break;
    }
  }
  return find_tag(name, stream, first, last, match);
}

}  // namespace

ResultCode read_element_text(const char* path, SourceStream* stream, std::int32_t first,
                             std::int32_t last, char* buffer, std::int32_t capacity,
                             std::int32_t* length) {
  *length = 0;
  if (path[0] == '\0') return kSuccess;
  // '/' and the element name: the whole is the end-tag name, the part from
  // the second byte the start-tag name.
  char end_name[kMaxElementName + 2];
  const char* element = path;
  // Every search of the walk starts just after a tag that an earlier one
  // found, so where the first may be answered from the index, all may.
  const TagIndex* index = index_for_elements(stream, first);
  for (;;) {
    const std::size_t size = std::strcspn(element, "/\\");
    if (size == 0 || size > static_cast<std::size_t>(kMaxElementName)) return kSuccess;
    const int list = index != nullptr ? element_list(*index, element, size) : -1;
    end_name[0] = '/';
    std::memcpy(end_name + 1, element, size);
    end_name[size + 1] = '\0';

    TagMatch start;
    ResultCode result =
        find_listed_tag(index, list, end_name + 1, stream, first, last, &start);
    if (result != kSuccess) return result;
    // The first tag of the name decides, even when it is an empty-element tag.
    if (start.tag_start < 0 || start.empty_element) return kSuccess;
    // A start tag that ends the range leaves no room for an end tag.
    if (start.tag_end >= last) return kSuccess;
    first = start.tag_end + 1;

    TagMatch end;
    result = find_listed_tag(index, list < 0 ? -1 : list + 1, end_name, stream, first,
                             last, &end);
    if (result != kSuccess) return result;
    if (end.tag_start < 0) return kSuccess;
    last = end.tag_start - 1;

    const char* after = element + size;
    if (after[0] == '\0' || after[1] == '\0') break;
    element = after + 1;
  }
  return read_text_range(stream, first, last, buffer, capacity, length);
}

ResultCode read_text_range(SourceStream* stream, std::int32_t first, std::int32_t last,
                           char* buffer, std::int32_t capacity, std::int32_t* length) {
  *length = 0;
  if (!seek_source(stream, first)) {
    report_error_text();
    return kIoFailed;
  }
  if (first > last) return kSuccess;
  std::int64_t pos = first;
  // No block is asked for once the buffer is full or the range is used up.
  while (*length < capacity && pos <= last) {
    const unsigned char* bytes = nullptr;
    const std::int64_t count = source_window_to(stream, last, &bytes);
    if (count < 0) {
      report_error_text();
      return kIoFailed;
    }
    if (count == 0) return kSuccess;
    std::int64_t i = 0;
    for (; i < count && *length < capacity; ++i) {
      const unsigned char byte = bytes[i];
      if (byte != '\r' && byte != '\n') buffer[(*length)++] = static_cast<char>(byte);
    }
    advance_source(stream, static_cast<std::int32_t>(i));
    pos += i;
  }
  return kSuccess;
}

}  // namespace fvsort
