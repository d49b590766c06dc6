// The run model: a working folder as a map of entries, changed step by step
// as the rules of a run say, with the console lines each step gives.
#include "support/run_model.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "platform/platform_faulty.h"
#include "support/job_texts.h"
#include "support/literal_scanner.h"
#include "support/literal_splitter.h"
#include "support/temp_folder.h"
#include "xmlscan/source_stream.h"

namespace fvsort::test {
namespace {

const std::string kSource = "Incoming material/";
const std::string kArchive = "Incoming material/Archive/";
const char* const kDiscarded =
    "Its message files are discarded; the source stays for the next run.";
const char* const kEndsInside =
    "Source file ends inside a message; it stays for the next run.";

// The longest path of a composed name, folder included, and the longest
// name of one file.
constexpr std::size_t kMaxComposedPath = 253;
constexpr std::size_t kMaxName = 255;

struct Model {
  const ModelSettings* settings;
  ModelTree tree;
  std::string console;
  std::set<std::string> reserved;  // names handed out to files not published yet
  std::string scratch;
};

// One message file of the source being handled.
struct PendingMessage {
  std::string path;
  std::string bytes;
};

struct SourceWork {
  Model* model;
  const std::string* bytes;
  SourceStream* stream;
  std::vector<PendingMessage> messages;
};

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool matches_from(const std::string& pattern, std::size_t p, const std::string& name,
                  std::size_t n) {
  if (p == pattern.size()) return n == name.size();
  if (pattern[p] == '*') {
    for (std::size_t rest = n; rest <= name.size(); ++rest) {
      if (matches_from(pattern, p + 1, name, rest)) return true;
    }
    return false;
  }
  if (n == name.size()) return false;
  if (pattern[p] != '?' && fold(pattern[p]) != fold(name[n])) return false;
  return matches_from(pattern, p + 1, name, n + 1);
}

// Name order of the listing: a-z folded to A-Z, ties in byte order.
bool listed_before(const std::string& a, const std::string& b) {
  std::string fa = a, fb = b;
  std::transform(fa.begin(), fa.end(), fa.begin(), fold);
  std::transform(fb.begin(), fb.end(), fb.begin(), fold);
  return fa != fb ? fa < fb : a < b;
}

void line(Model* model, const std::string& text, bool indent = false) {
  model->console += (indent ? "   " : "") + text + "\n";
}

bool taken(const Model& model, const std::string& path) {
  return model.tree.count(path) != 0 || model.tree.count(path + "/") != 0 ||
         model.reserved.count(path) != 0;
}

std::string sanitized(std::string text) {
  for (char& c : text) {
    const bool kept = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                      (c >= 'a' && c <= 'z') || c == '-';
    if (!kept) c = '_';
  }
  return text;
}

// The free message path for a composed name: the name alone with ".xml",
// then "_N.xml" from 1 up (N alone for an empty name); each candidate keeps
// only as much of the name as leaves room for its ending in one file name.
std::string free_message_path(const Model& model, const std::string& folder,
                              const std::string& composed) {
  for (long number = composed.empty() ? 1 : 0; number <= 999999; ++number) {
    std::string ending = number == 0 ? "" : std::to_string(number);
    if (number != 0 && !composed.empty()) ending = "_" + ending;
    ending += ".xml";
    const std::string path =
        folder + composed.substr(0, std::min(composed.size(), kMaxName - ending.size())) +
        ending;
    if (!taken(model, path)) return path;
  }
  return std::string();
}

// The free archive path: the name itself, else "_N" before its last '.'
// (at its end when it has none).
std::string free_archive_path(const Model& model, const std::string& name) {
  if (!taken(model, kArchive + name)) return kArchive + name;
  const std::size_t dot = name.rfind('.');
  const std::size_t insertion = dot == std::string::npos ? name.size() : dot;
  for (long number = 1; number <= 999999; ++number) {
    const std::string path = kArchive + name.substr(0, insertion) + "_" +
                             std::to_string(number) + name.substr(insertion);
    if (!taken(model, path)) return path;
  }
  return std::string();
}

std::string output_folder(const Model& model, MessageKind kind) {
  switch (kind) {
    case MessageKind::Finvoice:
      return model.settings->invoice_folder + "/";
    case MessageKind::Finvoiceack:
      return "Feedback/";
    case MessageKind::FinvoiceReceiverInfo:
      break;
  }
  return "Receiver messages/";
}

// The composed name of a message: its template's values joined by '_', cut
// where the path would pass 253 bytes, then sanitised.
std::string composed_name(SourceWork* work, const std::string& folder, MessageKind kind,
                          const LiteralMessage& message) {
  if (kind == MessageKind::Finvoiceack) return "Finvoiceack";
  const std::vector<const char*> paths =
      kind == MessageKind::Finvoice
          ? std::vector<const char*>{"SellerOrganisationName", "InvoiceDate"}
          : std::vector<const char*>{"BuyerOrganisationName"};
  std::string name;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) name += '_';
    const std::size_t position = folder.size() + name.size();
    const auto capacity = static_cast<std::int32_t>(kMaxComposedPath - position);
    std::string value(static_cast<std::size_t>(std::max(capacity, 0)), '\0');
    std::int32_t length = 0;
    const ResultCode read =
        literal_read_element_text(paths[i], work->stream, message.content_first,
                                  message.content_last, value.data(), capacity, &length);
    if (read != kSuccess) break;
    name += value.substr(0, static_cast<std::size_t>(length));
    if (folder.size() + name.size() >= kMaxComposedPath) break;
  }
  return sanitized(name);
}

