// Tests of the output file naming: names composed from message values, the
// byte rule of sanitize_name, the length limits, failed reads and no free name.
#include "names/output_naming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "names/final_name.h"
#include "names/name_memory.h"
#include "parameters/run_parameters.h"
#include "platform/platform.h"
#include "platform/platform_faulty.h"
#include "support/table_case.h"
#include "support/temp_folder.h"
#include "xmlscan/source_stream.h"

namespace fvsort {
namespace {

using test::TempFolder;

const char kSellerAndDate[] =
    "<SellerPartyDetails><SellerPartyIdentifier>123</SellerPartyIdentifier>"
    "<SellerOrganisationName>Seller Ltd</SellerOrganisationName></SellerPartyDetails>"
    "<InvoiceDetails><InvoiceDate Format='CCYYMMDD'>1.2.06</InvoiceDate>"
    "</InvoiceDetails>";

const std::vector<std::string> kDefaultInvoicePaths = {
    "SellerPartyDetails/SellerOrganisationName", "InvoiceDetails/InvoiceDate"};

// Fills a template as the split leaves it: each path zero-terminated in text.
void set_template(NameTemplate* pattern, const std::vector<std::string>& paths) {
  *pattern = NameTemplate();
  int offset = 0;
  for (const std::string& path : paths) {
    pattern->component_starts[pattern->component_count++] = offset;
    std::memcpy(pattern->text + offset, path.c_str(), path.size() + 1);
    offset += static_cast<int>(path.size()) + 1;
  }
}

void set_folder(FolderParameter* folder, const std::string& value) {
  *folder = FolderParameter();
  std::memcpy(folder->value, value.c_str(), value.size() + 1);
  folder->length = static_cast<int>(value.size());
}

class OutputNamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    reset_name_memory();
    capture_console(&console_);
    use_folder(temp_.path() + "/");
    set_template(&parameters_.FinvoiceFileName, kDefaultInvoicePaths);
    set_template(&parameters_.FinvoiceReceiverInfoFileName,
                 {"BuyerPartyDetails/BuyerOrganisationName",
                  "InvoiceRecipientDetails/InvoiceRecipientAddress"});
  }
  void TearDown() override {
    if (open_) close_source(stream_.get());
    reset_name_memory();
    reset_faults();
  }

  // The same folder value for all three kinds.
  void use_folder(const std::string& folder) {
    folder_ = folder;
    set_folder(&parameters_.FinvoiceFolder, folder);
    set_folder(&parameters_.FinvoiceackFolder, folder);
    set_folder(&parameters_.FinvoiceReceiverInfoFolder, folder);
  }

  // Makes content the message's root content (the whole source file).
  void use_content(const std::string& content) {
    if (open_) close_source(stream_.get());
    const std::string path = temp_.path() + "-source.xml";
    test::write_bytes(path, content);
    source_paths_.push_back(path);
    open_ = open_source(stream_.get(), path.c_str());
    ASSERT_TRUE(open_);
    last_ = static_cast<std::int32_t>(content.size()) - 1;
  }

  // Names a message of kind and returns the name behind the folder.
  std::string name(MessageKind kind, ResultCode expected = kSuccess) {
    EXPECT_EQ(compose_output_name(&parameters_, kind, stream_.get(), 0, last_), expected);
    const char* path = output_folder(&parameters_, kind)->value;
    EXPECT_EQ(std::string(path, folder_.size()), folder_) << "folder part changed";
    return std::string(path + folder_.size());
  }

  // Names a message and creates its file, as the splitter does.
  std::string name_and_create(MessageKind kind) {
    const std::string file = name(kind);
    test::write_bytes(folder_ + file, "x");
    return file;
  }

  ~OutputNamingTest() override {
    for (const std::string& path : source_paths_) std::filesystem::remove(path);
  }

