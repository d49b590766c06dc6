// The sweeps' job, its run in the process and the checks of what it left.
#include "sweeps/sweep_scenario.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "run/program_run.h"
#include "support/job_texts.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

const std::string kDeclaration15 = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n";
const std::string kShortEnvelope =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Header/>"
    "<SOAP-ENV:Body/></SOAP-ENV:Envelope>\r\n";

const char kInvoices[] = "out/invoices";
const char kFeedback[] = "out/feedback";
const char kReceivers[] = "out/receivers";
const char kArchive[] = "in/archive";
const char kLog[] = "out/invoices/Log.txt";

const std::string kParameters =
    "SourceFolder = in\r\n"
    "SourceArchiveFolder = in/archive\r\n"
    "FinvoiceFolder = out/invoices\r\n"
    "FinvoiceArchiveFolder = out/invoices/archive\r\n"
    "FinvoiceackFolder = out/feedback\r\n"
    "FinvoiceackArchiveFolder = out/feedback/archive\r\n"
    "FinvoiceReceiverInfoFolder = out/receivers\r\n"
    "FinvoiceReceiverInfoArchiveFolder = out/receivers/archive\r\n"
    "SourceFiles = *.xml\r\n"
    "SourceFiles = bank*.txt\r\n"
    "ShowInfo = NO\r\n"
    "Change_ISO-8859-15_to_ISO-8859-1 = YES\r\n";

std::string invoice(const std::string& seller, const std::string& date,
                    const std::string& more = "") {
  return kDeclaration15 +
         "<Finvoice Version=\"2.01\">\n<SellerPartyDetails><SellerOrganisationName>" +
         seller + "</SellerOrganisationName></SellerPartyDetails>\n<InvoiceDetails>" +
         "<InvoiceDate Format=\"CCYYMMDD\">" + date + "</InvoiceDate>" + more +
         "</InvoiceDetails>\n</Finvoice>";
}

std::string feedback(const std::string& id) {
  return kDeclaration15 +
         "<Finvoiceack Version=\"1.0\">\n<MessageDetails><MessageIdentifier>" + id +
         "</MessageIdentifier></MessageDetails>\n</Finvoiceack>";
}

std::string receiver(const std::string& buyer, const std::string& address) {
  return kDeclaration15 +
         "<FinvoiceReceiverInfo Version=\"1.0\">\n<BuyerPartyDetails>"
         "<BuyerOrganisationName>" +
         buyer +
         "</BuyerOrganisationName></BuyerPartyDetails>\n<InvoiceRecipientDetails>" +
         "<InvoiceRecipientAddress>" + address +
         "</InvoiceRecipientAddress></InvoiceRecipientDetails>\n</FinvoiceReceiverInfo>";
}

// A message file as it must come out: the label in the declaration changed
// (it stands in the first transfer chunk), then CR LF.
ExpectedMessage expected(const char* folder, const std::string& message) {
  std::string bytes = message;
  bytes.replace(bytes.find("\"ISO-8859-15\""), 13, "\"ISO-8859-1\"");
  return {folder, bytes + "\r\n"};
}

ScenarioSource source(const std::string& name, const std::vector<std::string>& parts,
                      const std::vector<ExpectedMessage>& messages) {
  std::string bytes;
  for (const std::string& part : parts) bytes += part;
  return {name, bytes, messages};
}

