// End-to-end runs with several source patterns, overlapping and not, with
// names taken before the run and the batch bound lowered: each source is
// handled under the first pattern that lists it, each message filed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/platform_choice.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Closes the console output only; the log is compared without it.
const std::string kClosing = "\nInvoice handling ended. Click ENTER\n";
const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";

// A feedback message told apart by its number.
std::string feedback(int id) {
  // Has no line end of its own. delivery adds the CR LF after the message, and the filed message
  // is expected to hold that CR LF too.
  return kDecl + "<Finvoiceack><MessageIdentifier>" + std::to_string(id) +
         "</MessageIdentifier></Finvoiceack>";
}

// A source of count feedback messages numbered from first.
std::string delivery(int first, int count) {
  std::string bytes;
  // The numbers run on from first: delivery(6, 5) holds the messages 6 to 10. Sources given
  // separate ranges can thus be told apart once their messages lie in one folder.
  for (int i = 0; i < count; ++i) bytes += feedback(first + i) + "\r\n";
  return bytes;
}

// The name of the n-th feedback file (n from 0).
std::string feedback_name(int n) {
  // The first file has no number and the second has 1: n = 0 gives Finvoiceack.xml, n = 2 gives
  // Finvoiceack_2.xml.
  return n == 0 ? "Finvoiceack.xml" : "Finvoiceack_" + std::to_string(n) + ".xml";
}

// The lines of a source that is filed: its messages get the feedback names
// from first_name on.
std::string filed(const std::string& source, int first_name, int count,
                  const std::string& archive) {
  // The archive name is given apart from the source name because they differ when the name is
  // taken: a.xml is then filed as a_1.xml.
  std::string lines = "Handling Incoming material/" + source + "\n";
  for (int n = first_name; n < first_name + count; ++n) {
    lines += "   Writing Feedback/" + feedback_name(n) + "\n";
  }
  // A line of a single space ends the lines of a source. no_messages ends the same way, so the
  // blocks of several sources can simply be joined in the order of handling.
  return lines + "Filing Incoming material/Archive/" + archive + "\n \n";
}

// Has no "Filing" line, since such a source is left where it is.
std::string no_messages(const std::string& source) {
  return "Handling Incoming material/" + source +
         "\n   No Finvoice invoices, Finvoiceack feedback or.\n"
         "   FinvoiceReceiverInfo receiver messages in the file.\n \n";
}

// One row holds the state before the run and all that is checked after it. The file names are
// given in full rather than worked out from the sources, so a row must agree in itself: its lines,
// feedback_files, archived and staying describe the same run. A name listed in taken must also
// appear in feedback_files or archived, because the folders are compared whole.
struct PatternCase {
  const char* behaviour;
  std::vector<std::string> patterns;
  std::map<std::string, std::string> sources;  // name -> bytes
  std::vector<std::string> taken;              // paths that stand before the run
  int bound;                                   // 0: the run's own
  std::string lines;                           // console and log
  std::map<std::string, int> feedback_files;   // name -> message id
  std::vector<std::string> archived;           // names in the source archive
  std::vector<std::string> staying;            // sources left in place
};

// gtest finds this by the type of its argument and uses it in failure messages; without it the row
// would be printed as raw bytes.
void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.behaviour; }

class SeveralPatterns : public ::testing::TestWithParam<PatternCase> {};

