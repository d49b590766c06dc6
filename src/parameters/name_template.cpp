// The file-name templates: the syntax check and the in-place split into
// element paths.
#include "parameters/name_template.h"

#include "parameters/folder_path.h"

namespace fvsort {
namespace {

// A path of exactly 100 bytes, separators included, still passes the split; 101 bytes fail.
constexpr int kMaxComponentLength = 100;

bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// The zero byte is excluded so that loops over name bytes stop at the terminator.
bool is_element_name_byte(char c) {
  return c != '\0' && c != '+' && !is_path_separator(c) && !is_space_or_tab(c);
}

}  // namespace

ResultCode check_name_template(NameTemplate* name_template) {
  name_template->component_count = 0;
  const char* next = name_template->text;
  if (*next == '\0') return kSuccess;
  for (;;) {
    // One element path: names joined by single separators.
    if (!is_element_name_byte(*next)) return kParameterFaulty;
    // Each round takes one name and the separator behind it. A separator must lead to another
    // name, so "a/" and "a//b" both fail.
    for (;;) {
      while (is_element_name_byte(*next)) ++next;
      if (!is_path_separator(*next)) break;
      ++next;
      if (!is_element_name_byte(*next)) return kParameterFaulty;
    }
    if (*next == '\0') return kSuccess;
    while (is_space_or_tab(*next)) ++next;
    // Blanks alone join nothing: "A B" fails here, and so does "A " with its trailing blank.
    if (*next != '+') return kParameterFaulty;
    ++next;
    while (is_space_or_tab(*next)) ++next;
    if (*next == '\0') return kParameterFaulty;
  }
}

ResultCode split_name_template(NameTemplate* name_template) {
  char* text = name_template->text;
  name_template->component_count = 0;
  int offset = 0;
  for (;;) {
    while (text[offset] == '+' || is_space_or_tab(text[offset])) ++offset;
    if (text[offset] == '\0') break;
    const int start = offset;
    // Separators do not stop this scan, so "a/b" stays one component.
    while (text[offset] != '\0' && text[offset] != '+' &&
           !is_space_or_tab(text[offset])) {
      ++offset;
    }
    if (offset - start > kMaxComponentLength) return kParameterFaulty;
    if (name_template->component_count == kMaxComponents) return kParameterFaulty;
    name_template->component_starts[name_template->component_count++] = start;
    const bool text_ends = text[offset] == '\0';
    // The end must be noted before this cut, because afterwards a replaced '+' or blank looks like
    // the terminator and the later paths would be lost.
    text[offset] = '\0';
    if (text_ends) break;
    ++offset;
  }
  // Empty text passes the syntax check but fails here.
  return name_template->component_count >= 1 ? kSuccess : kParameterFaulty;
}

}  // namespace fvsort