Scenario make_scenario() {
  Scenario s;
  const std::string bank_envelope = sample("soap-envelope-only.xml") + "\r\n";
  const std::string acme = invoice("Acme Oy", "20240105");
  const std::string acme_again =
      invoice("Acme Oy", "20240105", "<InvoiceNumber>2</InvoiceNumber>");
  const std::string big =
      invoice("Beta Ab", "20240201",
              "<InvoiceFreeText>" + std::string(3000, 'x') + "</InvoiceFreeText>");
  // 0xF6 is an o with diaeresis in ISO-8859-1.
  const std::string buyer = receiver("K\xF6pare Ab", "FI4750001510000023");
  const std::string ack_a = feedback("A1"), ack_b = feedback("B1"),
                    ack_d = feedback("D1");
  const std::string gamma = invoice("Gamma Oy", "20240301");
  const std::string delta = invoice("Delta Oy", "20240401");
  const std::string epsilon = invoice("Epsilon Oy", "20240501");
  s.sources = {
      source("a-envelopes.xml",
             {kShortEnvelope, acme, "\r\n", kShortEnvelope, ack_a, "\r\n", kShortEnvelope,
              acme_again, "\r\n"},
             {expected(kInvoices, acme), expected(kFeedback, ack_a),
              expected(kInvoices, acme_again)}),
      source("b-big.xml", {big, "\n", buyer, "\n"},
             {expected(kInvoices, big), expected(kReceivers, buyer)}),
      source("bank1.txt",
             {kDeclaration15, bank_envelope, ack_b, "\r\n", kDeclaration15, bank_envelope,
              gamma, "\r\n"},
             {expected(kFeedback, ack_b), expected(kInvoices, gamma)}),
      source("c-nothing.xml", {"<?xml version=\"1.0\"?>\n<Other>no messages</Other>\n"},
             {}),
      source("far.xml", {delta, "\r\n", ack_d},
             {expected(kInvoices, delta), expected(kFeedback, ack_d)}),
      source("mounted.xml", {kShortEnvelope, epsilon, "\r\n"},
             {expected(kInvoices, epsilon)}),
      source("notes.doc", {"not a delivery\n"}, {}),
  };
  for (const ScenarioSource& each : s.sources) s.files["in/" + each.name] = each.bytes;
  s.files["Param.txt"] = kParameters;
  s.files[std::string(kArchive) + "/a-envelopes.xml"] = "an older delivery\n";
  s.files[std::string(kInvoices) + "/Acme_Oy_20240105.xml"] =
      "an invoice filed before\r\n";
  s.files[kLog] = "the log of the previous run\r\n";
  s.other_file_system = "in/far.xml";
  s.other_mount = "in/mounted.xml";
  return s;
}

struct Tree {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
};

Tree read_tree(const std::string& root) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    if (entry.is_directory()) {
      tree.folders.insert(relative);
    } else {
      tree.files[relative] = read_bytes(entry.path().string());
    }
  }
  return tree;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// A named temporary of a pending file: "~fvsort-<process>-<n>.tmp".
bool is_temporary(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  return name.rfind("~fvsort-", 0) == 0 && name.size() > 12 &&
         name.compare(name.size() - 4, 4, ".tmp") == 0;
}

bool is_test_file(const std::string& path) {
  return path.substr(path.rfind('/') + 1) == "_T_E_S_T._X_";
}

// A temporary file, or the write test's file after a run that ends normally
// (a failed deletion of it goes unnoticed, and the next run removes it).
// A record of a batch may stand after a run that failed or stopped (the next
// run completes it), never after a run that ends normally.
bool is_leftover(const std::string& path, bool complete) {
  const std::string name = path.substr(path.rfind('/') + 1);
  if (name.rfind("~fvsort-record-", 0) == 0) return complete;
  return name.find("~fvsort") != std::string::npos ||
         name.find(".tmp") != std::string::npos || (complete && is_test_file(path));
}

// The message texts that report a failure, with the status each stands for.
const struct {
  const char* text;
  int status;
} kFailureLines[] = {
    {"Creation of folder not succeeded", 4},
    {"Opening of test file not succeeded", 5},
    {"Opening of file not succeeded", 6},
    {"Reading of file not succeeded.", 7},
    {"Writing of file not succeeded.", 7},
    {"Shutting down of file not succeeded", 7},
    {"No individual name found for the file.", 9},
};

// The line of a run that stops because the source folder's path no longer
// names the folder it locked (also when the path cannot be queried): no
// platform text comes before it.
const char kFolderChangedLine[] =
    "Source folder was moved or replaced during the run; the run stops: ";

bool is_folder_changed_line(const std::string& line) {
  return line.rfind(kFolderChangedLine, 0) == 0;
}

int failure_status(const std::string& line) {
  if (is_folder_changed_line(line)) return 6;
  const std::string text = line.compare(0, 3, "   ") == 0 ? line.substr(3) : line;
  for (const auto& failure : kFailureLines) {
    if (text == failure.text) return failure.status;
  }
  return 0;
}

