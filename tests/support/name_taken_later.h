// A name that the free-name search sees taken only after it has once seen it
// free, made with the fault-injecting platform layer.
#ifndef FVSORT_TESTS_SUPPORT_NAME_TAKEN_LATER_H_
#define FVSORT_TESTS_SUPPORT_NAME_TAKEN_LATER_H_

#include <string>

namespace fvsort::test {

/// Makes the free-name search see every path ending in suffix free at its
/// first query and taken from the second on, as when another program creates
/// the file right after fvsort found the name free.
void take_name_after_first_query(const std::string& suffix);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_NAME_TAKEN_LATER_H_
