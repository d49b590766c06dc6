// Readable names of table cases, made of their behaviour texts.
#ifndef FVSORT_TESTS_SUPPORT_CASE_SUPPORT_H_
#define FVSORT_TESTS_SUPPORT_CASE_SUPPORT_H_

#include <string>

namespace fvsort::test {

/// A test name made of a case's behaviour text: letters and digits kept,
/// every run of other bytes one '_'.
std::string case_name(const char* behaviour);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_CASE_SUPPORT_H_
