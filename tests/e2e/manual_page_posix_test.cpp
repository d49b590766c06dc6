// End-to-end tests of the manual page fvsort(1) of this build: it renders
// without a warning, holds its sections, and gives every keyword the default
// that the program applies.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "parameters/parameter_defaults.h"
#include "parameters/run_parameters.h"

namespace fvsort::test {
namespace {

// Only standard output comes back, so a command whose warnings matter must redirect its standard
// error itself.
RunOutput shell(const std::string& command) {
  return run_binary("/bin/sh", "/", {"-c", command});
}

// The path is already quoted for the shell. The commands below hand man this file directly, so the
// page need not be installed.
const std::string kPage = std::string("'") + FVSORT_MAN_PAGE + "'";

// The page as man shows it, one paragraph to a line (nothing is broken or
// hyphenated), in plain ASCII. Headings and the header and footer lines
// stand at the margin, everything else is indented.
std::vector<std::string> rendered_lines() {
  const RunOutput shown = shell("LC_ALL=C MANWIDTH=1000 man -l " + kPage);
  // Recorded without stopping, as this function returns a value; the lines may then be empty,
  // which callers have to allow for.
  EXPECT_EQ(shown.exit_status, 0);
  std::vector<std::string> lines;
  std::istringstream stream(shown.output);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines of a section, without their indentation, up to the next line at
// the margin.
std::vector<std::string> section(const std::vector<std::string>& lines,
                                 const std::string& heading) {
  std::vector<std::string> body;
  bool inside = false;
  for (const std::string& line : lines) {
    // An empty line does not count as being at the margin, so blank lines between paragraphs do
    // not end a section.
    const bool at_margin = !line.empty() && line[0] != ' ';
    if (at_margin) {
      if (inside) break;
      // The whole line must equal the heading, so the page's header line, which holds more text,
      // opens no section. For "FILES", collecting starts after that line and the next heading,
      // "EXAMPLES", breaks the loop.
      inside = line == heading;
    } else if (inside) {
      const std::size_t first = line.find_first_not_of(' ');
      // A blank line is kept as "", since substr with npos as its start would throw.
      body.push_back(first == std::string::npos ? "" : line.substr(first));
    }
  }
  // An unknown heading gives an empty body, the same as a section without text.
  return body;
}

TEST(ManualPageTest, RendersWithoutWarnings) {
  if (shell("command -v man >/dev/null").exit_status != 0)
    GTEST_SKIP() << "man is not installed";
  // The order of the redirections matters: standard error first takes over the captured output,
  // and only then is the page itself thrown away. The other way round, both would be lost and the
  // test would see no warnings.
  const RunOutput warnings =
      shell("LC_ALL=C MANWIDTH=80 man --warnings -l " + kPage + " 2>&1 >/dev/null");
  EXPECT_EQ(warnings.exit_status, 0);
  EXPECT_EQ(warnings.output, "");
  // mandoc is a second opinion where it exists; without it the result of man alone decides.
  if (shell("command -v mandoc >/dev/null").exit_status == 0) {
    const RunOutput lint = shell("mandoc -T lint -W warning " + kPage + " 2>&1");
    EXPECT_EQ(lint.exit_status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
  }
}

TEST(ManualPageTest, HoldsEverySectionAndTheVersion) {
  if (shell("command -v man >/dev/null").exit_status != 0)
    GTEST_SKIP() << "man is not installed";
  const std::vector<std::string> lines = rendered_lines();
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
  // rendered. The last line is the page's footer, which carries the version.
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(std::string("fvsort ") + FVSORT_VERSION), std::string::npos)
      << lines.back();

  const struct {
    std::string heading;
    // An empty list only asks that the section has text. The space after each exit status matters:
    // "1 " cannot be met by the line for status 10.
    std::vector<std::string> parts;  // each begins a line of the section
  } sections[] = {
      {"NAME", {"fvsort - "}},
      {"SYNOPSIS",
       {"fvsort [--report file] [--] [parameter file name]",
        "fvsort --check [--report file] [--] [parameter file name]", "fvsort --help | -h",
        "fvsort --version | -V"}},
      {"DESCRIPTION", {}},
      {"OPTIONS", {"--check", "--report file", "--help, -h", "--version, -V"}},
      {"PARAMETER FILE", {}},
      {"EXIT STATUS",
       {"0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "6 ", "7 ", "8 ", "9 ", "10 "}},
      {"RUN REPORT", {"program, version", "sources", "totals"}},
      {"DIAGNOSTICS", {"Handling path", "Parameter file cannot be opened: name"}},
      {"FILES", {"Param.txt", "FinvoiceFolder/Log.txt"}},
      {"EXAMPLES",
       {"*/10 * * * * fvsort cd ", "systemctl enable --now fvsort.timer",
        "ShowInfo = NO"}},
      {"NOTES", {}},
      {"SEE ALSO", {"crontab(5)"}},
  };
  for (const auto& s : sections) {
    const std::vector<std::string> body = section(lines, s.heading);
    EXPECT_FALSE(body.empty()) << s.heading;
    for (const std::string& part : s.parts) {
      bool found = false;
      // rfind with position 0 tries only the start of the line, so a part found further in does
      // not count.
      for (const std::string& line : body) found = found || line.rfind(part, 0) == 0;
      EXPECT_TRUE(found) << s.heading << ": no line begins with \"" << part << "\"";
    }
  }
}

TEST(ManualPageTest, GivesEachKeywordTheDefaultTheProgramApplies) {
  if (shell("command -v man >/dev/null").exit_status != 0)
    GTEST_SKIP() << "man is not installed";
  // The expected values come from the program's own defaults, so changing one without changing the
  // page fails this test. For SourceFiles only the first pattern is compared.
  RunParameters defaults;
  apply_defaults(&defaults);
  const struct {
    std::string keyword;
    std::string value;
  } cases[] = {
      {"SourceFolder", defaults.SourceFolder.value},
      {"SourceArchiveFolder", defaults.SourceArchiveFolder.value},
      {"SourceFiles", defaults.SourceFiles[0]},
      {"FinvoiceFolder", defaults.FinvoiceFolder.value},
      {"FinvoiceArchiveFolder", defaults.FinvoiceArchiveFolder.value},
      {"FinvoiceackFolder", defaults.FinvoiceackFolder.value},
      {"FinvoiceackArchiveFolder", defaults.FinvoiceackArchiveFolder.value},
      {"FinvoiceReceiverInfoFolder", defaults.FinvoiceReceiverInfoFolder.value},
      {"FinvoiceReceiverInfoArchiveFolder",
       defaults.FinvoiceReceiverInfoArchiveFolder.value},
      {"FinvoiceFileName", defaults.FinvoiceFileName.text},
      {"FinvoiceReceiverInfoFileName", defaults.FinvoiceReceiverInfoFileName.text},
      // A switch that is not given acts as YES.
      {"ShowInfo", "YES"},
      {"Change_ISO-8859-15_to_ISO-8859-1", "YES"},
  };
  const std::vector<std::string> body = section(rendered_lines(), "PARAMETER FILE");
  for (const auto& c : cases) {
    std::string description;
    // A keyword stands alone on its line with its description on the next, which works because
    // rendered_lines keeps a paragraph on one line. Writing the bound as i + 1 < size keeps body[i
    // + 1] valid and also holds for an empty body, where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < body.size(); ++i) {
      if (body[i] == c.keyword) description = body[i + 1];
    }
    // A keyword that the page does not hold leaves the description empty, so it fails here too,
    // with its name in the message.
    EXPECT_NE(description.find("Default: " + c.value), std::string::npos)
        << c.keyword << ": " << description;
  }
}

}  // namespace
}  // namespace fvsort::test