ResultCode name_message(void* context, const LiteralMessage& message) {
  auto* work = static_cast<SourceWork*>(context);
  Model* model = work->model;
  const std::string folder = output_folder(*model, message.kind);
  const std::string path = free_message_path(
      *model, folder, composed_name(work, folder, message.kind, message));
  model->reserved.insert(path);
  line(model, "Writing " + path, true);
  work->messages.push_back({path, literal_message_bytes(*work->bytes, message) + "\r\n"});
  return kSuccess;
}

// Splits the source with the literal splitter; the lines of its searches go
// to the model's console.
ResultCode split_source(SourceWork* work, int* count, bool* ends_inside) {
  write_bytes(work->model->scratch, *work->bytes);
  static SourceStream stream;
  work->stream = &stream;
  if (!open_source(&stream, work->model->scratch.c_str())) return kOpenFailed;
  capture_console(&work->model->console);
  const ResultCode result =
      literal_split(&stream, static_cast<std::int32_t>(work->bytes->size()), name_message,
                    work, count, ends_inside);
  capture_console(nullptr);
  close_source(&stream);
  return result;
}

void discard(SourceWork* work) {
  for (const PendingMessage& message : work->messages) {
    work->model->reserved.erase(message.path);
  }
  if (!work->messages.empty()) line(work->model, kDiscarded, true);
}

// Handles one source file as the batch does; returns the run's result.
ResultCode handle_source(Model* model, const std::string& name) {
  const std::string path = kSource + name;
  const std::string bytes = model->tree.at(path);
  line(model, "Handling " + path);
  SourceWork work{model, &bytes, nullptr, {}};
  int count = 0;
  bool ends_inside = false;
  const ResultCode result = split_source(&work, &count, &ends_inside);
  if (result != kSuccess) {
    discard(&work);
    return result;
  }
  if (count == 0) {
    line(model, "No Finvoice invoices, Finvoiceack feedback or.", true);
    line(model, "FinvoiceReceiverInfo receiver messages in the file.", true);
  } else if (ends_inside) {
    line(model, kEndsInside, true);
    line(model, path, true);
    discard(&work);
  } else {
    const std::string archive = free_archive_path(*model, name);
    line(model, "Filing " + archive);
    for (const PendingMessage& message : work.messages) {
      model->reserved.erase(message.path);
      model->tree[message.path] = message.bytes;
    }
    model->tree[archive] = bytes;
    model->tree.erase(path);
  }
  line(model, " ");
  return kSuccess;
}

// The source folder's entries that match the pattern when its batch starts,
// in the order they are handled.
std::vector<std::string> listing(const Model& model, const std::string& pattern) {
  std::vector<std::string> names;
  for (const auto& [path, bytes] : model.tree) {
    if (path.compare(0, kSource.size(), kSource) != 0 || path.size() == kSource.size()) {
      continue;
    }
    std::string name = path.substr(kSource.size());
    if (name.back() == '/') name.pop_back();
    if (name.find('/') != std::string::npos) continue;
    if (model_pattern_matches(pattern, name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), listed_before);
  return names;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

std::string model_parameter_file(const ModelSettings& settings) {
  std::string text = "FinvoiceFolder = " + settings.invoice_folder + "\r\n" +
                     "FinvoiceArchiveFolder = " + settings.invoice_folder +
                     "/Archive\r\n"
                     "ShowInfo = NO\r\n"
                     "Change_ISO-8859-15_to_ISO-8859-1 = NO\r\n"
                     "FinvoiceFileName = SellerOrganisationName + InvoiceDate\r\n"
                     "FinvoiceReceiverInfoFileName = BuyerOrganisationName\r\n";
  for (const std::string& pattern : settings.patterns) {
    text += "SourceFiles = " + pattern + "\r\n";
  }
  return text;
}

bool model_pattern_matches(const std::string& pattern, const std::string& name) {
  if (matches_from(pattern, 0, name, 0)) return true;
  const std::size_t n = pattern.size();
  return n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 &&
         name.find('.') == std::string::npos &&
         matches_from(pattern.substr(0, n - 2), 0, name, 0);
}

ModelRun model_run(const ModelSettings& settings, const ModelTree& tree,
                   const std::string& scratch) {
  Model model{&settings, tree, std::string(), {}, scratch};
  const std::string invoices = settings.invoice_folder + "/";
  for (const std::string& folder :
       {kSource, kArchive, invoices, invoices + "Archive/", std::string("Feedback/"),
        std::string("Feedback/Archive/"), std::string("Receiver messages/"),
        std::string("Receiver messages/Archive/")}) {
    model.tree[folder];
  }
  ResultCode result = kSuccess;
  for (const std::string& pattern : settings.patterns) {
    for (const std::string& name : listing(model, pattern)) {
      // A folder is passed over, and so is a file that has left meanwhile.
      if (model.tree.count(kSource + name) == 0) continue;
      result = handle_source(&model, name);
      if (result != kSuccess) break;
    }
    if (result != kSuccess) break;
  }
  const std::string log = invoices + "Log.txt";
  if (model.console.empty()) {
    model.tree.erase(log);
  } else {
    model.tree[log] = with_crlf(model.console);
  }
  return {model.console + kClosingLines, result, model.tree};
}

}  // namespace fvsort::test