  TempFolder temp_;
  std::string folder_;
  RunParameters parameters_;
  std::unique_ptr<SourceStream> stream_ = std::make_unique<SourceStream>();
  bool open_ = false;
  std::int32_t last_ = -1;
  std::vector<std::string> source_paths_;
  std::string console_;
};

TEST_F(OutputNamingTest, SanitizeKeepsDigitsLettersAndDashOnly) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string text = all;
  sanitize_name(text.data());
  for (std::size_t i = 0; i < 255; ++i) {
    const unsigned char b = static_cast<unsigned char>(all[i]);
    const bool kept = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                      (b >= 'a' && b <= 'z') || b == '-';
    EXPECT_EQ(text[i], kept ? all[i] : '_') << "byte " << int{b};
  }
}

struct ComposeCase {
  const char* name;
  MessageKind kind;
  std::vector<std::string> paths;  // the kind's template
  std::string content;
  const char* expected;
};

TEST_F(OutputNamingTest, ComposesTheNameFromTheValues) {
  const MessageKind invoice = MessageKind::Finvoice;
  const ComposeCase cases[] = {
      {"default template", invoice, kDefaultInvoicePaths, kSellerAndDate,
       "Seller_Ltd_1_2_06.xml"},
      {"backslash path",
       invoice,
       {"InvoiceDetails\\InvoiceDate"},
       kSellerAndDate,
       "1_2_06.xml"},
      {"every other byte becomes '_'",
       invoice,
       {"A"},
       "<A>a/b.c d_e-f&amp;\xC3\xA4</A>",
       "a_b_c_d_e-f_amp___.xml"},
      {"line breaks are left out", invoice, {"A"}, "<A>Sel\r\nler\n</A>", "Seller.xml"},
      // The first byte of the name is sanitised like every other: no raw
      // byte of a letter, no hidden file.
      {"a letter outside ASCII first becomes '_' (ISO-8859-1)",
       invoice,
       {"A"},
       "<A>\xD6ljy Oy</A>",
       "_ljy_Oy.xml"},
      {"a letter outside ASCII first becomes '_' (UTF-8)",
       invoice,
       {"A"},
       "<A>\xC3\x96ljy Oy</A>",
       "__ljy_Oy.xml"},
      {"a dot first gives no hidden file",
       invoice,
       {"A"},
       "<A>.hidden</A>",
       "_hidden.xml"},
      {"first value missing",
       invoice,
       {"BuyerPartyDetails/BuyerOrganisationName", "InvoiceDetails/InvoiceDate"},
       kSellerAndDate,
       "_1_2_06.xml"},
      {"both values missing", invoice, {"X", "Y"}, kSellerAndDate, "_.xml"},
      {"empty middle value keeps both separators",
       invoice,
       {"A", "B", "C"},
       "<A>1</A><B></B><C>3</C>",
       "1__3.xml"},
      {"single empty value: the folder alone", invoice, {"X"}, kSellerAndDate, "1.xml"},
      {"receiver message uses its own template",
       MessageKind::FinvoiceReceiverInfo,
       {"BuyerPartyDetails/BuyerOrganisationName"},
       "<BuyerPartyDetails><BuyerOrganisationName>Buyer Oy</BuyerOrganisationName>"
       "</BuyerPartyDetails>",
       "Buyer_Oy.xml"},
      {"feedback gets the fixed name",
       MessageKind::Finvoiceack,
       {"A"},
       "<A>v</A>",
       "Finvoiceack.xml"},
  };
  for (const ComposeCase& c : cases) {
    reset_name_memory();
    NameTemplate* pattern = c.kind == MessageKind::FinvoiceReceiverInfo
                                ? &parameters_.FinvoiceReceiverInfoFileName
                                : &parameters_.FinvoiceFileName;
    set_template(pattern, c.paths);
    use_content(c.content);
    EXPECT_EQ(name(c.kind), c.expected) << c.name;
    EXPECT_EQ(console_, "") << c.name;
  }
}

