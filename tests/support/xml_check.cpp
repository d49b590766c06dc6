// The well-formedness check: one pass over the document with a stack of the
// open element names.
#include "support/xml_check.h"

#include <cctype>
#include <cstring>
#include <set>
#include <vector>

namespace fvsort::test {
namespace {

// Checks a document by recursive calls that share one position and stop at the first problem.
// Checker::run handles what stands around the root and hands the root to element(), which walks
// all its content in a loop, so deep nesting does not use up the call stack. Text is compared as
// bytes and entities are not looked up.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x80 on count as name characters, so names with UTF-8 letters pass without being
// decoded.
bool is_name_start(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u == ':' ||
         u >= 0x80;
}

bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The parsing methods start at at_ and on success leave it just past what they read. On failure
// at_ stays where the problem was noticed, and that is the offset reported. skip_past() and
// doctype() return false without setting problem_, so their callers have to supply the text.
class Checker {
 public:
  explicit Checker(const std::string& document) : d_(document) {}

  std::string run() {
    if (starts("<?xml") && d_.size() > 5 && (is_space(d_[5]) || d_[5] == '?')) {
      if (!pi()) return problem_;
    }
    bool root_seen = false;
    while (at_ < d_.size()) {
      if (is_space(d_[at_])) {
        ++at_;
      } else if (starts("<!--")) {
        if (!comment()) return problem_;
      } else if (starts("<?")) {
        if (!pi()) return problem_;
      } else if (starts("<!DOCTYPE")) {
        if (root_seen || !doctype()) return fail("misplaced or broken DOCTYPE");
      } else if (starts("<") && !root_seen) {
        if (!element()) return problem_;
        root_seen = true;
      } else {
        return fail(root_seen ? "content after the root element"
                              : "text before the root");
      }
    }
    return root_seen ? std::string() : fail("no root element");
  }

 private:
  bool starts(const char* text) const {
    // at_ may equal the size of the document, where nothing matches, but must not go beyond it:
    // compare() would throw.
    return d_.compare(at_, std::strlen(text), text) == 0;
  }

  std::string fail(const std::string& what) {
    problem_ = what + " at offset " + std::to_string(at_);
    return problem_;
  }
  bool failed(const std::string& what) {
    fail(what);
    return false;
  }

  // Moves past the first occurrence of end; false when there is none.
  bool skip_past(const char* end) {
    const std::size_t found = d_.find(end, at_);
    if (found == std::string::npos) return false;
    at_ = found + std::strlen(end);
    return true;
  }

  bool name(std::string* out) {
    if (at_ >= d_.size() || !is_name_start(d_[at_])) return failed("name expected");
    const std::size_t first = at_;
    while (at_ < d_.size() && is_name_char(d_[at_])) ++at_;
    *out = d_.substr(first, at_ - first);
    return true;
  }

  void spaces() {
    while (at_ < d_.size() && is_space(d_[at_])) ++at_;
  }

  bool comment() {
    at_ += 4;
    // The first "--" has to be the closing one, so "<!--a--b-->" fails. The search starts behind
    // the opening, whose own dashes therefore cannot close the comment.
    const std::size_t end = d_.find("--", at_);
    if (end == std::string::npos || d_.compare(end, 3, "-->") != 0) {
      return failed("comment not closed by its first \"--\"");
    }
    at_ = end + 3;
    return true;
  }

  bool pi() {
    // Taken before at_ moves, because a declaration is allowed at offset 0 only.
    const bool at_start = at_ == 0;
    at_ += 2;
    std::string target;
    if (!name(&target)) return false;
    std::string lower = target;
    for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "xml" && !at_start) return failed("a declaration not at the start");
    if (!skip_past("?>")) return failed("processing instruction not closed");
    return true;
  }

  bool doctype() {
    // A '>' inside the brackets does not end the declaration: in "<!DOCTYPE a [<!ELEMENT a ANY>]>"
    // the first '>' is met with brackets at 1 and passed over, the last one at 0.
    int brackets = 0;
    for (; at_ < d_.size(); ++at_) {
      if (d_[at_] == '[') ++brackets;
      if (d_[at_] == ']') --brackets;
      if (d_[at_] == '>' && brackets == 0) {
        ++at_;
        return true;
      }
    }
    return false;
  }

