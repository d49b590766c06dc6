// Readable names of table cases.
#include "support/case_support.h"

#include <cctype>

namespace fvsort::test {

// Makes a test name from a behaviour text, turning each run of characters other than letters and
// digits into one underscore: "a > b" becomes "a_b".
std::string case_name(const char* behaviour) {
  std::string name;
  for (const char* next = behaviour; *next != '\0'; ++next) {
    if (std::isalnum(static_cast<unsigned char>(*next))) {
      name += *next;
    } else if (name.empty() || name.back() != '_') {
      name += '_';
    }
  }
  return name;
}

}  // namespace fvsort::test
