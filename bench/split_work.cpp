// The in-memory split of the benchmarks: the splitter's searches, the name
// values of the default templates and the copy, with nothing written.
#include "split_work.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "output/encoding_label.h"
#include "output/transfer_buffer.h"
#include "split/message_search.h"
#include "support/support_paths.h"
#include "xmlscan/element_value_reader.h"

namespace fvsort::bench {
namespace {

// Keeps a byte alive, so that the copy and the reads are not optimised away.
volatile unsigned char g_sink;
void sink(unsigned char byte) { g_sink = byte; }

// The element paths of the default names: of an invoice, of a receiver
// message (a feedback message has a fixed name).
const std::vector<const char*> kInvoicePaths = {
    "SellerPartyDetails/SellerOrganisationName", "InvoiceDetails/InvoiceDate"};
const std::vector<const char*> kReceiverPaths = {
    "BuyerPartyDetails/BuyerOrganisationName",
    "InvoiceRecipientDetails/InvoiceRecipientAddress",
    "InvoiceRecipientDetails/InvoiceRecipientIntermediatorAddress"};
const std::vector<const char*> kNoPaths;

const std::vector<const char*>& name_paths(MessageKind kind) {
  if (kind == MessageKind::Finvoice) return kInvoicePaths;
  return kind == MessageKind::FinvoiceReceiverInfo ? kReceiverPaths : kNoPaths;
}

// Copies first..last of the stream in pieces, each with the label change,
// into the block that a write would take; false when reading fails.
bool copy_range(SourceStream* stream, std::int32_t first, std::int32_t last,
                unsigned char* block) {
  if (!seek_source(stream, first)) return false;
  std::int32_t filled = 0;
  for (std::int32_t at = first; at <= last;) {
    std::int32_t piece = last - at + 1;
    if (piece > kTransferChunk) piece = kTransferChunk;
    if (filled + piece > kTransferBlock) filled = 0;  // the block was written
    if (!read_source_block(stream, block + filled, piece)) return false;
    filled += change_encoding_label(block + filled, piece);
    at += piece;
  }
  sink(block[0]);
  return true;
}

}  // namespace

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

int split_in_memory(const std::string& bytes, SourceStream* stream) {
  open_source_memory(stream, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<std::int64_t>(bytes.size()));
  MessageSearch search;
  std::vector<const char*> paths = kInvoicePaths;
  paths.insert(paths.end(), kReceiverPaths.begin(), kReceiverPaths.end());
  start_message_search(&search, stream, static_cast<std::int32_t>(bytes.size()),
                       paths.data(), static_cast<int>(paths.size()));
  unsigned char* block = transfer_buffer();
  int messages = 0;
  for (;;) {
    bool found = false;
    if (find_next_message(&search, stream, &found) != kSuccess) return -1;
    if (!found) break;
    const MessageRange& message = search.message;
    for (const char* path : name_paths(message.kind)) {
      char value[256];
      std::int32_t length = 0;
      if (read_element_text(path, stream, message.root.tag_end + 1,
                            message.end_tag.tag_start - 1, value, sizeof value,
                            &length) != kSuccess) {
        return -1;
      }
      sink(static_cast<unsigned char>(value[0]));
    }
    if (!copy_range(stream, message.declaration.tag_start, message.prolog_end - 1,
                    block) ||
        !copy_range(stream, message.root.tag_start, message.end_tag.tag_end, block)) {
      return -1;
    }
    ++messages;
  }
  end_message_search();
  close_source(stream);
  return messages;
}

std::string sample_delivery() {
  const char* invoices[] = {"finvoice-1.0.xml", "finvoice-1.1.xml", "finvoice-1.2.xml",
                            "finvoice-1.2-flat.xml", "finvoice-2.01.xml"};
  const std::string envelope =
      read_whole(test::samples_folder() + "/soap-envelope-only.xml");
  std::string content;
  for (std::size_t k = 0; content.size() < 8 * 1024 * 1024; ++k) {
    content += envelope;
    content += read_whole(test::samples_folder() + "/" + invoices[k % 5]);
  }
  return content;
}

}  // namespace fvsort::bench
