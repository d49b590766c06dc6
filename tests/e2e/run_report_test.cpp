// End-to-end runs with --report: the JSON report of real runs parsed and
// compared with the tree they left (every message file under its source,
// every archived source), names that are not UTF-8 (POSIX) or hold Nordic
// letters (Windows), sources that stay, and a report replaced in one step.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// True for a time written as "2026-12-25T03:04:05Z".
bool is_utc_time(const std::string& text) {
  // A 'd' in the shape stands for one digit; the other characters, such as '-', 'T' and 'Z', stand
  // for themselves.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  // Equal lengths come first, so that text[i] stays inside the string in the loop. This also turns
  // away fractions of a second and an offset such as "+00:00" in place of the Z.
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}
using Json = nlohmann::json;

// The text ends with a newline, so calls can be joined into one source of several messages. The
// same arguments give the same bytes, which lets a test compare an archived source with a second
// call.
std::string invoice(const std::string& seller, const std::string& date) {
  return "<?xml "
         "version=\"1.0\"?>\n<Finvoice><SellerPartyDetails><SellerOrganisationName>" +
         seller +
         "</SellerOrganisationName></SellerPartyDetails><InvoiceDetails><InvoiceDate>" +
         date + "</InvoiceDate></InvoiceDetails></Finvoice>\n";
}

const std::string kFeedback = "<?xml version=\"1.0\"?>\n<Finvoiceack></Finvoiceack>\n";

// The report's path under key as the tree names it: '/' between folders.
std::string tree_path(const Json& object, const char* key) {
  // A copy is changed, not the report. A missing key makes at() throw, which fails the test that
  // asked for it.
  std::string path = object.at(key).get<std::string>();
  for (char& c : path) {
    // The Windows build reports paths with backslashes, while the expected paths and the names
    // from list_tree have '/'. Without one common form the sets of paths would not compare equal.
    if (c == '\\') c = '/';
  }
  return path;
}

