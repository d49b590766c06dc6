// Small helpers for table tests: readable case names, and a name that the
// free-name search sees taken only after it has once seen it free.
#ifndef FVSORT_TESTS_SUPPORT_CASE_SUPPORT_H_
#define FVSORT_TESTS_SUPPORT_CASE_SUPPORT_H_

#include <string>

namespace fvsort::test {

/// A test name made of a case's behaviour text: letters and digits kept,
/// every run of other bytes one '_'.
std::string case_name(const char* behaviour);

/// Makes the free-name search see every path ending in suffix free at its
/// first query and taken from the second on, as when another program creates
/// the file right after fvsort found the name free.
void take_name_after_first_query(const std::string& suffix);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_CASE_SUPPORT_H_
