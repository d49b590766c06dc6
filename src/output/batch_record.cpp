// The record's text: a line per field, each text field as its length, a
// space and its bytes, so that any byte of a path (a line feed too) is kept.
#include "output/batch_record.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace fvsort {
namespace {

// parse_record() compares this line whole before it reads a field, so a changed field layout needs
// a changed line here, or records of the old layout would be read by the new rules.
const char kFirstLine[] = "fvsort record 1\n";
const char kEndLine[] = "end\n";

// Each field's line is made in a buffer and added with one append: a record
// gets four lines per message file.
constexpr std::size_t kNumberLine = 48;  // a label, a space, 20 digits and '\n'

// Writes "label value\n" at line, which has kNumberLine bytes; returns its end.
char* number_line(const char* label, std::int64_t value, char* line) {
  const std::size_t length = std::strlen(label);
  std::memcpy(line, label, length);
  char* end = line + length;
  *end++ = ' ';
  // The bound keeps the buffer's last byte for the line feed. The longest value, the lowest 64-bit
  // one, takes 20 characters with its sign. to_chars writes no NUL, so callers go by the returned
  // end.
  end = std::to_chars(end, line + kNumberLine - 1, value).ptr;
  *end++ = '\n';
  return end;
}

void append_number(const char* label, std::int64_t value, std::string* record) {
  char line[kNumberLine];
  record->append(line, number_line(label, value, line));
}

// Counts the bytes in front of the text, so "ab" becomes "text 2\nab\n": a head of 7 bytes, the 2
// bytes and a line feed.
void append_text(const char* text, std::string* record) {
  const std::size_t length = std::strlen(text);
  char line[kNumberLine];
  const char* end = number_line("text", static_cast<std::int64_t>(length), line);
  const std::size_t head = static_cast<std::size_t>(end - line);
  const std::size_t at = record->size();
  record->resize(at + head + length + 1);
  // Taken only after the resize, which may move the string's storage.
  char* place = &(*record)[at];
  std::memcpy(place, line, head);
  std::memcpy(place + head, text, length);
  place[head + length] = '\n';
}

void append_name(const FinalName& name, std::string* record) {
  char lines[2 * kNumberLine];
  char* end =
      number_line(name.archive ? "archive" : "message", name.folder_length, lines);
  end = number_line("composed", name.composed_length, end);
  record->append(lines, end);
  append_text(name.path, record);
  append_text(name.plain, record);
}

// Reads the fields of a record in turn; any broken field fails the rest.
struct RecordReader {
  // Only a reference, so the parsed text must outlive the reader. The place at moves only past a
  // line feed that was found, so it never exceeds the text's size and compare() never throws.
  const std::string& text;
  std::size_t at = 0;
  bool ok = true;
};

// The line at the reader's place when it begins with label.
bool take_line(RecordReader* reader, const char* label, std::string* rest) {
  const std::size_t end = reader->text.find('\n', reader->at);
  const std::size_t length = std::strlen(label);
  // No label contains a line feed, so one that matches ends before end, and the length taken below
  // cannot wrap around.
  if (!reader->ok || end == std::string::npos ||
      reader->text.compare(reader->at, length, label) != 0) {
    reader->ok = false;
    return false;
  }
  *rest = reader->text.substr(reader->at + length, end - reader->at - length);
  reader->at = end + 1;
  return true;
}

std::int64_t take_number(RecordReader* reader, const char* label) {
  std::string rest;
  // The shortest valid rest is a space and one digit. The space also stops a longer word that
  // merely begins with label.
  if (!take_line(reader, label, &rest) || rest.size() < 2 || rest[0] != ' ') {
    reader->ok = false;
    return 0;
  }
  char* end = nullptr;
  const long long value = std::strtoll(rest.c_str() + 1, &end, 10);
  if (*end != '\0') reader->ok = false;
  return value;
}

// A text field into buffer of kTextCapacity bytes.
void take_text(RecordReader* reader, char* buffer) {
  const std::int64_t length = take_number(reader, "text");
  // The length decides where the text ends, since it may contain line feeds itself: for "text
  // 3\na\nb\n" the byte 3 places on must be the closing line feed, and the reader moves 4. A
  // length of kTextCapacity is refused because the NUL needs a place too.
  if (!reader->ok || length < 0 || length >= kTextCapacity ||
      reader->at + static_cast<std::size_t>(length) >= reader->text.size() ||
      reader->text[reader->at + static_cast<std::size_t>(length)] != '\n') {
    reader->ok = false;
    return;
  }
  std::memcpy(buffer, reader->text.data() + reader->at, static_cast<std::size_t>(length));
  buffer[length] = '\0';
  reader->at += static_cast<std::size_t>(length) + 1;
}

void take_name(RecordReader* reader, bool archive, FinalName* name) {
  name->archive = archive;
  name->folder_length =
      static_cast<int>(take_number(reader, archive ? "archive" : "message"));
  name->composed_length = static_cast<int>(take_number(reader, "composed"));
  take_text(reader, name->path);
  take_text(reader, name->plain);
  // Code that copies folder_length bytes into fixed buffers relies on this range; a negative
  // length would become a huge size there.
  if (name->folder_length < 0 || name->folder_length >= kTextCapacity ||
      name->composed_length < 0 || name->composed_length >= kTextCapacity) {
    reader->ok = false;
  }
}

// Only looks, without moving the reader or failing it, so parse_record() can choose between
// another item and the end.
bool at_label(const RecordReader& reader, const char* label) {
  return reader.text.compare(reader.at, std::strlen(label), label) == 0;
}

}  // namespace