// Sets up the folder from the row, runs once, then compares the console, the log, the feedback
// files with their contents, and the names in the source folder and its archive.
TEST_P(SeveralPatterns, HandleEverySourceOnceUnderTheFirstPatternThatListsIt) {
  const PatternCase& c = GetParam();
  TempFolder folder;
  std::string parameters = "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n";
  // The order of these lines is the order of the patterns, and the expected output of the rows
  // depends on it.
  for (const std::string& pattern : c.patterns) {
    parameters += "SourceFiles = " + pattern + "\r\n";
  }
  write_bytes(folder / "Param.txt", parameters);
  // Both folders are listed after the run, also where nothing is filed, and the names in taken are
  // placed in them beforehand.
  for (const char* made : {"Incoming material/Archive", "Feedback"}) {
    fs::create_directories(folder / made);
  }
  for (const auto& [name, bytes] : c.sources) {
    write_bytes(folder / ("Incoming material/" + name), bytes);
  }
  // The contents differ from any message, so a file that the run had written over would show in
  // the comparison below.
  for (const std::string& path : c.taken) write_bytes(folder / path, "taken");
  RunOptions options;
  // On Windows the rows with a bound run with the run's own one and expect the same result: the
  // bound must not change names, order or lines.
  if (c.bound > 0 && !windows_build()) {
    // The run keeps its bound 64 descriptors below the open-file limit.
    const std::string limit = std::to_string(c.bound + 64);
    // Sets the soft and the hard limit alike; a bound of 8 gives "--nofile=72:72".
    options.wrapper = {"prlimit", "--nofile=" + limit + ":" + limit};
  }
  const RunOutput run = run_fvsort(folder.path(), {}, options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, console_bytes(native_separators(c.lines) + kClosing));
  std::string log;
  // The log has CR LF on both platforms, unlike the console, so the line ends are written out here
  // instead of through console_bytes.
  for (const char ch : native_separators(c.lines))
    log += ch == '\n' ? "\r\n" : std::string(1, ch);
  EXPECT_EQ(read_bytes(folder / "Invoices/Log.txt"), log);

  // The test itself makes no Archive under Feedback, yet it is expected there in every row, even
  // when no message is filed.
  std::vector<std::string> feedback_names = {"Archive"};
  for (const auto& [name, id] : c.feedback_files) {
    feedback_names.push_back(name);
    // A taken name must still hold "taken", and its number in the row is not used; that is why the
    // row with names taken can give 0.
    const bool taken_before =
        std::find(c.taken.begin(), c.taken.end(), "Feedback/" + name) != c.taken.end();
    EXPECT_EQ(read_bytes(folder / ("Feedback/" + name)),
              taken_before ? "taken" : feedback(id) + "\r\n")
        << name;
  }
  // The lists are compared element by element, so the expected one is put in order first. The
  // order is that of the characters: Finvoiceack_10.xml comes before Finvoiceack_2.xml.
  std::sort(feedback_names.begin(), feedback_names.end());
  EXPECT_EQ(list_names(folder / "Feedback"), feedback_names);
  std::vector<std::string> archived = c.archived;
  std::sort(archived.begin(), archived.end());
  EXPECT_EQ(list_names(folder / "Incoming material/Archive"), archived);
  // The row is const, so a copy is extended and sorted. Comparing the whole folder also shows that
  // the filed sources have left it.
  std::vector<std::string> in_place = c.staying;
  in_place.push_back("Archive");
  std::sort(in_place.begin(), in_place.end());
  EXPECT_EQ(list_names(folder / "Incoming material"), in_place);
  for (const std::string& name : c.staying) {
    // A source that stays must be unchanged byte for byte. The name has to be a key of sources, or
    // at() throws.
    EXPECT_EQ(read_bytes(folder / ("Incoming material/" + name)), c.sources.at(name));
  }
}

