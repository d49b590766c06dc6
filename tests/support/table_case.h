// Parameterised table cases that carry their behaviour as text in a member
// named behaviour: each case's test name is made of it.
#ifndef FVSORT_TESTS_SUPPORT_TABLE_CASE_H_
#define FVSORT_TESTS_SUPPORT_TABLE_CASE_H_

#include <gtest/gtest.h>

#include <string>

#include "support/case_support.h"

namespace fvsort::test {

/// Name generator for INSTANTIATE_TEST_SUITE_P: names each case after its
/// behaviour text, so that test names are readable and the same in every build.
struct BehaviourName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.behaviour);
  }
};

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_TABLE_CASE_H_
