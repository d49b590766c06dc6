// End-to-end runs of sources that stay whole until they are complete: a NUL
// byte, deliveries cut inside a message; and long names that must still fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/numbered_messages.h"
#include "support/platform_choice.h"
#include "support/table_case.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Runs the program on sources that are damaged, cut short or carry an overlong seller name, then
// checks exit status, console text and folder contents. The tests share one pattern:
// set_up_sources fills a temporary folder, run_fvsort runs there, and the files left behind are
// compared byte for byte or by name. A faulty or cut source must publish nothing, even when
// complete messages precede the damage, and must stay unarchived. The constants here are the
// console and parameter texts the tests share.
const std::string kClosing = "\nInvoice handling ended. Click ENTER\n";
const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";
const std::string kParameters = "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n";
const std::string kStays =
    "   Its message files are discarded; the source stays for the next run.\n";

TEST(WholeSources, ANulByteAfterTheThirdMessageKeepsTheSourceWholeUntilItIsMended) {
  TempFolder folder;
  const std::string whole = numbered_delivery(0, 5);
  const std::size_t third_end = numbered_delivery(0, 3).size();
  std::string faulty = whole;
  // third_end is the zero-based offset right behind the third message, so the NUL sits there,
  // while the console counts positions from 1: hence third_end + 1 below.
  faulty.insert(third_end, 1, '\0');
  set_up_sources(folder.path(), {{"a.xml", faulty}}, kParameters);
  const RunOutput first = run_fvsort(folder.path(), {});
  EXPECT_EQ(first.exit_status, 8);
  EXPECT_NE(
      first.output.find(console_bytes("   Source file faulty in position " +
                                      std::to_string(third_end + 1) + "\n" + kStays)),
      std::string::npos)
      << first.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_EQ(read_bytes(folder / "Incoming material/a.xml"), faulty);
  EXPECT_FALSE(exists(folder / "Incoming material/Archive/a.xml"));

  // The same name now gets the undamaged bytes. Since the first run published nothing, all five
  // messages must appear exactly once, with none doubled from the first attempt.
  write_bytes(folder / "Incoming material/a.xml", whole);
  const RunOutput second = run_fvsort(folder.path(), {});
  EXPECT_EQ(second.exit_status, 0) << second.output;
  EXPECT_EQ(once_problems(folder.path(), numbers_from(0, 5)), "");
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/a.xml"), whole);
  EXPECT_FALSE(exists(folder / "Incoming material/a.xml"));
}

struct CutCase {
  const char* behaviour;
  std::string bytes;
  int messages;  // written before the cut
};

// GoogleTest finds this overload through the namespace of CutCase and prints the behaviour instead
// of the raw struct.
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.behaviour; }

class CutDeliveries : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutDeliveries, StayWithNothingPublished) {
  const CutCase& c = GetParam();
  TempFolder folder;
  set_up_sources(folder.path(), {{"cut.xml", c.bytes}}, kParameters);
  const RunOutput run = run_fvsort(folder.path(), {});
  // Unlike the NUL byte, which gives 8, a source that merely ends early counts as a normal run.
  EXPECT_EQ(run.exit_status, 0);
  const std::string head =
      console_bytes(native_separators("Handling Incoming material/cut.xml\n"));
  // The tail holds six newlines, two of them from kClosing, and the head one. That is the 7 added
  // to the Writing lines below: a case with 3 messages expects 10.
  const std::string tail = console_bytes(
      native_separators(
          "   Source file ends inside a message; it stays for the next run.\n"
          "   Incoming material/cut.xml\n") +
      kStays + " \n" + kClosing);
  EXPECT_EQ(run.output.substr(0, head.size()), head);
  // Stops here on short output, because the unsigned subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(run.output.size(), tail.size());
  EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
  // Handling, the Writing lines, three lines, the separator, the closing.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), c.messages + 7)
      << run.output;
  EXPECT_TRUE(published_messages(folder.path()).empty());
  EXPECT_EQ(read_bytes(folder / "Incoming material/cut.xml"), c.bytes);
  EXPECT_TRUE(list_names(folder / "Incoming material/Archive").empty());
}

// Both roots are complete but the Finvoices element is never closed, so the source still ends
// inside something open. It must stay below kDecl, which has to be initialised first.
const std::string kWrapped =
    kDecl + "<Finvoices>\r\n" + numbered_root(0) + "\r\n" + numbered_root(1) + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutDeliveries,
    ::testing::Values(
        CutCase{"cut in the middle of a root",
                numbered_delivery(0, 2) + kDecl +
                    numbered_root(2).substr(0, numbered_root(2).size() / 2),
                2},
        CutCase{"cut inside the start tag of the last root",
                numbered_delivery(0, 3) + kDecl + "<FinvoiceReceiverInfo Vers", 3},
        CutCase{"a wrapped delivery cut between two roots", kWrapped, 2}),
    test::BehaviourName());

TEST(LongNames, FifteenInvoicesOfALongSellerNameGiveFifteenFiles) {
  TempFolder folder;
  // At 300 bytes the name alone exceeds the 255 allowed for a file name, so it has to be
  // shortened.
  const std::string seller(300, 'S');
  std::string bytes;
  for (int i = 0; i < 15; ++i) {
    bytes += kDecl + "<Finvoice><SellerPartyDetails><SellerOrganisationName>" + seller +
             "</SellerOrganisationName></SellerPartyDetails><Id>" + std::to_string(i) +
             "</Id></Finvoice>\r\n";
  }
  // A folder of three letters leaves a composed name of 249 bytes: "_10.xml"
  // no longer fits behind it whole.
  set_up_sources(
      folder.path(), {{"long.xml", bytes}},
      "FinvoiceFolder = Inv\r\nFinvoiceArchiveFolder = Inv/Archive\r\nShowInfo = NO\r\n");
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0) << run.output;
  std::vector<std::string> names = list_names(folder / "Inv");
  // The archive folder and the log lie in the invoice folder too, so both are dropped before
  // counting.
  names.erase(std::remove(names.begin(), names.end(), "Archive"), names.end());
  names.erase(std::remove(names.begin(), names.end(), "Log.txt"), names.end());
  EXPECT_EQ(names.size(), 15u);
  for (const std::string& name : names) EXPECT_LE(name.size(), 255u) << name;
  // 249 bytes plus the 6 of "_9.xml" make exactly 255. One more digit costs one letter: 248 plus
  // the 7 of "_14.xml" is 255 again. The first file has no number, so the fifteenth is _14.
  EXPECT_TRUE(exists(folder / ("Inv/" + std::string(249, 'S') + "_9.xml")));
  EXPECT_TRUE(exists(folder / ("Inv/" + std::string(248, 'S') + "_14.xml")));
  EXPECT_FALSE(exists(folder / "Incoming material/long.xml"));
}

}  // namespace
}  // namespace fvsort::test
