// A fixture for table tests of the platform layers whose cases carry the
// failures that the fault layer plans for them.
#ifndef FVSORT_TESTS_PLATFORM_FAULT_TABLE_H_
#define FVSORT_TESTS_PLATFORM_FAULT_TABLE_H_

#include <gtest/gtest.h>

#include "platform/platform_faulty.h"

namespace fvsort::test {

/// Plans the faults of the case (a member `faults`, a list of Fault) before
/// each test and removes every fault after it.
template <typename Case>
class FaultTable : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    reset_faults();
    for (const Fault& fault : this->GetParam().faults) add_fault(fault);
  }
  void TearDown() override { reset_faults(); }
};

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_PLATFORM_FAULT_TABLE_H_
