// The literal message search: every search of every pass made anew, in the
// order the splitting rules give, nothing remembered from pass to pass.
#include "support/literal_splitter.h"

#include "support/literal_scanner.h"

namespace fvsort::test {
namespace {

const char* const kStart[3] = {"Finvoice", "Finvoiceack", "FinvoiceReceiverInfo"};
const char* const kEnd[3] = {"/Finvoice", "/Finvoiceack", "/FinvoiceReceiverInfo"};
const MessageKind kKinds[3] = {MessageKind::Finvoice, MessageKind::Finvoiceack,
                               MessageKind::FinvoiceReceiverInfo};

// The three root searches from first to last; *chosen is the kind whose
// start tag comes first (on a tie Finvoice, then FinvoiceReceiverInfo, then
// Finvoiceack), or -1 when none is found.
ResultCode literal_find_root(SourceStream* stream, std::int32_t first, std::int32_t last,
                             TagMatch* root, int* chosen) {
  TagMatch roots[3];
  for (int k = 0; k < 3; ++k) {
    const ResultCode result = literal_find_tag(kStart[k], stream, first, last, &roots[k]);
    if (result != kSuccess) return result;
  }
  *chosen = -1;
  for (int k : {0, 2, 1}) {
    if (roots[k].tag_start < 0) continue;
    if (*chosen < 0 || roots[k].tag_start < roots[*chosen].tag_start) *chosen = k;
  }
  if (*chosen >= 0) *root = roots[*chosen];
  return kSuccess;
}

// The end rule, each case searched on its own over the bytes after the last
// message (first..last). The message's prolog ends at prolog_end, its root
// starts at root_start.

// Some root start tag has no end tag of its kind anywhere after it.
ResultCode literal_unclosed_root(SourceStream* stream, std::int32_t first,
                                 std::int32_t last, bool* found) {
  for (int k = 0; k < 3; ++k) {
    for (std::int32_t from = first;;) {
      TagMatch start, end;
      ResultCode result = literal_find_tag(kStart[k], stream, from, last, &start);
      if (result != kSuccess) return result;
      if (start.tag_start < 0) break;
      result = literal_find_tag(kEnd[k], stream, start.tag_end + 1, last, &end);
      if (result != kSuccess) return result;
      if (end.tag_start < 0) *found = true;
      from = start.tag_end + 1;
    }
  }
  return kSuccess;
}

// Some declaration has no root start tag after it.
ResultCode literal_bare_declaration(SourceStream* stream, std::int32_t first,
                                    std::int32_t last, bool* found) {
  for (std::int32_t from = first;;) {
    TagMatch declaration, root;
    ResultCode result = literal_find_tag("?xml", stream, from, last, &declaration);
    if (result != kSuccess || declaration.tag_start < 0) return result;
    int chosen = -1;
    result = literal_find_root(stream, declaration.tag_end + 1, last, &root, &chosen);
    if (result != kSuccess) return result;
    if (chosen < 0) *found = true;
    from = declaration.tag_end + 1;
  }
}

// The bytes end inside a tag or a comment, line breaks left out.
ResultCode literal_cut_markup(SourceStream* stream, std::int32_t first, std::int32_t last,
                              bool* found) {
  std::string bytes;
  if (!seek_source(stream, first)) return kIoFailed;
  for (std::int32_t pos = first; pos <= last; ++pos) {
    unsigned char byte = 0;
    const std::int32_t got = read_source_byte(stream, &byte);
    if (got < 0) return kIoFailed;
    if (got == 0) break;
    if (byte != '\r' && byte != '\n') bytes += static_cast<char>(byte);
  }
  bool in_tag = false, in_comment = false;
  std::size_t body = 0;  // where the open comment's text begins
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (in_comment) {
      // A comment ends at the first '>' behind two dashes of its own text.
      if (bytes[i] == '>' && i >= body + 2 && bytes[i - 1] == '-' &&
          bytes[i - 2] == '-') {
        in_comment = false;
      }
    } else if (bytes.compare(i, 4, "<!--") == 0) {
      in_comment = true;
      in_tag = false;
      i += 3;
      body = i + 1;
    } else if (bytes[i] == '<') {
      in_tag = true;
    } else if (bytes[i] == '>') {
      in_tag = false;
    }
  }
  if (in_tag || in_comment) *found = true;
  return kSuccess;
}

// The wrapper of the prolog (the element at prolog_end) is open at the root
// and closed nowhere after the message.
ResultCode literal_open_wrapper(SourceStream* stream, std::int32_t prolog_end,
                                std::int32_t root_start, std::int32_t first,
                                std::int32_t last, bool* found) {
  if (prolog_end >= root_start) return kSuccess;
  std::string name;
  if (!seek_source(stream, prolog_end + 1)) return kIoFailed;
  for (std::int32_t pos = prolog_end + 1; pos < root_start; ++pos) {
    unsigned char byte = 0;
    if (read_source_byte(stream, &byte) < 0) return kIoFailed;
    if (byte == '\r' || byte == '\n') continue;
    if (std::string(" \t/><").find(static_cast<char>(byte)) != std::string::npos) break;
    name += static_cast<char>(byte);
  }
  if (name.empty() || name.size() > 255) return kSuccess;
  TagMatch start, end;
  ResultCode result =
      literal_find_tag(name.c_str(), stream, prolog_end, root_start - 1, &start);
  if (result != kSuccess) return result;
  if (start.tag_start != prolog_end || start.empty_element) return kSuccess;
  const std::string end_name = "/" + name;
  result =
      literal_find_tag(end_name.c_str(), stream, start.tag_end + 1, root_start - 1, &end);
  if (result != kSuccess || end.tag_start >= 0) return result;
  result = literal_find_tag(end_name.c_str(), stream, first, last, &end);
  if (result == kSuccess && end.tag_start < 0) *found = true;
  return result;
}

ResultCode literal_end_rule(SourceStream* stream, const LiteralMessage& message,
                            std::int32_t size, bool* ends_inside) {
  const std::int32_t first = message.last + 1;
  const std::int32_t last = size - 1;
  ResultCode result = literal_unclosed_root(stream, first, last, ends_inside);
  if (result == kSuccess) {
    result = literal_bare_declaration(stream, first, last, ends_inside);
  }
  if (result == kSuccess) result = literal_cut_markup(stream, first, last, ends_inside);
  if (result == kSuccess) {
    result = literal_open_wrapper(stream, message.prolog_end, message.root_first, first,
                                  last, ends_inside);
  }
  return result;
}

}  // namespace