TEST_F(OutputNamingTest, TakenNamesAreNumbered) {
  struct SequenceCase {
    const char* name;
    MessageKind kind;
    std::vector<std::string> paths;
    std::vector<std::string> expected;
  };
  const SequenceCase cases[] = {
      {"invoices",
       MessageKind::Finvoice,
       kDefaultInvoicePaths,
       {"Seller_Ltd_1_2_06.xml", "Seller_Ltd_1_2_06_1.xml", "Seller_Ltd_1_2_06_2.xml"}},
      {"feedback",
       MessageKind::Finvoiceack,
       {},
       {"Finvoiceack.xml", "Finvoiceack_1.xml", "Finvoiceack_2.xml"}},
      {"folder alone", MessageKind::Finvoice, {"X"}, {"1.xml", "2.xml", "3.xml"}},
  };
  use_content(kSellerAndDate);
  for (const SequenceCase& c : cases) {
    set_template(&parameters_.FinvoiceFileName, c.paths);
    for (const std::string& expected : c.expected) {
      EXPECT_EQ(name_and_create(c.kind), expected) << c.name;
    }
  }
}

TEST_F(OutputNamingTest, NamingAgainAfterTheNameWasTakenGivesTheNextName) {
  // The splitter names again when publishing finds the name taken; the name
  // handed out first is not handed out again.
  use_content(kSellerAndDate);
  EXPECT_EQ(name(MessageKind::Finvoice), "Seller_Ltd_1_2_06.xml");
  EXPECT_EQ(name(MessageKind::Finvoice), "Seller_Ltd_1_2_06_1.xml");
}

TEST_F(OutputNamingTest, TheFolderPartIsNotSanitised) {
  const std::string folder = temp_.path() + "/my folder.v2/";
  std::filesystem::create_directory(folder);
  use_folder(folder);
  use_content(kSellerAndDate);
  EXPECT_EQ(name_and_create(MessageKind::Finvoice), "Seller_Ltd_1_2_06.xml");
  EXPECT_TRUE(test::exists(folder + "Seller_Ltd_1_2_06.xml"));
}

// A value long enough to fill any name.
std::string long_value(char letter) { return std::string(300, letter); }

TEST_F(OutputNamingTest, TheComposedPathStopsAt253Bytes) {
  const std::size_t room = static_cast<std::size_t>(kMaxFiledPathLength) - folder_.size();
  // A NUL byte stands after the second element: reading a third path would
  // meet it and report a line, so a quiet console shows it was not read.
  const std::string content = "<A>" + long_value('a') + "</A><B>bbb</B><S>" +
                              std::string(room - 1, 's') + "</S>" + std::string(1, '\0') +
                              "<C>c</C>";
  use_content(content);

  set_template(&parameters_.FinvoiceFileName, {"A", "B", "C"});
  EXPECT_EQ(name(MessageKind::Finvoice), std::string(room, 'a') + ".xml");
  EXPECT_EQ(name(MessageKind::Finvoice), std::string(room, 'a') + "_1.xml");

  // A value that ends at byte 252 leaves room for the '_' and nothing more.
  set_template(&parameters_.FinvoiceFileName, {"S", "B", "C"});
  EXPECT_EQ(name(MessageKind::Finvoice), std::string(room - 1, 's') + "_.xml");
  EXPECT_EQ(console_, "");
}

TEST_F(OutputNamingTest, AFolderOf240BytesLeaves13BytesForTheName) {
  std::string folder = temp_.path() + "/";
  folder += std::string(kMaxFolderLength - 1 - folder.size(), 'd') + "/";
  ASSERT_EQ(folder.size(), static_cast<std::size_t>(kMaxFolderLength));
  std::filesystem::create_directory(folder);
  use_folder(folder);
  use_content("<A>" + long_value('a') + "</A>");
  set_template(&parameters_.FinvoiceFileName, {"A", "B"});
  EXPECT_EQ(name_and_create(MessageKind::Finvoice), "aaaaaaaaaaaaa.xml");
  EXPECT_EQ(name_and_create(MessageKind::Finvoice), "aaaaaaaaaaaaa_1.xml");
}

