// The parameter file's warnings: files that are not read, and the reasons
// for the lines a run ignores although they look like settings.
#include "check/parameter_warnings.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "report/report.h"
#include "text/ascii_case.h"

namespace fvsort {
namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The distance between two words in single-byte edits, ASCII letter case
// ignored: how far a word of the file is from a keyword.
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = same_ignoring_case(a[i - 1], b[j - 1]) ? 0 : 1;
      row[j] = std::min(std::min(row[j] + 1, row[j - 1] + 1), diagonal + change);
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The keyword that word most likely means, or nullptr when none is near.
const char* nearest_keyword(const std::string& word) {
  const char* best = nullptr;
  std::size_t best_distance = 0;
  for (int i = 0; i < parameter_keyword_count(); ++i) {
    const char* keyword = parameter_keyword(i);
    const std::size_t distance = edit_distance(word, keyword);
    // Up to one edit in four letters of the keyword counts as a misspelling.
    if (distance * 4 > std::strlen(keyword)) continue;
    if (best == nullptr || distance < best_distance) {
      best = keyword;
      best_distance = distance;
    }
  }
  return best;
}

// The keyword whose line text is, or nullptr.
const char* keyword_of_line(const char* text) {
  for (int i = 0; i < parameter_keyword_count(); ++i) {
    if (keyword_line_value(text, parameter_keyword(i)) != nullptr) {
      return parameter_keyword(i);
    }
  }
  return nullptr;
}

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The reason of free text: no setting, so nobody is warned of it.
constexpr char kNoKeywordReason[] = "ignored: no keyword and \"=\"";

}  // namespace

std::string ignored_line_reason(const ParameterPiece& piece) {
  const char* text = piece.text;
  if (piece.line_number == 1 && !piece.continued &&
      std::strncmp(text, kByteOrderMark, 3) == 0) {
    const char* rest = text + 3;
    rest += skip_blanks(rest);
    const char* hidden = keyword_of_line(rest);
    return std::string(
               "ignored: the file begins with a UTF-8 byte-order mark (bytes EF BB "
               "BF), which ") +
           (hidden != nullptr
                ? "hides the keyword " + std::string(hidden) + " of this line"
                : "becomes part of this line") +
           "; save the file without it";
  }
  if (piece.line_number == 1 && !piece.continued &&
      (std::strncmp(text, "\xFF\xFE", 2) == 0 ||
       std::strncmp(text, "\xFE\xFF", 2) == 0)) {
    return "ignored: the file is saved as UTF-16, which the reader does not take; save "
           "it "
           "as plain text";
  }
  if (piece.continued) {
    return "ignored: the rest of a line longer than 1,999 bytes, which the reader takes "
           "as a line of its own";
  }
  const char* equals = std::strchr(text, '=');
  for (int i = 0; i < parameter_keyword_count(); ++i) {
    const char* keyword = parameter_keyword(i);
    const std::size_t length = std::strlen(keyword);
    if (static_cast<std::size_t>(match_prefix_nocase(text, keyword)) == length &&
        (text[length] == '\0' || equals == nullptr)) {
      return std::string("ignored: the keyword ") + keyword +
             " is not followed by \"=\" and a value";
    }
  }
  if (equals == nullptr) return kNoKeywordReason;
  std::string word(text, static_cast<std::size_t>(equals - text));
  while (!word.empty() && (word.back() == ' ' || word.back() == '\t')) word.pop_back();
  if (word.empty()) return "ignored: no keyword before \"=\"";
  const char* meant = nearest_keyword(word);
  std::string reason = "ignored: " + quoted(word) + " is no keyword";
  if (meant != nullptr) reason += std::string(" (a misspelt ") + meant + "?)";
  return reason;
}

namespace {

// Forwards to the caller's observer and keeps whether the file was opened.
struct OpenWatch {
  const ParameterFileObserver* outer;
  bool opened = false;
};

void forward_opened(void* context, bool opened) {
  OpenWatch* watch = static_cast<OpenWatch*>(context);
  watch->opened = opened;
  watch->outer->file_opened(watch->outer->context, opened);
}

void forward_read(void* context, const ParameterPiece& piece) {
  const ParameterFileObserver* outer = static_cast<OpenWatch*>(context)->outer;
  outer->piece_read(outer->context, piece);
}

void forward_handled(void* context, const ParameterPiece& piece) {
  const ParameterFileObserver* outer = static_cast<OpenWatch*>(context)->outer;
  outer->piece_handled(outer->context, piece);
}

}  // namespace

bool parameter_file_named(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* c = argv[i]; *c != '\0'; ++c) {
      if (*c != '"') return true;
    }
  }
  return false;
}

std::string ignored_setting_reason(const ParameterPiece& piece) {
  if (!piece.continued && (piece.text[0] == '\0' || piece.text[0] == '#')) return "";
  std::string reason = ignored_line_reason(piece);
  return reason == kNoKeywordReason ? std::string() : reason;
}

ResultCode read_given_parameter_file(RunParameters* parameters, bool named,
                                     const ParameterFileObserver& observer, bool* found) {
  OpenWatch watch = {&observer};
  const ParameterFileObserver forward = {&watch, forward_opened, forward_read,
                                         forward_handled};
  // A folder, a pipe or a device is no parameter file: /dev/zero would never
  // end, and a pipe without a writer would read as an empty file.
  ResultCode result = kSuccess;
  if (is_regular_file(parameters->ParameterFileName)) {
    result = read_parameter_file(parameters, &forward);
  } else {
    forward_opened(&watch, false);
  }
  *found = watch.opened;
  if (watch.opened || !named) return result;
  report_line(kMsgParameterFileUnopenable, parameters->ParameterFileName);
  return kParameterFaulty;
}

}  // namespace fvsort
