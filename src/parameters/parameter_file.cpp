// The parameter file reader: lines taken as C fgets takes them, the keyword
// table, value lengths, repetitions, switches and the text helpers.
#include "parameters/parameter_file.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "parameters/folder_checks.h"
#include "parameters/folder_path.h"
#include "parameters/setting_table.h"
#include "platform/platform.h"
#include "report/report.h"
#include "text/ascii_case.h"

namespace fvsort {
namespace {

// A line is taken in pieces that fit a 2,000-byte buffer with its
// terminator, exactly as fgets with that buffer would deliver them.
constexpr std::size_t kLineBufferSize = 2000;

struct LineReader {
  FileHandle file;
  char block[4096];
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;
};

// Fills piece with the next piece: up to 1,999 bytes, ending after a line
// feed when one comes first, and returns how many bytes it holds (a zero
// byte among them ends its text, not the piece). 0 at the end of the file
// with nothing read, and on a read failure, where fgets gives nothing either.
std::size_t next_piece(LineReader* reader, char* piece) {
  std::size_t count = 0;
  while (count < kLineBufferSize - 1) {
    if (reader->begin == reader->end) {
      if (reader->at_end) break;
      const std::int64_t got =
          read_file(reader->file, reader->block, sizeof reader->block);
      if (got < 0) return 0;
      if (got == 0) {
        reader->at_end = true;
        break;
      }
      reader->begin = 0;
      reader->end = static_cast<std::size_t>(got);
    }
    const char byte = reader->block[reader->begin++];
    piece[count++] = byte;
    if (byte == '\n') break;
  }
  piece[count] = '\0';
  return count;
}

// A blank of a line: what skip_blanks passes and trailing blanks are made of.
bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void remove_trailing_blanks(char* line) {
  std::size_t length = std::strlen(line);
  while (length > 0 && is_line_blank(line[length - 1])) line[--length] = '\0';
}

[[nodiscard]] ResultCode report_faulty(const char* keyword) {
  report_line(kMsgParameterFaulty, keyword);
  return kParameterFaulty;
}

// Interprets an accepted switch value: Y, E, S in any case is YES; N, O in
// any case, with any third character or none, is NO.
[[nodiscard]] ResultCode set_switch(const char* value, const char* keyword,
                                    Switch* field) {
  if (match_prefix_nocase(value, "YES") == 3) {
    *field = kSwitchYes;
  } else if (match_prefix_nocase(value, "NO") == 2) {
    *field = kSwitchNo;
  } else {
    return report_faulty(keyword);
  }
  return kSuccess;
}

[[nodiscard]] ResultCode normalise_output_folder(RunParameters* parameters,
                                                 const Setting& setting) {
  FolderParameter& folder = setting_folder(parameters, setting);
  folder.length = normalize_folder(&folder);
  if (folder.length == 0) return report_faulty(setting.keyword);
  if (setting.sets_log) {
    // At most 240 characters of folder and 7 of name: LogPath holds them.
    static const char kLogName[] = "Log.txt";
    join_folder_name(folder.value, folder.length, kLogName, parameters->LogPath);
  }
  return kSuccess;
}

// match_parameter with the setting's keyword and value lengths.
[[nodiscard]] ResultCode match_setting(const Setting& setting, const char* line,
                                       char* destination, bool already_given,
                                       bool* keyword_line) {
  return match_parameter(line, setting.keyword, destination, already_given,
                         setting.min_length, setting.max_length, keyword_line);
}

[[nodiscard]] ResultCode try_folder(RunParameters* parameters, const Setting& setting,
                                    const char* line, bool* keyword_line) {
  char* value = setting_folder(parameters, setting).value;
  const ResultCode matched =
      match_setting(setting, line, value, value[0] != '\0', keyword_line);
  if (matched != kSuccess || !*keyword_line || !setting.read_normalised) return matched;
  return normalise_output_folder(parameters, setting);
}

[[nodiscard]] ResultCode try_pattern(RunParameters* parameters, const Setting& setting,
                                     const char* line, bool* keyword_line) {
  // Once five patterns are held, the fifth slot takes the trial and is
  // occupied, so a sixth line counts as a repetition.
  const int slot = parameters->SourceFileCount < kMaxPatterns
                       ? parameters->SourceFileCount
                       : kMaxPatterns - 1;
  char* value = parameters->SourceFiles[slot];
  const ResultCode matched =
      match_setting(setting, line, value, value[0] != '\0', keyword_line);
  if (matched == kSuccess && *keyword_line) ++parameters->SourceFileCount;
  return matched;
}

[[nodiscard]] ResultCode try_template(RunParameters* parameters, const Setting& setting,
                                      const char* line, bool* keyword_line) {
  char* text = setting_template(parameters, setting).text;
  return match_setting(setting, line, text, text[0] != '\0', keyword_line);
}

[[nodiscard]] ResultCode try_switch(RunParameters* parameters, const Setting& setting,
                                    const char* line, bool* keyword_line) {
  Switch& field = setting_switch(parameters, setting);
  char value[4];  // a switch value has at most three characters
  const ResultCode matched =
      match_setting(setting, line, value, field != kSwitchNotGiven, keyword_line);
  if (matched != kSuccess || !*keyword_line) return matched;
  return set_switch(value, setting.keyword, &field);
}

// Tries one setting's keyword on a line, as its kind of setting takes it.
[[nodiscard]] ResultCode try_keyword(RunParameters* parameters, const Setting& setting,
                                     const char* line, bool* keyword_line) {
  switch (setting.field.kind) {
    case SettingKind::Folder:
      return try_folder(parameters, setting, line, keyword_line);
    case SettingKind::Pattern:
      return try_pattern(parameters, setting, line, keyword_line);
    case SettingKind::Template:
      return try_template(parameters, setting, line, keyword_line);
    case SettingKind::YesNo:
      return try_switch(parameters, setting, line, keyword_line);
  }
  *keyword_line = false;
  return kSuccess;
}

}  // namespace

ResultCode join_parameter_file_name(int argc, const char* const* argv, char* name) {
  ResultCode result = kSuccess;
  int length = 0;
  for (int i = 1; i < argc; ++i) {
    for (const char* next = argv[i]; *next != '\0'; ++next) {
      if (*next == '"') continue;
      const bool blank_first = i > 1 && next == argv[i];
      if (length + (blank_first ? 1 : 0) + 1 > kMaxParameterFileNameLength) {
        report_line(kMsgParameterFileNameTooLong);
        result = kNameTooLong;
        break;
      }
      if (blank_first) name[length++] = ' ';
      name[length++] = *next;
    }
  }
  name[length] = '\0';
  if (length == 0) std::strcpy(name, "Param.txt");
  return result;
}

int skip_blanks(const char* text) {
  int count = 0;
  while (is_line_blank(text[count])) ++count;
  return count;
}

int match_prefix_nocase(const char* a, const char* b) {
  int count = 0;
  for (; a[count] != '\0' && b[count] != '\0'; ++count) {
    if (!same_ignoring_case(a[count], b[count])) break;
  }
  return count;
}

const char* keyword_line_value(const char* line, const char* keyword) {
  const int keyword_length = static_cast<int>(std::strlen(keyword));
  if (match_prefix_nocase(line, keyword) != keyword_length) return nullptr;
  const char* next = line + keyword_length;
  next += skip_blanks(next);
  if (*next != '=') return nullptr;
  ++next;
  return next + skip_blanks(next);
}

ResultCode match_parameter(const char* line, const char* keyword, char* destination,
                           bool already_given, int min_length, int max_length,
                           bool* keyword_line) {
  const char* value = keyword_line_value(line, keyword);
  *keyword_line = value != nullptr;
  if (value == nullptr) return kSuccess;
  const std::size_t length = std::strlen(value);
  if (length < static_cast<std::size_t>(min_length) ||
      length > static_cast<std::size_t>(max_length)) {
    return report_faulty(keyword);
  }
  if (already_given) {
    report_line(kMsgTooManyParameters, keyword);
    return kParameterFaulty;
  }
  std::memcpy(destination, value, length + 1);
  return kSuccess;
}

int parameter_keyword_count() { return kSettingCount; }

const char* parameter_keyword(int index) { return trial_setting(index).keyword; }

const Setting& trial_setting(int index) {
  return kSettings[kKeywordTrialOrder[static_cast<std::size_t>(index)]];
}

ResultCode read_parameter_file(RunParameters* parameters,
                               const ParameterFileObserver* observer) {
  LineReader reader;
  const bool opened = open_for_reading(parameters->ParameterFileName, &reader.file);
  if (observer != nullptr) observer->file_opened(observer->context, opened);
  if (!opened) return kSuccess;
  ResultCode result = kSuccess;
  char piece[kLineBufferSize];
  ParameterPiece seen{0, false, piece, -1, kSuccess};
  bool line_ended = true;
  while (result == kSuccess) {
    const std::size_t count = next_piece(&reader, piece);
    if (count == 0) break;
    seen.continued = !line_ended;
    if (line_ended) ++seen.line_number;
    // Whether the piece ends its line; its text may end earlier, at a zero
    // byte, even at its first byte.
    line_ended = piece[count - 1] == '\n';
    remove_trailing_blanks(piece);
    const char* line = piece + skip_blanks(piece);
    seen.text = line;
    seen.keyword = -1;
    if (observer != nullptr) observer->piece_read(observer->context, seen);
    for (int i = 0; i < parameter_keyword_count(); ++i) {
      bool keyword_line = false;
      result = try_keyword(parameters, trial_setting(i), line, &keyword_line);
      if (!keyword_line) continue;
      seen.keyword = i;
      break;
    }
    seen.result = result;
    if (observer != nullptr) observer->piece_handled(observer->context, seen);
  }
  close_file(&reader.file);
  return result;
}

}  // namespace fvsort
