// read_element_text: walks an element path with find_tag, narrowing the range
// element by element, and copies the last element's content; the tags of
// names that the source's one pass listed are taken from its lists.
#include "xmlscan/element_value_reader.h"

#include <algorithm>
#include <cstring>

#include "report/report.h"
#include "xmlscan/byte_search.h"
#include "xmlscan/tag_index.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {

namespace {

// The names that a search for one element of a path takes: '/' and the
// element name, the whole the end-tag name, the part from the second byte
// the start-tag name. Made when a search first needs them: the index
// answers most searches without.
struct ElementNames {
  ElementNames(const char* element_name, std::size_t name_size)
      : element(element_name), size(name_size) {}

  const char* element;
  std::size_t size;
  bool made = false;
  char end_name[kMaxElementName + 2];

  const char* end_tag() {
    if (!made) {
      end_name[0] = '/';
      std::memcpy(end_name + 1, element, size);
      end_name[size + 1] = '\0';
      made = true;
    }
    return end_name;
  }
  const char* start_tag() { return end_tag() + 1; }
};

// find_tag for the start tags (list) or the end tags (list + 1) of the
// element, from the index where it knows the answer (index nullptr or list
// -1: never).
[[nodiscard]] ResultCode find_listed_tag(const TagIndex* index, int list, bool end_tags,
                                         ElementNames* names, SourceStream* stream,
                                         std::int32_t first, std::int32_t last,
                                         TagMatch* match) {
  if (index != nullptr && list >= 0) {
    switch (find_indexed(*index, end_tags ? list + 1 : list, first, last, match)) {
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
  return find_tag(end_tags ? names->end_tag() : names->start_tag(), stream, first, last,
                  match);
}

// Narrows first..last to the content of the first element of the name in
// it: *found is false when there is none (no start tag, an empty-element
// tag, no room for an end tag or no end tag).
[[nodiscard]] ResultCode narrow_to_element(const TagIndex* index, int list,
                                           ElementNames* names, SourceStream* stream,
                                           std::int32_t* first, std::int32_t* last,
                                           bool* found) {
  *found = false;
  TagMatch start;
  ResultCode result =
      find_listed_tag(index, list, false, names, stream, *first, *last, &start);
  if (result != kSuccess) return result;
  if (start.tag_start < 0 || !opens_content(start.tag_end, start.empty_element, *last)) {
    return kSuccess;
  }
  *first = start.tag_end + 1;

  TagMatch end;
  result = find_listed_tag(index, list, true, names, stream, *first, *last, &end);
  if (result != kSuccess) return result;
  if (end.tag_start < 0) return kSuccess;
  *last = end.tag_start - 1;
  *found = true;
  return kSuccess;
}

// The offset of the first line break in bytes[i, end), or end; the bytes up
// to readable may be read. A value mostly ends within 64 bytes, which one
// mask of the window's bytes answers (those from end on left out).
inline std::int64_t next_line_break(const unsigned char* bytes, std::int64_t i,
                                    std::int64_t end, std::int64_t readable) {
  if (i + 64 > readable) return find_either_byte(bytes, i, end, '\r', '\n');
  std::uint64_t breaks = either_byte_mask(bytes + i, '\r', '\n');
  if (end - i < 64) breaks &= (std::uint64_t{1} << (end - i)) - 1;
  if (breaks != 0) return i + __builtin_ctzll(breaks);
  return end - i <= 64 ? end : find_either_byte(bytes, i + 64, end, '\r', '\n');
}

}  // namespace

ResultCode read_element_text(const char* path, SourceStream* stream, std::int32_t first,
                             std::int32_t last, char* buffer, std::int32_t capacity,
                             std::int32_t* length) {
  *length = 0;
  if (path[0] == '\0') return kSuccess;
  // Every search of the walk starts just after a tag that an earlier one
  // found, so where the first may be answered from the index, all may.
  const TagIndex* index = index_for_elements(stream, first);
  const ListedPath* listed = index != nullptr ? listed_path(*index, path) : nullptr;
  if (listed != nullptr) {
    std::int32_t from = first;
    std::int32_t to = last;
    // Unanswered (kNotKnown), the walk is made below.
    const IndexAnswer answer = walk_listed_path(*index, *listed, &from, &to);
    if (answer == IndexAnswer::kFound) {
      return read_text_range(stream, from, to, buffer, capacity, length);
    }
    if (answer == IndexAnswer::kNotFound) return kSuccess;
  }
  // Element by element, each search from the index where it knows the answer.
  bool found = false;
  for (const char* element = path; element != nullptr;) {
    const char* next = nullptr;
    const std::size_t size = path_element(element, &next);
    if (size == 0) return kSuccess;
    const int list = index != nullptr ? element_list(*index, element, size) : -1;
    ElementNames names(element, size);
    const ResultCode result =
        narrow_to_element(index, list, &names, stream, &first, &last, &found);
    if (result != kSuccess || !found) return result;
    element = next;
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
    const std::int64_t readable = source_window(stream, &bytes);
    if (readable < 0) {
      report_error_text();
      return kIoFailed;
    }
    if (readable == 0) return kSuccess;
    const std::int64_t count = std::min(readable, last - pos + 1);
    // The runs between line breaks are copied whole, each up to the room
    // left; a line break is passed over while there is room.
    std::int64_t i = 0;
    while (i < count && *length < capacity) {
      const std::int64_t end = std::min(count, i + (capacity - *length));
      const std::int64_t line_break = next_line_break(bytes, i, end, readable);
      std::memcpy(buffer + *length, bytes + i, static_cast<std::size_t>(line_break - i));
      *length += static_cast<std::int32_t>(line_break - i);
      i = line_break < end ? line_break + 1 : line_break;
    }
    advance_source(stream, static_cast<std::int32_t>(i));
    pos += i;
  }
  return kSuccess;
}

}  // namespace fvsort