// The bytes of a path that is no UTF-8, from its hex form.
std::string hex_bytes(const std::string& hex) {
  std::string bytes;
  // Takes two digits at a time: "C469" gives the bytes C4 and 69. An empty text gives no bytes,
  // and an odd last digit is left out.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// Runs in the folder and returns the parsed report. The status is checked with EXPECT because
// gtest's ASSERT cannot be used in a function that returns a value. A report that is absent or is
// not JSON makes parse throw, so a returned value is always a whole document.
Json run_with_report(const TempFolder& folder, int expected_status) {
  const RunOutput run = run_fvsort(folder.path(), {"--report", "run.json"});
  EXPECT_EQ(run.exit_status, expected_status) << run.output;
  return Json::parse(read_bytes(folder / "run.json"));
}

// Pairs the kind named in the report with the start of its files' paths. The closing '/' keeps a
// folder whose name merely begins alike from matching.
const char* const kKindFolders[][2] = {
    {"Finvoice", "Invoices/"},
    {"Finvoiceack", "Feedback/"},
    {"FinvoiceReceiverInfo", "Receiver messages/"},
};

TEST(RunReportTest, ListsEverySourceWithItsMessageFilesAsTheTreeHoldsThem) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Incoming material");
  // The same invoice stands twice, so the two messages must end up in two files under different
  // names, with the feedback as a third.
  write_bytes(folder / "Incoming material/a.xml",
              invoice("First", "20240101") + invoice("First", "20240101") + kFeedback);
  write_bytes(folder / "Incoming material/b.txt", "no messages here\n");
  write_bytes(folder / "Incoming material/c.xml", invoice("Second", "20240202"));
  // Status 0 is expected although b.txt stays: a source without messages is no failure.
  const Json report = run_with_report(folder, 0);

  EXPECT_EQ(report.at("program"), "fvsort");
  EXPECT_EQ(report.at("version"), FVSORT_VERSION);
  EXPECT_EQ(report.at("exit_status"), 0);
  EXPECT_EQ(report.at("parameter_file"), "Param.txt");
  EXPECT_EQ(report.at("parameter_file_found"), true);
  EXPECT_FALSE(report.at("working_folder").get<std::string>().empty());
  EXPECT_TRUE(is_utc_time(report.at("start").get<std::string>()));
  EXPECT_TRUE(is_utc_time(report.at("end").get<std::string>()));
  // Times of this fixed shape run from year to second, so the order of the strings is the order of
  // the times. Equal times are allowed, since a run may start and end within one second.
  EXPECT_LE(report.at("start").get<std::string>(), report.at("end").get<std::string>());

  // Every message file of the tree is listed once, under its source, with
  // the kind of its folder; every archived source with its archive name.
  std::set<std::string> listed_messages, listed_archives;
  std::map<std::string, int> kinds;
  const Json& sources = report.at("sources");
  // Stops the test here on a wrong count, because the elements are later taken by index, which
  // does not check the range of a const array.
  ASSERT_EQ(sources.size(), 3u);
  for (const Json& source : sources) {
    const std::string path = tree_path(source, "path");
    if (source.at("outcome") == "filed") {
      listed_archives.insert(tree_path(source, "archive"));
      EXPECT_EQ(read_bytes(folder / tree_path(source, "archive")).empty(), false);
    }
    for (const Json& message : source.at("messages")) {
      const std::string message_path = tree_path(message, "path");
      // insert gives false for a path already in the set, so a file listed twice fails, be it
      // under one source or two.
      EXPECT_TRUE(listed_messages.insert(message_path).second) << message_path;
      ++kinds[message.at("kind").get<std::string>()];
      // Stays false for a kind that is not in the table, so an unknown kind fails as well as a
      // wrong folder.
      bool in_its_folder = false;
      for (const auto& kind : kKindFolders) {
        if (message.at("kind") == kind[0]) {
          in_its_folder = message_path.rfind(kind[1], 0) == 0;
        }
      }
      EXPECT_TRUE(in_its_folder) << message_path;
    }
  }
  EXPECT_EQ(tree_path(sources[0], "path"), "Incoming material/a.xml");
  // The size is compared with the archived file, as a.xml has left its first place by now.
  EXPECT_EQ(sources[0].at("size"),
            fs::file_size(folder / "Incoming material/Archive/a.xml"));
  EXPECT_EQ(sources[0].at("messages").size(), 3u);
  EXPECT_EQ(sources[1].at("outcome"), "stayed");
  // The console shows these words as two lines; the report joins them with a space. The full stop
  // after "or" belongs to the expected text.
  EXPECT_EQ(
      sources[1].at("reason"),
      "No Finvoice invoices, Finvoiceack feedback or. FinvoiceReceiverInfo receiver "
      "messages in the file.");
  EXPECT_TRUE(sources[1].at("messages").empty());

  std::set<std::string> tree_messages, tree_archives;
  for (const std::string& entry : list_tree(folder.path())) {
    if (entry.back() == '/') continue;
    // Param.txt, run.json and the b.txt that stayed begin with none of the prefixes, so they enter
    // neither set.
    if (entry.rfind("Incoming material/Archive/", 0) == 0) tree_archives.insert(entry);
    for (const auto& kind : kKindFolders) {
      if (entry.rfind(kind[1], 0) == 0) tree_messages.insert(entry);
    }
  }
  // Equal sets check both ways: no file in the tree goes unlisted, and no listed path lacks its
  // file.
  EXPECT_EQ(listed_messages, tree_messages);
  EXPECT_EQ(listed_archives, tree_archives);
  const Json& totals = report.at("totals");
  // Two invoices from a.xml and one from c.xml make 3. The count of the listed messages, kept in
  // kinds, must come to the same.
  EXPECT_EQ(totals.at("messages").at("Finvoice"), 3);
  EXPECT_EQ(totals.at("messages").at("Finvoiceack"), 1);
  EXPECT_EQ(totals.at("messages").at("FinvoiceReceiverInfo"), 0);
  EXPECT_EQ(totals.at("sources").at("filed"), 2);
  EXPECT_EQ(totals.at("sources").at("stayed"), 1);
  EXPECT_EQ(kinds["Finvoice"], 3);
}

