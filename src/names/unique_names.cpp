// Free file names by numbering: every candidate is one status query, and a
// name is free when nothing at all (not even a dangling link) stands there.
#include "names/unique_names.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_set>

#include "names/reserved_names.h"
#include "parameters/folder_path.h"
#include "parameters/run_parameters.h"
#include "platform/platform.h"

namespace fvsort {
namespace {

// The names a dry run has handed out and the files it has had leave their
// folders; always empty in a run.
std::unordered_set<std::string> g_planned;
std::unordered_set<std::string> g_removed;

// A name is taken when something stands there, a file waiting for its
// publication holds it, or a dry run has handed it out.
bool taken(const char* path) {
  return name_reserved(path) || name_taken(path) ||
         (!g_planned.empty() && g_planned.count(path) != 0);
}

// Writes number (1..999999) in decimal without leading zeros at out and
// returns the place after its last digit.
char* write_number(char* out, std::int32_t number) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// The place in path[0..length) where the number goes: the last '.' of the
// final path component, or the end when that component has none.
std::size_t insertion_point(const char* path, std::size_t length) {
  for (std::size_t i = length; i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return i - 1;
    if (is_path_separator(c) || c == ':') break;
  }
  return length;
}

}  // namespace

void plan_name(const char* path) { g_planned.insert(path); }

void plan_removal(const char* path) { g_removed.insert(path); }

bool removed_in_plan(const char* path) { return g_removed.count(path) != 0; }

void forget_planned_names() {
  g_planned.clear();
  g_removed.clear();
}

ResultCode unique_archive_name(char* path) {
  const std::size_t length = std::strlen(path);
  const bool underscore = length != 0 && !is_path_separator(path[length - 1]);
  if (underscore && !taken(path)) return kSuccess;

  // Candidates are built here so that path stays as it was when none is free.
  // It holds every path a 270-byte buffer can hold, plus "_" and six digits.
  char work[kTextCapacity + 7];
  if (length + 8 > sizeof work) return kNoFreeName;
  const std::size_t insertion = underscore ? insertion_point(path, length) : length;
  const char* tail = path + insertion;
  const std::size_t tail_length = length - insertion;
  std::memcpy(work, path, insertion);
  char* number_place = work + insertion;
  if (underscore) *number_place++ = '_';

  for (std::int32_t number = 1; number <= kMaxNameNumber; ++number) {
    char* end = write_number(number_place, number);
    std::memcpy(end, tail, tail_length);
    end[tail_length] = '\0';
    if (!taken(work)) {
      std::memcpy(path, work, static_cast<std::size_t>(end - work) + tail_length + 1);
      return kSuccess;
    }
  }
  return kNoFreeName;
}

ResultCode unique_xml_name(char* name) {
  std::int32_t number;
  return unique_xml_name_from(name, 0, &number);
}

bool numbered_xml_name(char* name, std::int32_t number) {
  static const char kExtension[] = ".xml";
  const std::size_t length = std::strlen(name);
  const bool underscore = length != 0 && !is_path_separator(name[length - 1]);
  if (number < 0 || number > kMaxNameNumber || (number == 0 && !underscore)) {
    return false;
  }
  char* end = name + length;
  if (number > 0) {
    if (underscore) *end++ = '_';
    end = write_number(end, number);
  }
  std::memcpy(end, kExtension, sizeof kExtension);
  return true;
}

ResultCode unique_xml_name_from(char* name, std::int32_t first, std::int32_t* number) {
  const std::size_t length = std::strlen(name);
  for (std::int32_t n = first < 0 ? 0 : first; n <= kMaxNameNumber; ++n) {
    name[length] = '\0';
    if (!numbered_xml_name(name, n)) continue;
    if (!taken(name)) {
      *number = n;
      return kSuccess;
    }
  }
  return kNoFreeName;
}

}  // namespace fvsort
