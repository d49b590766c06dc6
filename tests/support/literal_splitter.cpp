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

ResultCode literal_split(SourceStream* stream, std::int32_t size, LiteralWriter write,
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

}  // namespace fvsort::test