  bool reference() {
    ++at_;
    if (at_ < d_.size() && d_[at_] == '#') {
      ++at_;
      const bool hex = at_ < d_.size() && d_[at_] == 'x';
      if (hex) ++at_;
      const std::size_t first = at_;
      // Hexadecimal digits count only after 'x': "&#x1F;" is read whole, while "&#1F;" stops at
      // the F and fails for want of ';'.
      while (at_ < d_.size() &&
             (std::isxdigit(static_cast<unsigned char>(d_[at_])) != 0) &&
             (hex || std::isdigit(static_cast<unsigned char>(d_[at_])) != 0)) {
        ++at_;
      }
      if (at_ == first) return failed("empty character reference");
    } else {
      std::string entity;
      if (!name(&entity)) return false;
    }
    if (at_ >= d_.size() || d_[at_] != ';') return failed("reference without ';'");
    ++at_;
    return true;
  }

  // A start tag with its attributes; *empty when it ends with "/>".
  bool start_tag(std::string* element, bool* empty) {
    ++at_;
    if (!name(element)) return false;
    std::set<std::string> attributes;
    for (;;) {
      const std::size_t before = at_;
      spaces();
      if (starts("/>")) {
        at_ += 2;
        *empty = true;
        return true;
      }
      if (starts(">")) {
        ++at_;
        *empty = false;
        return true;
      }
      // The tag's end was tested first and needs no space before it. Anything else does, so in
      // b="1"c="2" the c is refused because spaces() did not move.
      if (at_ == before) return failed("space expected before an attribute");
      std::string attribute;
      if (!name(&attribute)) return false;
      if (!attributes.insert(attribute).second) return failed("attribute given twice");
      spaces();
      if (!starts("=")) return failed("'=' expected");
      ++at_;
      spaces();
      if (at_ >= d_.size() || (d_[at_] != '"' && d_[at_] != '\'')) {
        return failed("attribute value not quoted");
      }
      const char quote = d_[at_++];
      // Only the quote that opened the value closes it; the other kind is plain text. reference()
      // moves at_ by itself.
      while (at_ < d_.size() && d_[at_] != quote) {
        if (d_[at_] == '<') return failed("'<' in an attribute value");
        if (d_[at_] == '&') {
          if (!reference()) return false;
        } else {
          ++at_;
        }
      }
      if (at_ >= d_.size()) return failed("attribute value not closed");
      ++at_;
    }
  }

  // One element with everything in it, from its '<' on.
  bool element() {
    std::vector<std::string> open;
    // The stack is empty on entry, so the test has to come after the first round. For
    // "<a><b/></a>" it holds a, stays so after b, which is empty and not pushed, and is emptied by
    // the end tag at offset 11.
    do {
      if (at_ >= d_.size())
        return failed("end of document inside element " + open.back());
      // The longer openings have to be tested before the plain "<", or start_tag() would refuse
      // them for lacking a name.
      if (starts("<!--")) {
        if (!comment()) return false;
      } else if (starts("<![CDATA[")) {
        // Nothing inside a CDATA section is examined, so '<' and '&' may stand there freely.
        if (!skip_past("]]>")) return failed("CDATA section not closed");
      } else if (starts("<?")) {
        if (!pi()) return false;
      } else if (starts("</")) {
        at_ += 2;
        std::string closed;
        if (!name(&closed)) return false;
        // The closed name has to be the innermost open one: "<a></b>" is refused at offset 6, just
        // past the name b.
        if (open.empty() || closed != open.back())
          return failed("end tag " + closed + " does not match");
        open.pop_back();
        spaces();
        if (!starts(">")) return failed("'>' expected");
        ++at_;
      } else if (starts("<")) {
        std::string opened;
        bool empty = false;
        if (!start_tag(&opened, &empty)) return false;
        if (!empty) open.push_back(opened);
      } else if (d_[at_] == '&') {
        if (!reference()) return false;
      } else if (starts("]]>")) {
        return failed("\"]]>\" in text");
      } else {
        ++at_;
      }
    } while (!open.empty());
    return true;
  }

  // Only a reference: the document has to outlive the Checker, as it does within the single
  // expression of xml_problem().
  const std::string& d_;
  std::size_t at_ = 0;
  std::string problem_;
};

}  // namespace

std::string xml_problem(const std::string& document) { return Checker(document).run(); }

}  // namespace fvsort::test
