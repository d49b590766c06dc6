// Tests of what both platform layers share: the names of the named
// temporaries and the limit of their paths.
#include "platform/platform_common.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "support/table_case.h"

namespace fvsort {
namespace {

struct TemporaryNameCase {
  const char* behaviour;
  const char* name;
  bool temporary;
  std::uint64_t process;
};

void PrintTo(const TemporaryNameCase& c, std::ostream* out) { *out << c.behaviour; }

class TemporaryName : public ::testing::TestWithParam<TemporaryNameCase> {};

// Only a name that this system could have made counts: a stale one is
// deleted, so anything else a user put there must stay.
TEST_P(TemporaryName, IsExactlyPrefixDigitsDashDigitsSuffix) {
  std::uint64_t process = 0;
  EXPECT_EQ(parse_temporary_name(GetParam().name, &process), GetParam().temporary);
  if (GetParam().temporary) {
    EXPECT_EQ(process, GetParam().process);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Platform, TemporaryName,
    ::testing::Values(
        TemporaryNameCase{"a temporary", "~fvsort-4711-3.tmp", true, 4711},
        TemporaryNameCase{"a process id too large is saturated",
                          "~fvsort-99999999999999999999999-1.tmp", true, UINT64_MAX},
        TemporaryNameCase{"more after the suffix", "~fvsort-4711-3.tmp.keep", false, 0},
        TemporaryNameCase{"a sign before the id", "~fvsort--4711-3.tmp", false, 0},
        TemporaryNameCase{"a blank before the id", "~fvsort- 4711-3.tmp", false, 0},
        TemporaryNameCase{"no number", "~fvsort-4711-.tmp", false, 0},
        TemporaryNameCase{"a letter in the number", "~fvsort-4711-3x.tmp", false, 0},
        TemporaryNameCase{"capitals", "~FVSORT-4711-3.TMP", false, 0},
        TemporaryNameCase{"another prefix", "fvsort-4711-3.tmp", false, 0}),
    test::BehaviourName());

TEST(NamedTemporary, WhosePathWouldNotFitIsNotCreated) {
  const std::string folder(kPendingPathCapacity - 12, 'f');
  PendingFile pending;
  EXPECT_FALSE(create_named_temporary((folder + "/").c_str(), &pending));
  EXPECT_STREQ(last_error_text(), std::strerror(ENAMETOOLONG));
  EXPECT_STREQ(pending.temporary, "");
}

}  // namespace
}  // namespace fvsort
