// find_unfinished_end: the bytes after a source's last message searched for
// the start of a message that the file does not hold to its end.
#include "split/unfinished_end.h"

#include <cstring>

#include "report/report.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {
namespace {

// The root start tags and their end tags, of the three kinds.
constexpr const char* kRootNames[3][2] = {
    {"Finvoice", "/Finvoice"},
    {"Finvoiceack", "/Finvoiceack"},
    {"FinvoiceReceiverInfo", "/FinvoiceReceiverInfo"},
};

// True in *open when a start tag of the kind in first..last has no end tag
// of its kind after it. Each end tag found closes every start tag before it.
[[nodiscard]] ResultCode root_left_open(SourceStream* stream, int kind,
                                        std::int32_t first, std::int32_t last,
                                        bool* open) {
  *open = false;
  for (;;) {
    TagMatch start;
    ResultCode result = find_tag(kRootNames[kind][0], stream, first, last, &start);
    if (result != kSuccess || start.tag_start < 0) return result;
    TagMatch end;
    result = find_tag(kRootNames[kind][1], stream, start.tag_end + 1, last, &end);
    if (result != kSuccess) return result;
    if (end.tag_start < 0) {
      *open = true;
      return kSuccess;
    }
    first = end.tag_end + 1;
  }
}

// True in *found when a root start tag of any kind lies in first..last.
[[nodiscard]] ResultCode any_root(SourceStream* stream, std::int32_t first,
                                  std::int32_t last, bool* found) {
  *found = false;
  for (const auto& names : kRootNames) {
    TagMatch root;
    const ResultCode result = find_tag(names[0], stream, first, last, &root);
    if (result != kSuccess) return result;
    if (root.tag_start >= 0) {
      *found = true;
      return kSuccess;
    }
  }
  return kSuccess;
}

// True in *bare when the last declaration in first..last has no root start
// tag after it.
[[nodiscard]] ResultCode declaration_without_root(SourceStream* stream,
                                                  std::int32_t first, std::int32_t last,
                                                  bool* bare) {
  *bare = false;
  TagMatch latest;
  for (;;) {
    TagMatch declaration;
    const ResultCode result = find_tag("?xml", stream, first, last, &declaration);
    if (result != kSuccess) return result;
    if (declaration.tag_start < 0) break;
    latest = declaration;
    first = declaration.tag_end + 1;
  }
  if (latest.tag_start < 0) return kSuccess;
  bool root = false;
  const ResultCode result = any_root(stream, latest.tag_end + 1, last, &root);
  *bare = !root;
  return result;
}

// Where the bytes stand at the end of a scan with the tag search's rules.
struct MarkupState {
  enum Place { Text, AfterBang, AfterBangDash, InComment } place = Text;
  bool tag_open = false;  // a '<' outside comments that no '>' has closed
  int previous = -1;      // the last byte, line breaks aside
  int dashes = 0;         // '-' in a row inside a comment
};

void follow_byte(MarkupState* s, int byte) {
  if (byte == '\r' || byte == '\n') return;
  if (s->place == MarkupState::InComment) {
    if (byte == '-') {
      ++s->dashes;
    } else {
      if (byte == '>' && s->dashes >= 2) s->place = MarkupState::Text;
      s->dashes = 0;
    }
  } else if (byte == '<') {
    s->place = MarkupState::Text;
    s->tag_open = true;
  } else if (s->previous == '<' && byte == '!') {
    s->place = MarkupState::AfterBang;
  } else if (s->place != MarkupState::Text && byte == '-') {
    // "<!-" and then "<!--", which opens a comment (it closes the tag too).
    s->place = s->place == MarkupState::AfterBang ? MarkupState::AfterBangDash
                                                  : MarkupState::InComment;
    if (s->place == MarkupState::InComment) s->tag_open = false;
  } else {
    s->place = MarkupState::Text;
    if (byte == '>') s->tag_open = false;
  }
  s->previous = byte;
}

// True in *cut when first..last ends inside a tag or a comment.
[[nodiscard]] ResultCode ends_inside_markup(SourceStream* stream, std::int32_t first,
                                            std::int32_t last, bool* cut) {
  *cut = false;
  if (first > last) return kSuccess;
  if (!seek_source(stream, first)) {
    report_error_text();
    return kIoFailed;
  }
  MarkupState state;
  for (std::int64_t pos = first; pos <= last;) {
    const unsigned char* bytes = nullptr;
    const std::int32_t available = source_window(stream, &bytes);
    if (available < 0) {
      report_error_text();
      return kIoFailed;
    }
    if (available == 0) break;
    const std::int64_t count = last - pos + 1 < available ? last - pos + 1 : available;
    for (std::int64_t i = 0; i < count; ++i) follow_byte(&state, bytes[i]);
    advance_source(stream, static_cast<std::int32_t>(count));
    pos += count;
  }
  *cut = state.tag_open || state.place == MarkupState::InComment;
  return kSuccess;
}

// The longest wrapper name that is followed.
constexpr int kMaxWrapperName = 255;

// The element name that follows the '<' at start: the bytes up to a blank,
// a '/', a '>' or a '<', line breaks left out, behind a '/' in name[0]. False
// when there is none or it is too long.
[[nodiscard]] ResultCode read_element_name(SourceStream* stream, std::int32_t start,
                                           std::int32_t last, char* name, bool* read) {
  *read = false;
  if (!seek_source(stream, start + 1)) {
    report_error_text();
    return kIoFailed;
  }
  int length = 1;
  name[0] = '/';
  for (std::int64_t pos = start + 1; pos <= last; ++pos) {
    unsigned char byte = 0;
    const std::int32_t got = read_source_byte(stream, &byte);
    if (got < 0) {
      report_error_text();
      return kIoFailed;
    }
    if (got == 0 || byte == ' ' || byte == '\t' || byte == '/' || byte == '>' ||
        byte == '<') {
      break;
    }
    if (byte == '\r' || byte == '\n') continue;
    if (length > kMaxWrapperName) return kSuccess;
    name[length++] = static_cast<char>(byte);
  }
  name[length] = '\0';
  *read = length > 1;
  return kSuccess;
}

// True in *open when the message's first element is a wrapper still open at
// its root and no end tag of it follows the message.
[[nodiscard]] ResultCode wrapper_left_open(SourceStream* stream,
                                           const LastMessage& message, std::int32_t last,
                                           bool* open) {
  *open = false;
  if (message.prolog_end < 0 || message.prolog_end >= message.root_start) {
    return kSuccess;
  }
  char end_name[kMaxWrapperName + 2];
  bool named = false;
  ResultCode result = read_element_name(stream, message.prolog_end,
                                        message.root_start - 1, end_name, &named);
  if (result != kSuccess || !named) return result;
  TagMatch wrapper;
  result = find_tag(end_name + 1, stream, message.prolog_end, message.root_start - 1,
                    &wrapper);
  if (result != kSuccess) return result;
  if (wrapper.tag_start != message.prolog_end || wrapper.empty_element) return kSuccess;
  TagMatch end;
  result = find_tag(end_name, stream, wrapper.tag_end + 1, message.root_start - 1, &end);
  if (result != kSuccess || end.tag_start >= 0) return result;
  result = find_tag(end_name, stream, message.end_tag_end + 1, last, &end);
  *open = result == kSuccess && end.tag_start < 0;
  return result;
}

}  // namespace

ResultCode find_unfinished_end(SourceStream* stream, const LastMessage& message,
                               std::int32_t last, bool* unfinished) {
  *unfinished = false;
  const std::int32_t first = message.end_tag_end + 1;
  ResultCode result = kSuccess;
  for (int kind = 0; kind < 3 && result == kSuccess && !*unfinished; ++kind) {
    result = root_left_open(stream, kind, first, last, unfinished);
  }
  if (result == kSuccess && !*unfinished) {
    result = declaration_without_root(stream, first, last, unfinished);
  }
  if (result == kSuccess && !*unfinished) {
    result = wrapper_left_open(stream, message, last, unfinished);
  }
  if (result == kSuccess && !*unfinished) {
    result = ends_inside_markup(stream, first, last, unfinished);
  }
  return result;
}

}  // namespace fvsort