TEST_F(OutputNamingTest, AFailedReadEndsTheNameButTheMessageIsStillNamed) {
  // The second path meets a NUL byte: the first value and the '_' written for
  // the second stay, the third path is not read, the name is still free.
  use_content(std::string("<A>x</A>") + '\0' + "<B>y</B><C>z</C>");
  set_template(&parameters_.FinvoiceFileName, {"A", "B", "C"});
  EXPECT_EQ(name(MessageKind::Finvoice), "x_.xml");
  EXPECT_NE(console_, "");  // the scanner's own report
}

bool taken_in_temp_folder(const char* path) {
  return std::strstr(path, "fvsort-test-") != nullptr;
}

TEST_F(OutputNamingTest, NoFreeNameReportsTheNameWithoutExtension) {
  use_content(kSellerAndDate);
  set_taken_hook(taken_in_temp_folder);
  EXPECT_EQ(name(MessageKind::Finvoice, kNoFreeName), "Seller_Ltd_1_2_06");
  EXPECT_EQ(console_, "   No individual name found for the file.\n   " + folder_ +
                          "Seller_Ltd_1_2_06\n");
  EXPECT_TRUE(test::list_names(temp_.path()).empty());
}

// Names that fit: in the short folder "I/" a composed name has up to 251
// bytes. Every candidate whose number is below g_taken_below (the name alone
// too, unless it is 0) stands taken.
std::int32_t g_taken_below = 0;

bool taken_below_number(const char* path) {
  const std::string name = std::strrchr(path, '/') + 1;
  const std::size_t number = name.find('_');
  if (number == std::string::npos) return g_taken_below > 0;
  return std::stol(name.substr(number + 1)) < g_taken_below;
}

struct NameFitCase {
  const char* behaviour;
  int value_length;  // of the one element value
  std::int32_t taken_below;
  int kept;            // bytes of the value in the name
  const char* ending;  // behind them
};

void PrintTo(const NameFitCase& c, std::ostream* out) { *out << c.behaviour; }

class NamesThatFit : public OutputNamingTest,
                     public ::testing::WithParamInterface<NameFitCase> {};

