// Tests of the file-name templates: the syntax check and the split into
// element paths.
#include "parameters/name_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parameters/parameter_defaults.h"

namespace fvsort {
namespace {

struct Outcome {
  // Result of the check: 0 when the syntax is right, 3 when it is not.
  int check;
  int split;  // only when the check passed
  // Also holds the paths that were split off before a failing one.
  std::vector<std::string> paths;
};

Outcome check_and_split(const std::string& text) {
  NameTemplate name_template;
  // No terminating zero is copied, so this relies on the template's text being zeroed at the
  // start.
  text.copy(name_template.text, text.size());
  name_template.component_count = 7;  // the check starts from zero
  Outcome outcome{check_name_template(&name_template), kSuccess, {}};
  EXPECT_EQ(name_template.component_count, 0) << text;
  // The check may only read the text; it is the split that cuts it.
  EXPECT_EQ(std::string(name_template.text), text) << "the check changed " << text;
  // A template that fails the check is not split, so its split result stays 0 and it has no paths,
  // as in the {3, 0, {}} rows.
  if (outcome.check != kSuccess) return outcome;
  outcome.split = split_name_template(&name_template);
  for (int i = 0; i < name_template.component_count; ++i) {
    // Each path is read from its start up to the zero byte that the split put behind it.
    outcome.paths.emplace_back(name_template.text + name_template.component_starts[i]);
  }
  return outcome;
}

// Puts a plus between the copies but none at the ends: three times "x/y" gives "x/y+x/y+x/y".
std::string joined(int count, const std::string& path) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i == 0 ? "" : "+") + path;
  return text;
}

// The check judges syntax only; the limits belong to the split, which takes paths of up to 100
// bytes and up to eleven of them. Beyond a limit it returns 3 but keeps the paths found so far, so
// twelve paths leave eleven. Empty text passes the check and fails only in the split.
TEST(NameTemplateTest, ChecksTheTemplateAndSplitsItIntoPaths) {
  const std::string p100(100, 'p'), p101(101, 'p');
  const struct {
    std::string name;
    std::string text;
    Outcome outcome;
  } cases[] = {
      {"two paths without blanks", "A/B+C/D", {0, 0, {"A/B", "C/D"}}},
      {"tab and space around plus", "A/B\t+ C", {0, 0, {"A/B", "C"}}},
      {"backslash path is one path", "A\\B", {0, 0, {"A\\B"}}},
      {"mixed separators", "A/B\\C", {0, 0, {"A/B\\C"}}},
      {"single name", "A", {0, 0, {"A"}}},
      {"other bytes are name bytes", "a.b:c<d\xE4-_1", {0, 0, {"a.b:c<d\xE4-_1"}}},
      {"empty passes the check, fails the split", "", {0, 3, {}}},
      {"begins with a blank", " A", {3, 0, {}}},
      {"begins with plus", "+A", {3, 0, {}}},
      {"begins with slash", "/A", {3, 0, {}}},
      {"begins with backslash", "\\A", {3, 0, {}}},
      {"ends with plus", "A+", {3, 0, {}}},
      {"ends with plus and blank", "A + ", {3, 0, {}}},
      {"ends with slash", "A/", {3, 0, {}}},
      {"ends with backslash", "A\\", {3, 0, {}}},
      {"ends with a blank", "A ", {3, 0, {}}},
      {"two paths without plus", "A B", {3, 0, {}}},
      {"slash and blank", "A/ B", {3, 0, {}}},
      {"two slashes", "A//B", {3, 0, {}}},
      {"blank before slash", "A /B", {3, 0, {}}},
      {"two plus signs", "A++B", {3, 0, {}}},
      {"plus, blank, plus", "A + + B", {3, 0, {}}},
      {"slash after plus", "A+/B", {3, 0, {}}},
      {"path of 100 bytes", p100, {0, 0, {p100}}},
      {"path of 101 bytes", "A+" + p101, {0, 3, {"A"}}},
      {"eleven paths", joined(11, "x/y"), {0, 0, std::vector<std::string>(11, "x/y")}},
      {"twelve paths", joined(12, "x/y"), {0, 3, std::vector<std::string>(11, "x/y")}},
  };
  for (const auto& c : cases) {
    const Outcome got = check_and_split(c.text);
    EXPECT_EQ(got.check, c.outcome.check) << c.name;
    EXPECT_EQ(got.split, c.outcome.split) << c.name;
    EXPECT_EQ(got.paths, c.outcome.paths) << c.name;
  }
}

// Each start is the previous start plus that path's length plus three bytes for the blank, the
// plus and the blank: 0 + 41 + 3 = 44, and in the longer default 42 + 47 + 3 = 92.
TEST(NameTemplateTest, DefaultsSplitAtTheirOffsets) {
  const struct {
    const char* text;
    std::vector<int> starts;
    std::vector<int> lengths;
  } cases[] = {
      {kDefaultFinvoiceFileName, {0, 44}, {41, 26}},
      {kDefaultFinvoiceReceiverInfoFileName, {0, 42, 92}, {39, 47, 60}},
  };
  for (const auto& c : cases) {
    NameTemplate name_template;
    std::string(c.text).copy(name_template.text, std::string(c.text).size());
    ASSERT_EQ(check_name_template(&name_template), kSuccess);
    ASSERT_EQ(split_name_template(&name_template), kSuccess);
    // Must hold before the loop, which reads one start for each expected path.
    ASSERT_EQ(name_template.component_count, static_cast<int>(c.starts.size()));
    for (std::size_t i = 0; i < c.starts.size(); ++i) {
      EXPECT_EQ(name_template.component_starts[i], c.starts[i]);
      // The size runs to the zero byte, so it proves that the path was cut at the right place.
      EXPECT_EQ(std::string(name_template.text + c.starts[i]).size(),
                static_cast<std::size_t>(c.lengths[i]));
    }
  }
  NameTemplate invoice;
  // The whole default has 70 bytes: the second path starts at 44 and is 26 long.
  std::string(kDefaultFinvoiceFileName).copy(invoice.text, 70);
  ASSERT_EQ(split_name_template(&invoice), kSuccess);
  // Only the byte after each path is cut; the '+' and the blank after it stay.
  EXPECT_EQ(std::string(invoice.text, 44),
            std::string("SellerPartyDetails/SellerOrganisationName") +
                std::string(1, '\0') + "+ ");
}

}  // namespace
}  // namespace fvsort