TEST(RunReportTest, NameOutsideUtf8GetsItsBytesAndNordicLettersComeAsUtf8) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Incoming material");
  // 0xC4 is A with diaeresis in ISO-8859-1 and in the ANSI code page: on
  // POSIX a byte that UTF-8 does not take, on Windows the letter.
  const std::string name = "\xC4iti.xml";
  write_bytes(folder.path() + "/Incoming material/" + name,
              invoice("Seller", "20240101"));
  const Json report = run_with_report(folder, 0);
  const Json& source = report.at("sources").at(0);
  EXPECT_EQ(source.at("outcome"), "filed");
  if (windows_build()) {
    // The bytes C3 84 are the UTF-8 form of the letter that is C4 in the file name. The paths are
    // compared as reported, without tree_path, so the backslashes count too.
    EXPECT_EQ(source.at("path"), "Incoming material\\\xC3\x84iti.xml");
    EXPECT_EQ(source.at("archive"), "Incoming material\\Archive\\\xC3\x84iti.xml");
    EXPECT_FALSE(source.contains("path_hex"));
  } else {
    // The hex form covers the whole path, folder included, not just the byte that has no text
    // form.
    EXPECT_EQ(hex_bytes(source.at("path_hex")), "Incoming material/" + name);
    EXPECT_EQ(hex_bytes(source.at("archive_hex")), "Incoming material/Archive/" + name);
    // The text form replaces the byte it cannot show.
    EXPECT_EQ(source.at("path"), "Incoming material/\xEF\xBF\xBDiti.xml");
    EXPECT_EQ(read_bytes(folder.path() + "/Incoming material/Archive/" + name),
              invoice("Seller", "20240101"));
  }
}

TEST(RunReportTest, FailedRunReportsItsStatusAndWhyTheSourceStays) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  fs::create_directories(folder / "Incoming material");
  write_bytes(folder / "Incoming material/a.xml", invoice("First", "20240101"));
  // The NUL is added as a string of length one, since a "\0" literal would be added as an empty
  // string. The invoice before it is complete, yet the source must stay.
  write_bytes(folder / "Incoming material/b.xml",
              invoice("Seller", "20240101") + std::string(1, '\0'));
  const Json report = run_with_report(folder, 8);
  EXPECT_EQ(report.at("exit_status"), 8);
  const Json& sources = report.at("sources");
  ASSERT_EQ(sources.size(), 2u);
  // The faulty b.xml sets the status to 8 but does not keep a.xml from being filed.
  EXPECT_EQ(sources[0].at("outcome"), "filed");
  EXPECT_EQ(sources[1].at("outcome"), "stayed");
  EXPECT_EQ(sources[1].at("reason").get<std::string>().rfind(
                "Source file faulty in position ", 0),
            0u)
      << sources[1];
  EXPECT_TRUE(fs::exists(folder / "Incoming material/b.xml"));
}

TEST(RunReportTest, StartUpFailureAndMissingParameterFileAreReported) {
  TempFolder folder;
  const RunOutput named = run_fvsort(folder.path(), {"--report", "run.json", "none.txt"});
  EXPECT_EQ(named.exit_status, 3);
  const Json report = Json::parse(read_bytes(folder / "run.json"));
  EXPECT_EQ(report.at("exit_status"), 3);
  EXPECT_EQ(report.at("parameter_file"), "none.txt");
  EXPECT_EQ(report.at("parameter_file_found"), false);
  EXPECT_TRUE(report.at("sources").empty());
  // Nothing but the report may stand in the folder: a run that fails at the start leaves no
  // folders or log behind.
  EXPECT_EQ(list_tree(folder.path()), std::vector<std::string>{"run.json"});
}

TEST(RunReportTest, ReportReplacesAnEarlierOneAndLeavesNoTemporary) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  // This text is not JSON, so the parse in run_with_report succeeds only if the run has replaced
  // it.
  write_bytes(folder / "run.json", "an earlier report");
  run_with_report(folder, 0);
  EXPECT_FALSE(fs::exists(folder / "run.json.tmp"));
  const Json again = run_with_report(folder, 0);
  EXPECT_EQ(again.at("exit_status"), 0);
  EXPECT_FALSE(fs::exists(folder / "run.json.tmp"));
}

TEST(RunReportTest, ReportThatCannotBeWrittenTurnsSuccessIntoAFailure) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", "ShowInfo=NO\n");
  const RunOutput run =
      run_fvsort(folder.path(), {"--report", "no such folder/run.json"});
  // The test above gets 0 from the same parameters with a report that can be written, so the 7
  // comes from the report alone.
  EXPECT_EQ(run.exit_status, 7);
  EXPECT_NE(run.output.find(console_bytes("   Writing of file not succeeded.\n"
                                          "   no such folder/run.json\n")),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace fvsort::test
