// The literal message search: every search of every pass made anew, in the
// order the splitting rules give, nothing remembered from pass to pass.
#include "support/literal_splitter.h"

#include "support/literal_scanner.h"

namespace fvsort::test {

ResultCode literal_split(SourceStream* stream, std::int32_t size, LiteralWriter write,
                         void* context, int* count) {
  static const char* const kStart[3] = {"Finvoice", "Finvoiceack",
                                        "FinvoiceReceiverInfo"};
  static const char* const kEnd[3] = {"/Finvoice", "/Finvoiceack",
                                      "/FinvoiceReceiverInfo"};
  static const MessageKind kKinds[3] = {MessageKind::Finvoice, MessageKind::Finvoiceack,
                                        MessageKind::FinvoiceReceiverInfo};
  *count = 0;
  if (size <= 0) return kSuccess;
  std::int32_t search_start = 0;
  for (;;) {
    TagMatch declaration;
    ResultCode result =
        literal_find_tag("?xml", stream, search_start, size - 1, &declaration);
    if (result != kSuccess) return result;
    if (declaration.tag_start < 0) return kSuccess;

    TagMatch roots[3];
    for (int k = 0; k < 3; ++k) {
      result = literal_find_tag(kStart[k], stream, declaration.tag_end + 1, size - 1,
                                &roots[k]);
      if (result != kSuccess) return result;
    }
    // Smallest start wins; on a tie Finvoice, then FinvoiceReceiverInfo, then
    // Finvoiceack.
    int chosen = -1;
    for (int k : {0, 2, 1}) {
      if (roots[k].tag_start < 0) continue;
      if (chosen < 0 || roots[k].tag_start < roots[chosen].tag_start) chosen = k;
    }
    if (chosen < 0) return kSuccess;
    const TagMatch root = roots[chosen];

    for (;;) {
      TagMatch later;
      result = literal_find_tag("?xml", stream, declaration.tag_end + 1,
                                root.tag_start - 1, &later);
      if (result != kSuccess) return result;
      if (later.tag_start < 0) break;
      declaration = later;
    }

    TagMatch end_tag;
    result = literal_find_tag(kEnd[chosen], stream, root.tag_end + 1, size - 1, &end_tag);
    if (result != kSuccess) return result;
    if (end_tag.tag_start < 0) return kSuccess;

    const LiteralMessage message = {kKinds[chosen], declaration.tag_start,
                                    end_tag.tag_end, root.tag_end + 1,
                                    end_tag.tag_start - 1};
    result = write(context, message);
    if (result != kSuccess) return result;
    ++*count;
    search_start = end_tag.tag_end + 1;
    if (search_start >= size) return kSuccess;
  }
}

}  // namespace fvsort::test