// The fields must be appended in the order in which parse_record() takes them, as each is expected
// under its own label.
void append_recorded_source(const char* path, const FileIdentity& identity, bool move,
                            const FinalName& archive, std::string* record) {
  append_number("source", move ? 1 : 0, record);
  append_text(path, record);
  // An identity above the signed range is written as a negative number, and the cast back in
  // parse_record() restores the same bits.
  append_number("volume", static_cast<std::int64_t>(identity.volume), record);
  append_number("number", static_cast<std::int64_t>(identity.number), record);
  append_number("size", identity.size, record);
  append_number("modified", identity.modified, record);
  append_name(archive, record);
}

// message.archive must be false: it selects the label "message", the only one parse_record()
// collects messages by.
void append_recorded_message(const FinalName& message, std::string* record) {
  append_name(message, record);
}

void begin_record(std::string* record) { *record = kFirstLine; }

void end_record(std::string* record) { *record += kEndLine; }

// On false, sources may already hold entries read before the failure, so use them only on true.
bool parse_record(const std::string& text, std::vector<BatchRecordSource>* sources) {
  sources->clear();
  RecordReader reader{text};
  std::string rest;
  if (text.compare(0, std::strlen(kFirstLine), kFirstLine) != 0) return false;
  reader.at = std::strlen(kFirstLine);
  while (reader.ok && at_label(reader, "source")) {
    BatchRecordSource source;
    source.move = take_number(&reader, "source") != 0;
    char path[kTextCapacity];
    take_text(&reader, path);
    source.path = path;
    source.identity.volume = static_cast<std::uint64_t>(take_number(&reader, "volume"));
    source.identity.number = static_cast<std::uint64_t>(take_number(&reader, "number"));
    source.identity.size = take_number(&reader, "size");
    source.identity.modified = take_number(&reader, "modified");
    take_name(&reader, true, &source.archive);
    while (reader.ok && at_label(reader, "message")) {
      source.messages.emplace_back();
      take_name(&reader, false, &source.messages.back());
    }
    sources->push_back(source);
  }
  // Nothing may follow the end line, and a text cut off within it fails too. A record without
  // sources still passes.
  return reader.ok && text.compare(reader.at, std::string::npos, kEndLine) == 0;
}

}  // namespace fvsort
