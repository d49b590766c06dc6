// Reporting: the message table, the two letter conversions and the log file.
#include "report/report.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "report/run_record.h"
#include "text/byte_table.h"

namespace fvsort {
namespace {

const char* const kMessages[kMsgCount] = {
    "Invoice handling ended. Click ENTER",
    "Name of parameter file too long.",
    "Opening of file not succeeded",
    "Shutting down of file not succeeded",
    "Opening of test file not succeeded",
    "Creation of folder not succeeded",
    "Parameter is faulty or missing: ",
    "Too many parameters: ",
    "Same folder not allowed in two parameters: ",
    "Folder name already used by a file.",
    "Source file faulty in position ",
    "No individual name found for the file.",
    "Reading of file not succeeded.",
    "Writing of file not succeeded.",
    "Handling ",
    "Filing ",
    "Writing ",
    "No Finvoice invoices, Finvoiceack feedback or.",
    "FinvoiceReceiverInfo receiver messages in the file.",
    "Parameter file cannot be opened: ",
    "Another run is handling this source folder; waiting for it to end.",
    "Source file changed while it was handled; it is kept.",
    "Source file disappeared while it was handled.",
    "Its message files are discarded; the source stays for the next run.",
    "Source file is still being written; it stays for the next run.",
    "Source file ends inside a message; it stays for the next run.",
    "Source file cannot be removed from its folder; it is not handled.",
    "Source file cannot be removed; it is kept.",
    "Source folder was moved or replaced during the run; the run stops: ",
    "Completing ",
};

// Console code (CP850, equal to CP437 here) and ISO-8859-1 code of each letter.
constexpr unsigned char kConsoleCodes[6] = {0x86, 0x84, 0x94, 0x8F, 0x8E, 0x99};
constexpr unsigned char kIsoCodes[6] = {0xE5, 0xE4, 0xF6, 0xC5, 0xC4, 0xD6};

const char kIndent[] = "   ";

// The log receives its lines in writes of about this size, and whenever
// write_log_out() is called.
constexpr std::size_t kLogBlock = 64 * 1024;

struct LogState {
  const char* path = nullptr;
  FileHandle file;
  bool held = false;
  // Lines not yet in the log: all of them while it is held, otherwise
  // those since the last write, which goes out in one call.
  std::string waiting_lines;
};
LogState g_log;

// The lines of one report call, assembled so that each goes out in one write.
std::string g_console_lines;
std::string g_log_lines;

// The 256 byte values, the six letters in one code replaced by the same
// letters in the other.
constexpr ByteTable letter_table(const unsigned char (&from)[6],
                                 const unsigned char (&to)[6]) {
  return byte_table([&](unsigned char byte) {
    for (int i = 0; i < 6; ++i) {
      if (byte == from[i]) return to[i];
    }
    return byte;
  });
}

constexpr ByteTable kToConsole = letter_table(kIsoCodes, kConsoleCodes);
constexpr ByteTable kToLog = letter_table(kConsoleCodes, kIsoCodes);

// Appends the length bytes of text to lines, through table unless it is null.
void append_in_code(std::string* lines, const char* text, std::size_t length,
                    const ByteTable* table) {
  if (table == nullptr) {
    lines->append(text, length);
    return;
  }
  const std::size_t start = lines->size();
  lines->resize(start + length);
  map_bytes(*table, text, length, &(*lines)[start]);
}

// Adds one piece of a text to the lines of the console and, when the log is
// open, of the log. Where the platform converts the six letters, each copy
// gets them in its own code; elsewhere both copies are the caller's bytes.
// The log stores every line feed as CR LF, also one inside a path.
void append_piece(const char* prefix, const char* piece, bool log_open) {
  const bool convert = converts_nordic_letters();
  const std::size_t prefix_length = std::strlen(prefix);
  const std::size_t length = std::strlen(piece);
  g_console_lines.append(prefix, prefix_length);
  append_in_code(&g_console_lines, piece, length, convert ? &kToConsole : nullptr);
  if (!log_open) return;
  g_log_lines.append(prefix, prefix_length);
  const std::size_t start = g_log_lines.size();
  append_in_code(&g_log_lines, piece, length, convert ? &kToLog : nullptr);
  if (std::memchr(piece, '\n', length) == nullptr) return;
  for (std::size_t i = g_log_lines.find('\n', start); i != std::string::npos;
       i = g_log_lines.find('\n', i + 2)) {
    g_log_lines.insert(i, 1, '\r');
  }
}

void append_line_break(bool log_open) {
  g_console_lines.push_back('\n');
  if (log_open) g_log_lines.append("\r\n");  // the log keeps CR LF everywhere
}

bool log_wanted() { return g_log.path != nullptr && g_log.path[0] != '\0'; }

bool log_is_open() {
  if (is_open(g_log.file)) return true;
  if (!log_wanted()) return false;
  return open_own_file(g_log.path, &g_log.file);
}

}  // namespace

const char* message_text(MessageId id) { return kMessages[id]; }

void report(const char* text, const char* detail, bool indent, bool detail_on_own_line) {
  if (text == nullptr && detail == nullptr) return;
  const bool log_open = g_log.held ? log_wanted() : log_is_open();
  g_console_lines.clear();
  g_log_lines.clear();
  const char* prefix = indent ? kIndent : "";
  if (text != nullptr) {
    append_piece(prefix, text, log_open);
    if (!detail_on_own_line) prefix = "";
  }
  if (detail != nullptr) {
    if (text != nullptr && detail_on_own_line) append_line_break(log_open);
    append_piece(prefix, detail, log_open);
  }
  append_line_break(log_open);
  console_write(g_console_lines.data(), g_console_lines.size());
  if (!log_open) return;
  g_log.waiting_lines.append(g_log_lines);
  if (!g_log.held && g_log.waiting_lines.size() >= kLogBlock) write_log_out();
}

namespace {

// The text of id, as report() is about to write it: a failure's text (with
// its detail) becomes the latest failure line of the run record.
const char* reported_text(MessageId id, const char* detail) {
  const bool failure = (id >= kMsgParameterFileNameTooLong && id <= kMsgWritingFailed) ||
                       id == kMsgParameterFileUnopenable;
  if (failure) note_failure_line(message_text(id), detail);
  return message_text(id);
}

}  // namespace

void report(MessageId text, const char* detail, bool indent, bool detail_on_own_line) {
  report(reported_text(text, detail), detail, indent, detail_on_own_line);
}

void report_line(const char* text, const char* detail) {
  report(text, detail, false, false);
}

void report_line(MessageId text, const char* detail) {
  report(reported_text(text, detail), detail, false, false);
}

void report_indented(const char* text, const char* detail) {
  report(text, detail, true, false);
}

void report_indented(MessageId text, const char* detail) {
  report(reported_text(text, detail), detail, true, false);
}

void report_indented_lines(MessageId text, const char* detail) {
  report(message_text(text), detail, true, true);
}

void report_error_text() { report_indented(last_error_text()); }

void report_file_failure(MessageId message, const char* path_line) {
  report_error_text();
  report_indented(message);
  if (path_line != nullptr) report_indented(path_line);
}

void report_no_free_name(const char* path) {
  report_indented(kMsgNoIndividualName);
  report_indented(path);
}

// The terminator goes through the tables unchanged.
void to_console_text(const char* source, char* destination) {
  map_bytes(kToConsole, source, std::strlen(source) + 1, destination);
}

void to_log_text(const char* source, char* destination) {
  map_bytes(kToLog, source, std::strlen(source) + 1, destination);
}

void attach_log(const char* log_path) { g_log.path = log_path; }

void hold_log() { g_log.held = true; }

void write_log_out() {
  if (g_log.held || g_log.waiting_lines.empty() || !is_open(g_log.file)) return;
  write_file(g_log.file, g_log.waiting_lines.data(), g_log.waiting_lines.size());
  g_log.waiting_lines.clear();
}

void release_log() {
  if (!g_log.held) return;
  g_log.held = false;
  if (!g_log.waiting_lines.empty() && log_is_open()) write_log_out();
}

void finish_log() {
  release_log();
  write_log_out();
  if (is_open(g_log.file)) {
    close_file(&g_log.file);
  } else if (g_log.path != nullptr && g_log.path[0] != '\0') {
    delete_file(g_log.path);
  }
  g_log = LogState();
}

}  // namespace fvsort
