// The path of a message file: folder, composed name, numbering. The path is
// built in place in the kind's folder buffer, behind the folder value.
#include "names/output_naming.h"

#include <algorithm>
#include <cstring>

#include "names/name_memory.h"
#include "names/unique_names.h"
#include "report/report.h"
#include "text/byte_table.h"
#include "xmlscan/element_value_reader.h"

namespace fvsort {
namespace {

const NameTemplate& name_template(const RunParameters& parameters, MessageKind kind) {
  return kind == MessageKind::Finvoice ? parameters.FinvoiceFileName
                                       : parameters.FinvoiceReceiverInfoFileName;
}

// The longest numbering: "_", six digits and ".xml".
constexpr int kLongestNumbering = 11;

// The numbering of a composed name too long for every number: each
// candidate keeps as much of the composed name as leaves room for its own
// ending. Candidates go by the width of their number (the name alone, then
// one digit, two, ...), since all of one width keep the same part; a search
// that runs past its width has found nothing of it.
[[nodiscard]] ResultCode number_long_name(char* path, int folder_length,
                                          int composed_length) {
  char composed[kTextCapacity];
  std::memcpy(composed, path + folder_length, static_cast<std::size_t>(composed_length));
  std::int32_t first = 0;  // the first candidate of the width
  for (int width = 0; width <= 6; ++width) {
    const std::int32_t end = first == 0 ? 1 : first * 10;  // past the width
    const int kept = kept_composed_length(composed_length, first);
    std::memcpy(path + folder_length, composed, static_cast<std::size_t>(kept));
    path[folder_length + kept] = '\0';
    std::int32_t number = 0;
    if (unique_xml_name_from(path, first, &number) == kSuccess && number < end) {
      return kSuccess;
    }
    first = end;
  }
  std::memcpy(path + folder_length, composed, static_cast<std::size_t>(composed_length));
  return kNoFreeName;
}

constexpr bool is_file_name_byte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '-';
}

// What each byte value becomes in a file name: itself, or '_'.
constexpr ByteTable kNameBytes = byte_table([](unsigned char c) {
  return is_file_name_byte(c) ? c : static_cast<unsigned char>('_');
});

}  // namespace

FolderParameter* output_folder(RunParameters* parameters, MessageKind kind) {
  switch (kind) {
    case MessageKind::Finvoice:
      return &parameters->FinvoiceFolder;
    case MessageKind::Finvoiceack:
      return &parameters->FinvoiceackFolder;
    case MessageKind::FinvoiceReceiverInfo:
      break;
  }
  return &parameters->FinvoiceReceiverInfoFolder;
}

void sanitize_name(char* text) {
  // In place, to the terminator: map_bytes would need the length first.
  for (; *text != '\0'; ++text) {
    *text = static_cast<char>(kNameBytes.to[static_cast<unsigned char>(*text)]);
  }
}

ResultCode compose_output_name(RunParameters* parameters, MessageKind kind,
                               SourceStream* stream, std::int32_t content_first,
                               std::int32_t content_last, int* composed_length) {
  FolderParameter* folder = output_folder(parameters, kind);
  char* path = folder->value;
  int position = folder->length;
  if (kind == MessageKind::Finvoiceack) {
    static const char kFeedbackName[] = "Finvoiceack";
    std::memcpy(path + position, kFeedbackName, sizeof kFeedbackName - 1);
    position += static_cast<int>(sizeof kFeedbackName - 1);
  } else {
    const NameTemplate& pattern = name_template(*parameters, kind);
    for (int i = 0; i < pattern.component_count; ++i) {
      // The separator is written for empty values too, so that the place of
      // each value in the name stays the same.
      if (i > 0) path[position++] = '_';
      std::int32_t length = 0;
      const ResultCode read = read_element_text(
          pattern.text + pattern.component_starts[i], stream, content_first, content_last,
          path + position, kMaxFiledPathLength - position, &length);
      // The failure is reported already; the message keeps what was composed.
      if (read != kSuccess) break;
      position += length;
      if (position >= kMaxFiledPathLength) break;
    }
  }
  path[position] = '\0';
  sanitize_name(path + folder->length);
  if (composed_length != nullptr) *composed_length = position - folder->length;
  return number_composed_name(path, folder->length, position - folder->length);
}

int kept_composed_length(int composed_length, std::int32_t number) {
  int ending = 4;  // ".xml"
  if (number > 0) {
    for (ending = 5; number > 0; number /= 10) ++ending;  // "_", the digits
  }
  return std::min(composed_length, kMaxFileNameLength - ending);
}

ResultCode number_composed_name(char* path, int folder_length, int composed_length) {
  path[folder_length + composed_length] = '\0';
  const ResultCode result =
      composed_length + kLongestNumbering <= kMaxFileNameLength
          ? unique_composed_name(path, folder_length, composed_length)
          : number_long_name(path, folder_length, composed_length);
  if (result != kSuccess) {
    path[folder_length + composed_length] = '\0';
    report_no_free_name(path);
  }
  return result;
}

}  // namespace fvsort