TEST_P(NamesThatFit, NeverPassTheLimitOfOneFileName) {
  const NameFitCase& c = GetParam();
  use_folder("I/");
  use_content("<A>" + std::string(static_cast<std::size_t>(c.value_length), 's') +
              "</A>");
  set_template(&parameters_.FinvoiceFileName, {"A"});
  g_taken_below = c.taken_below;
  set_taken_hook(taken_below_number);
  const std::string expected =
      std::string(static_cast<std::size_t>(c.kept), 's') + c.ending;
  EXPECT_EQ(name(MessageKind::Finvoice), expected);
  EXPECT_LE(expected.size(), 255u);
  EXPECT_EQ(console_, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, NamesThatFit,
    ::testing::Values(
        NameFitCase{"a name with room for every number keeps it all", 244, 999999, 244,
                    "_999999.xml"},
        NameFitCase{"the longest composed name fits with xml alone", 300, 0, 251, ".xml"},
        NameFitCase{"one digit cuts the name by two bytes", 300, 1, 249, "_1.xml"},
        NameFitCase{"the last one-digit number", 300, 9, 249, "_9.xml"},
        NameFitCase{"two digits cut one byte more", 300, 10, 248, "_10.xml"},
        NameFitCase{"three digits", 300, 100, 247, "_100.xml"},
        NameFitCase{"six digits", 300, 100000, 244, "_100000.xml"},
        NameFitCase{"the last number", 300, 999999, 244, "_999999.xml"},
        NameFitCase{"a name that fits five digits is not cut for them", 245, 99999, 245,
                    "_99999.xml"},
        NameFitCase{"the same name is cut for six", 245, 100000, 244, "_100000.xml"}),
    test::BehaviourName());

TEST_F(OutputNamingTest, ALongNameWithEveryCandidateTakenReportsTheWholeName) {
  use_folder("I/");
  use_content("<A>" + long_value('s') + "</A>");
  set_template(&parameters_.FinvoiceFileName, {"A"});
  g_taken_below = 1000000;
  set_taken_hook(taken_below_number);
  EXPECT_EQ(name(MessageKind::Finvoice, kNoFreeName), std::string(251, 's'));
  EXPECT_EQ(console_, "   No individual name found for the file.\n   I/" +
                          std::string(251, 's') + "\n");
}

TEST_F(OutputNamingTest, LongNamesAreNumberedOnAcrossTheCut) {
  // Files really made: the tenth message of a long seller name gets two
  // digits and a name one byte shorter, and every name is unique.
  use_content("<A>" + long_value('s') + "</A>");
  const std::string short_folder = "I/";
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(temp_.path());
  std::filesystem::create_directory("I");
  use_folder(short_folder);
  set_template(&parameters_.FinvoiceFileName, {"A"});
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back(name_and_create(MessageKind::Finvoice));
  std::filesystem::current_path(previous);
  EXPECT_EQ(names[0], std::string(251, 's') + ".xml");
  EXPECT_EQ(names[1], std::string(249, 's') + "_1.xml");
  EXPECT_EQ(names[9], std::string(249, 's') + "_9.xml");
  EXPECT_EQ(names[10], std::string(248, 's') + "_10.xml");
  EXPECT_EQ(names[11], std::string(248, 's') + "_11.xml");
  EXPECT_EQ(test::list_names(temp_.path() + "/I").size(), 12u);
  // A completing run walks these same names as the candidates of the
  // composed name, and a name kept in little memory comes back whole.
  FinalName made;
  // The composed path stops at its limit, as names[0] shows.
  const std::string plain = short_folder + std::string(251, 's');
  std::strcpy(made.plain, plain.c_str());
  made.folder_length = static_cast<int>(short_folder.size());
  made.composed_length = static_cast<int>(plain.size() - short_folder.size());
  for (int i = 0; i < 12; ++i) {
    char path[kTextCapacity];
    ASSERT_TRUE(message_name_candidate(made, i, path));
    EXPECT_EQ(path, short_folder + names[static_cast<std::size_t>(i)]);
  }
  std::strcpy(made.path, (short_folder + names[10]).c_str());
  // Kept beside a name whose plain name is the start of its path, and an
  // archive name.
  PackedNames kept;
  FinalName numbered = made;
  std::strcpy(numbered.path, (plain + "_3.xml").c_str());
  FinalName archive = made;
  archive.archive = true;
  archive.composed_length = 0;
  std::strcpy(archive.path, (short_folder + "a_1.xml").c_str());
  std::strcpy(archive.plain, (short_folder + "a.xml").c_str());
  const FinalName names_kept[] = {made, numbered, archive};
  std::uint32_t places[3];
  for (int i = 0; i < 3; ++i) places[i] = kept.add(names_kept[i]);
  for (int i = 0; i < 3; ++i) {
    FinalName back;
    kept.get(places[i], &back);
    EXPECT_STREQ(kept.path(places[i]), names_kept[i].path);
    EXPECT_STREQ(back.path, names_kept[i].path);
    EXPECT_STREQ(back.plain, names_kept[i].plain);
    EXPECT_EQ(back.folder_length, names_kept[i].folder_length);
    EXPECT_EQ(back.composed_length, names_kept[i].composed_length);
    EXPECT_EQ(back.archive, names_kept[i].archive);
  }
}

}  // namespace
}  // namespace fvsort