std::string literal_message_bytes(const std::string& source,
                                  const LiteralMessage& message) {
  const auto from = [&](std::int32_t first, std::int32_t end) {
    return source.substr(static_cast<std::size_t>(first),
                         static_cast<std::size_t>(end - first));
  };
  return from(message.first, message.prolog_end) +
         from(message.root_first, message.last + 1);
}

namespace {

// The writer of literal_split, keeping the last message written.
struct LastWritten {
  LiteralWriter write;
  void* context;
  LiteralMessage message;
};

ResultCode write_and_keep(void* context, const LiteralMessage& message) {
  auto* kept = static_cast<LastWritten*>(context);
  const ResultCode result = kept->write(kept->context, message);
  if (result == kSuccess) kept->message = message;
  return result;
}

ResultCode literal_messages(SourceStream* stream, std::int32_t size, LiteralWriter write,
                            void* context, int* count) {
  *count = 0;
  if (size <= 0) return kSuccess;
  std::int32_t search_start = 0;
  // The prolog of the last message written, for the roots after it.
  bool after_message = false;
  std::int32_t prolog_first = 0;
  std::int32_t prolog_end = 0;
  for (;;) {
    // After every message the next declaration is searched first.
    TagMatch declaration;
    ResultCode result =
        literal_find_tag("?xml", stream, search_start, size - 1, &declaration);
    if (result != kSuccess) return result;

    // The roots between the message and that declaration (or the end of the
    // file): the first one closed before it is a message with the prolog of
    // the message before; the ones not closed before it are passed over.
    bool wrote = false;
    if (after_message) {
      const std::int32_t before =
          declaration.tag_start >= 0 ? declaration.tag_start - 1 : size - 1;
      std::int32_t root_search = search_start;
      for (;;) {
        TagMatch root;
        int chosen = -1;
        result = literal_find_root(stream, root_search, before, &root, &chosen);
        if (result != kSuccess) return result;
        if (chosen < 0) break;
        TagMatch end_tag;
        result =
            literal_find_tag(kEnd[chosen], stream, root.tag_end + 1, before, &end_tag);
        if (result != kSuccess) return result;
        if (end_tag.tag_start < 0) {
          root_search = root.tag_end + 1;
          continue;
        }
        const LiteralMessage message = {
            kKinds[chosen],        prolog_first, end_tag.tag_end, root.tag_end + 1,
            end_tag.tag_start - 1, prolog_end,   root.tag_start};
        result = write(context, message);
        if (result != kSuccess) return result;
        ++*count;
        search_start = end_tag.tag_end + 1;
        wrote = true;
        break;
      }
    }
    if (!wrote) {
      if (declaration.tag_start < 0) return kSuccess;

      TagMatch root;
      int chosen = -1;
      result =
          literal_find_root(stream, declaration.tag_end + 1, size - 1, &root, &chosen);
      if (result != kSuccess) return result;
      if (chosen < 0) return kSuccess;

      for (;;) {
        TagMatch later;
        result = literal_find_tag("?xml", stream, declaration.tag_end + 1,
                                  root.tag_start - 1, &later);
        if (result != kSuccess) return result;
        if (later.tag_start < 0) break;
        declaration = later;
      }

      TagMatch end_tag;
      result =
          literal_find_tag(kEnd[chosen], stream, root.tag_end + 1, size - 1, &end_tag);
      if (result != kSuccess) return result;
      if (end_tag.tag_start < 0) return kSuccess;

      // The prolog runs from the declaration up to the first element after
      // it, which is the root's start tag unless something stands before it.
      std::int32_t element = -1;
      result = literal_find_element_start(stream, declaration.tag_end + 1, root.tag_start,
                                          &element);
      if (result != kSuccess) return result;
      prolog_first = declaration.tag_start;
      prolog_end = element >= 0 ? element : root.tag_start;
      after_message = true;

      const LiteralMessage message = {kKinds[chosen],        declaration.tag_start,
                                      end_tag.tag_end,       root.tag_end + 1,
                                      end_tag.tag_start - 1, prolog_end,
                                      root.tag_start};
      result = write(context, message);
      if (result != kSuccess) return result;
      ++*count;
      search_start = end_tag.tag_end + 1;
    }
    if (search_start >= size) return kSuccess;
  }
}

}  // namespace

ResultCode literal_split(SourceStream* stream, std::int32_t size, LiteralWriter write,
                         void* context, int* count, bool* ends_inside) {
  if (ends_inside != nullptr) *ends_inside = false;
  LastWritten kept{write, context, {}};
  ResultCode result = literal_messages(stream, size, write_and_keep, &kept, count);
  if (result != kSuccess || *count == 0 || ends_inside == nullptr) return result;
  result = literal_end_rule(stream, kept.message, size, ends_inside);
  if (result != kSuccess) *ends_inside = false;
  return result;
}

}  // namespace fvsort::test