// Names are given in the order of handling, not by message number: with b* before a*, b.xml takes
// Finvoiceack.xml for message 2 and a.xml gets Finvoiceack_1.xml for message 1. A filed source is
// gone when a later pattern looks for it, so its lines appear once, while notes.txt stays and is
// reported under both *.txt and n*. In the row of several flushes 5 + 5 + 3 messages pass a bound
// of 8, and the numbering runs on from source to source, starting at 0, 5 and 10.
INSTANTIATE_TEST_SUITE_P(
    Patterns, SeveralPatterns,
    ::testing::Values(
        PatternCase{"two patterns that list the same source",
                    {"*.xml", "a*"},
                    {{"a.xml", delivery(1, 1)}},
                    {},
                    0,
                    filed("a.xml", 0, 1, "a.xml"),
                    {{"Finvoiceack.xml", 1}},
                    {"a.xml"},
                    {}},
        PatternCase{
            "overlapping patterns with the names taken",
            {"a*", "*.xml"},
            {{"a.xml", delivery(1, 2)}},
            {"Feedback/Finvoiceack.xml", "Incoming material/Archive/a.xml"},
            0,
            filed("a.xml", 1, 2, "a_1.xml"),
            {{"Finvoiceack.xml", 0}, {"Finvoiceack_1.xml", 1}, {"Finvoiceack_2.xml", 2}},
            {"a.xml", "a_1.xml"},
            {}},
        PatternCase{"patterns that do not overlap each handle their own",
                    {"b*", "a*"},
                    {{"a.xml", delivery(1, 1)}, {"b.xml", delivery(2, 1)}},
                    {},
                    0,
                    filed("b.xml", 0, 1, "b.xml") + filed("a.xml", 1, 1, "a.xml"),
                    {{"Finvoiceack.xml", 2}, {"Finvoiceack_1.xml", 1}},
                    {"a.xml", "b.xml"},
                    {}},
        PatternCase{
            "five patterns that all list both sources",
            {"*.xml", "a*", "*.*", "?.xml", "*"},
            {{"a.xml", delivery(1, 1)}, {"b.xml", delivery(2, 2)}},
            {},
            0,
            filed("a.xml", 0, 1, "a.xml") + filed("b.xml", 1, 2, "b.xml"),
            {{"Finvoiceack.xml", 1}, {"Finvoiceack_1.xml", 2}, {"Finvoiceack_2.xml", 3}},
            {"a.xml", "b.xml"},
            {}},
        PatternCase{"a source without messages is handled again by a later pattern",
                    {"*.txt", "n*", "*.xml"},
                    {{"notes.txt", "no messages here"}, {"a.xml", delivery(1, 1)}},
                    {},
                    0,
                    no_messages("notes.txt") + no_messages("notes.txt") +
                        filed("a.xml", 0, 1, "a.xml"),
                    {{"Finvoiceack.xml", 1}},
                    {"a.xml"},
                    {"notes.txt"}},
        PatternCase{"a source of more messages than the lowered bound, listed twice",
                    {"*.xml", "a*"},
                    {{"a.xml", delivery(1, 20)}},
                    {},
                    8,
                    filed("a.xml", 0, 20, "a.xml"),
                    {{"Finvoiceack.xml", 1},     {"Finvoiceack_1.xml", 2},
                     {"Finvoiceack_2.xml", 3},   {"Finvoiceack_3.xml", 4},
                     {"Finvoiceack_4.xml", 5},   {"Finvoiceack_5.xml", 6},
                     {"Finvoiceack_6.xml", 7},   {"Finvoiceack_7.xml", 8},
                     {"Finvoiceack_8.xml", 9},   {"Finvoiceack_9.xml", 10},
                     {"Finvoiceack_10.xml", 11}, {"Finvoiceack_11.xml", 12},
                     {"Finvoiceack_12.xml", 13}, {"Finvoiceack_13.xml", 14},
                     {"Finvoiceack_14.xml", 15}, {"Finvoiceack_15.xml", 16},
                     {"Finvoiceack_16.xml", 17}, {"Finvoiceack_17.xml", 18},
                     {"Finvoiceack_18.xml", 19}, {"Finvoiceack_19.xml", 20}},
                    {"a.xml"},
                    {}},
        PatternCase{"sources across several flushes of a lowered bound, overlapping",
                    {"a*", "*.xml", "*"},
                    {{"a1.xml", delivery(1, 5)},
                     {"a2.xml", delivery(6, 5)},
                     {"b.xml", delivery(11, 3)}},
                    {"Incoming material/Archive/b.xml"},
                    8,
                    filed("a1.xml", 0, 5, "a1.xml") + filed("a2.xml", 5, 5, "a2.xml") +
                        filed("b.xml", 10, 3, "b_1.xml"),
                    {{"Finvoiceack.xml", 1},
                     {"Finvoiceack_1.xml", 2},
                     {"Finvoiceack_2.xml", 3},
                     {"Finvoiceack_3.xml", 4},
                     {"Finvoiceack_4.xml", 5},
                     {"Finvoiceack_5.xml", 6},
                     {"Finvoiceack_6.xml", 7},
                     {"Finvoiceack_7.xml", 8},
                     {"Finvoiceack_8.xml", 9},
                     {"Finvoiceack_9.xml", 10},
                     {"Finvoiceack_10.xml", 11},
                     {"Finvoiceack_11.xml", 12},
                     {"Finvoiceack_12.xml", 13}},
                    {"a1.xml", "a2.xml", "b.xml", "b_1.xml"},
                    {}},
        PatternCase{"a source cut inside a message stays under every pattern",
                    {"*.xml", "a*"},
                    {{"a.xml", delivery(1, 2) + kDecl + "<Finvoiceack><Mess"}},
                    {},
                    0,
                    [] {
                      // The two whole messages are reported as written before the cut third one is
                      // met. Their files are then discarded, which is why the row expects no
                      // feedback files and an empty archive.
                      const std::string once =
                          "Handling Incoming material/a.xml\n"
                          "   Writing Feedback/Finvoiceack.xml\n"
                          "   Writing Feedback/Finvoiceack_1.xml\n"
                          "   Source file ends inside a message; it stays for the next "
                          "run.\n"
                          "   Incoming material/a.xml\n"
                          "   Its message files are discarded; the source stays for the "
                          "next run.\n \n";
                      // The source stays after *.xml, so a* lists it again and the same lines
                      // follow. The names start from Finvoiceack.xml again, because the files of
                      // the first round were discarded and left their names free.
                      return once + once;
                    }(),
                    {},
                    {},
                    {"a.xml"}}),
    test::BehaviourName());

}  // namespace
}  // namespace fvsort::test