bool is_progress_line(const std::string& line) {
  return line.rfind("Handling ", 0) == 0 || line.rfind("Filing ", 0) == 0 ||
         line.rfind("   Writing ", 0) == 0 || line == " " || line.empty();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The statuses that one failing call of a kind can give, by the failure
// tables: a call whose outcome is ignored or handled gives 0.
std::set<int> statuses_of(FaultCall call) {
  switch (call) {
    case FaultCall::Open:  // the parameter file and the log: no error
    case FaultCall::OpenUnnamed:
    case FaultCall::Truncate:  // the log and the write test's file
    case FaultCall::Fstat:
    case FaultCall::Lock:
    case FaultCall::Lease:  // a source that cannot be opened
      return {0, 5, 6, 7};
    case FaultCall::Read:  // a name value that cannot be read: no error
    case FaultCall::Seek:
    case FaultCall::Close:             // a stream that was only read, the log
    case FaultCall::Write:             // the log
    case FaultCall::Link:              // a move refused: the source is copied
    case FaultCall::LinkByDescriptor:  // refused: named through /proc
    case FaultCall::Rename:
    case FaultCall::ReplacingRename:
      return {0, 7};
    case FaultCall::Sync:
      return {7};
    case FaultCall::Stat:  // a source that cannot be queried is passed over; the
                           // source folder that cannot stops the run
      return {0, 4, 6};
    case FaultCall::Mkdir:
      return {4};
    case FaultCall::OpenDir:  // a source folder that cannot be listed stops the
    case FaultCall::ReadDir:  // run; any other folder's listing is only tidying
      return {0, 6};
    case FaultCall::Lstat:   // a name that cannot be queried counts as free
    case FaultCall::Unlink:  // deleting a handled source: outcome ignored
    case FaultCall::CloseDir:
    case FaultCall::Terminal:  // the key wait
    case FaultCall::Process:   // a process that cannot be asked counts as ended
    case FaultCall::Limit:     // the open-file limit stays as it is
    case FaultCall::Signal:    // the file-size signal keeps its disposition
      return {0};
  }
  return {};
}

}  // namespace

const Scenario& scenario() {
  static const Scenario s = make_scenario();
  return s;
}

void lay_out_scenario(const std::string& root) {
  for (const char* folder : {"in/archive", "out/invoices"}) {
    fs::create_directories(fs::path(root) / folder);
  }
  for (const auto& [path, bytes] : scenario().files)
    write_bytes(root + "/" + path, bytes);
}

RunOutcome run_job(const std::string& root, std::uint64_t fault_index) {
  RunOutcome outcome;
  capture_console(&outcome.console);
  set_call_hook([&outcome, fault_index](FaultCall, const char*) {
    if (total_call_count() - 1 == fault_index)
      outcome.console_at_fault = outcome.console.size();
  });
  const fs::path previous = fs::current_path();
  fs::current_path(root);
  char name[] = "fvsort";
  char* argv[] = {name, nullptr};
  outcome.status = run_program(1, argv);
  fs::current_path(previous);
  set_call_hook(nullptr);
  capture_console(nullptr);
  return outcome;
}

std::vector<std::string> check_folders_after(const std::string& root, bool complete,
                                             bool temporaries_may_stand,
                                             int* duplicates) {
  const Scenario& s = scenario();
  const Tree after = read_tree(root);
  std::vector<std::string> faults;
  for (const auto& [path, bytes] : after.files) {
    if (is_leftover(path, complete) && !(temporaries_may_stand && is_temporary(path))) {
      faults.push_back("leftover file " + path);
    }
  }
  std::set<std::string> leaving;  // sources that may leave the source folder
  for (const ScenarioSource& each : s.sources) {
    if (!each.messages.empty()) leaving.insert("in/" + each.name);
  }
  for (const auto& [path, bytes] : s.files) {
    if (leaving.count(path) != 0 || path == kLog) continue;
    const auto found = after.files.find(path);
    if (found == after.files.end()) {
      faults.push_back("a file that stood before is gone: " + path);
    } else if (found->second != bytes) {
      faults.push_back("a file that stood before was changed: " + path);
    }
  }
  // Every new file must be a complete message or a whole archive copy.
  std::map<std::string, int> copies;  // bytes of each new file in a folder, counted
  for (const auto& [path, bytes] : after.files) {
    if (s.files.count(path) != 0 || path == kLog || is_leftover(path, true)) continue;
    const std::string folder = folder_of(path);
    bool known = false;
    for (const ScenarioSource& each : s.sources) {
      if (folder == kArchive && bytes == each.bytes && !each.messages.empty())
        known = true;
      for (const ExpectedMessage& message : each.messages) {
        if (folder == message.folder && bytes == message.bytes) known = true;
      }
    }
    if (!known) faults.push_back("a partial or foreign file: " + path);
    ++copies[folder + "\n" + bytes];
  }
  for (const ScenarioSource& each : s.sources) {
    if (each.messages.empty()) continue;
    const auto in_place = after.files.find("in/" + each.name);
    const bool stays = in_place != after.files.end();
    if (stays && in_place->second != each.bytes) {
      faults.push_back("source changed in place: " + each.name);
    }
    const int archived = copies[std::string(kArchive) + "\n" + each.bytes];
    if (archived > 1) *duplicates += archived - 1;
    if (!stays && archived == 0) faults.push_back("source lost: " + each.name);
    if (complete && stays)
      faults.push_back("source not filed by a whole run: " + each.name);
    if (archived == 0) continue;
    for (const ExpectedMessage& message : each.messages) {
      const int written = copies[message.folder + "\n" + message.bytes];
      if (written == 0) {
        faults.push_back("source archived but a message of it is missing: " + each.name +
                         " in " + message.folder);
      }
      if (written > 1) *duplicates += written - 1;
    }
  }
  return faults;
}

std::vector<std::string> check_reported_failure(const RunOutcome& outcome, FaultCall call,
                                                bool from_then_on) {
  std::vector<std::string> faults;
  const std::string& closing = kClosingLines;
  if (outcome.console.size() < closing.size() ||
      outcome.console.compare(outcome.console.size() - closing.size(), closing.size(),
                              closing) != 0) {
    faults.push_back("the run does not end with the closing line");
  }
  if (!from_then_on && statuses_of(call).count(outcome.status) == 0) {
    faults.push_back("status " + std::to_string(outcome.status) +
                     " is not one that a failing " + call_name(call) + " gives");
  }
  const std::size_t from =
      outcome.console_at_fault == std::string::npos ? 0 : outcome.console_at_fault;
  const std::vector<std::string> before = lines_of(outcome.console.substr(0, from));
  const std::vector<std::string> lines = lines_of(outcome.console.substr(from));
  for (const std::string& line : before) {
    if (failure_status(line) != 0)
      faults.push_back("failure reported before the fault: " + line);
  }
  std::size_t first = lines.size();
  for (std::size_t i = 0; i < lines.size() && first == lines.size(); ++i) {
    if (failure_status(lines[i]) != 0) first = i;
  }
  if (outcome.status == 0) {
    if (first != lines.size()) {
      faults.push_back("status 0 after a reported failure: " + lines[first]);
    }
    return faults;
  }
  if (first == lines.size()) {
    // A failed positioning or tag search reports the platform's text alone.
    bool text_alone = false;
    for (const std::string& line : lines) {
      if (line == std::string("   ") + std::strerror(EIO)) text_alone = true;
    }
    if (outcome.status != 7 || !text_alone) {
      faults.push_back("status " + std::to_string(outcome.status) +
                       " without the failure's lines");
    }
    return faults;
  }
  if (failure_status(lines[first]) != outcome.status) {
    faults.push_back("status " + std::to_string(outcome.status) + " after \"" +
                     lines[first] + "\"");
  }
  if (!is_folder_changed_line(lines[first]) &&
      (first == 0 || is_progress_line(lines[first - 1]) ||
       failure_status(lines[first - 1]) != 0)) {
    faults.push_back("no platform text before \"" + lines[first] + "\"");
  }
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    if (lines[i].rfind("Handling ", 0) == 0) {
      faults.push_back("a source handled after the failure: " + lines[i]);
    }
  }
  return faults;
}

const char* call_name(FaultCall call) {
  static const char* const kNames[] = {"open",         "read",
                                       "write",        "lseek",
                                       "fsync/syncfs", "close",
                                       "stat",         "lstat",
                                       "mkdir",        "unlink",
                                       "link",         "rename",
                                       "opendir",      "readdir",
                                       "closedir",     "replacing rename",
                                       "terminal",     "open unnamed",
                                       "flock",        "ftruncate",
                                       "fstat",        "linkat by descriptor",
                                       "lease",        "process query",
                                       "rlimit",       "sigaction"};
  static_assert(sizeof kNames / sizeof kNames[0] == kFaultCallCount, "a name per kind");
  return kNames[static_cast<int>(call)];
}

}  // namespace fvsort::test
