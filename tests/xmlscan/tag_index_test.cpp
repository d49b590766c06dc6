// Tests of the structural index: what one pass lists, held against the
// literal byte-at-a-time searches chained from the start, and its answers.
#include "xmlscan/tag_index.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/literal_scanner.h"
#include "support/table_case.h"
#include "xmlscan/scan_fixture.h"

namespace fvsort {
namespace {

using test::crlf;
using test::literal_find_element_start;
using test::literal_find_tag;
using test::nul;

const char* const kNames[kIndexNames] = {
    "?xml",      "Finvoice",     "Finvoiceack",          "FinvoiceReceiverInfo",
    "/Finvoice", "/Finvoiceack", "/FinvoiceReceiverInfo"};

using Tags = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Random sources made of the pieces that the rules treat differently: the
// names and their relatives, line breaks inside names, comments whole and
// broken, quotes, CDATA, stray '<' and '>', rarely a NUL byte and, with
// long_runs, runs of blanks that put the stream's block boundaries inside
// tags.
std::string random_source(std::mt19937* random, bool long_runs) {
  static const std::vector<std::string> pieces = {
      "<?xml version='1.0'?>",
      "<?xml?>",
      "<?xml-stylesheet?>",
      "<?xml\r\n ?>",
      "<Finvoice>",
      "<Finvoice Version='3.0'>",
      "<Finvoice/>",
      "<Finvoice\r\nack>",
      "<FinvoiceX>",
      "</Finvoice>",
      "</Finvoice >",
      "</ Finvoice>",
      "<Finvoiceack>",
      "</Finvoiceack>",
      "<FinvoiceReceiverInfo a='>'>",
      "</FinvoiceReceiverInfo>",
      "<Fin",
      "voice>",
      "<!-- <Finvoice> -->",
      "<!-->",
      "-->",
      "--",
      "-- >",
      "<!",
      "<!-",
      "<![CDATA[<Finvoice>]]>",
      "<",
      ">",
      "/",
      "\r\n",
      " ",
      "'",
      "<<",
      "<a>",
      "<SOAP-ENV:Envelope>",
      "text",
      "<F",
      "<\r\nFinvoice>",
      "<?x",
      "<A>",
      "<A/>",
      "<A />",
      "<A/ >",
      "<A/\r\n>",
      "</A>",
      "<Ab>",
      "</Ab >",
      "<A\r\nb>",
      "<AbX>",
      "<SellerPartyDetails>",
      "</SellerPartyDetails>",
      "<SellerPartyIdentifier>",
      "<Seller\r\nPartyDetails/\r\n>",
      "<SellerOrganisationName a='/'>",
      "</SellerOrganisationName\t>",
      "<InvoiceDetails>",
      "</InvoiceDate>",
      "<InvoiceDueDate>",
      "<SellerPaXtyDetails>",
      "<SellerPartyDetails<",
      "<InvoiceRecipientIntermediatorAddress>",
      "<Se",
      "</S",
      "<!-- <Finvoice></Finvoice> -->"};
  std::string source;
  const int count = static_cast<int>((*random)() % 60);
  for (int k = 0; k < count; ++k) {
    const std::uint32_t roll = static_cast<std::uint32_t>((*random)() % 200);
    if (roll == 0) {
      source += std::string(1, '\0');
    } else if (roll == 1 && long_runs) {
      source += std::string(kSourceBlockSize - (*random)() % 64, ' ');
    } else {
      source += pieces[(*random)() % pieces.size()];
    }
  }
  return source;
}

Tags listed(const TagIndex& index, int list) {
  Tags tags;
  for (std::int32_t k = 0; k < index.counts[list]; ++k) {
    tags.emplace_back(index.tags[list][k].start,
                      static_cast<std::int32_t>(index.tags[list][k].end));
  }
  return tags;
}

class TagIndexTest : public test::ScanTest {
 protected:
  void index(const std::string& bytes) {
    open(bytes);
    for (int name = 0; name < kIndexNames; ++name) index_->names[name] = kNames[name];
    clear_element_names(index_.get());
    for (const char* path : element_paths_) add_element_names(index_.get(), path);
    build_tag_index(index_.get(), stream(), static_cast<std::int32_t>(bytes.size()));
  }
  // Element names as a name template gives them: names of one and of several
  // bytes, one that begins another, repeated and unfit ones (left out).
  static constexpr const char* kElementPaths[] = {
      "SellerPartyDetails/SellerOrganisationName",
      "A\\Ab",
      "Ab/A",
      "A B",
      "Finvoice",
      "InvoiceDetails/InvoiceDate",
      "InvoiceRecipientDetails/InvoiceRecipientIntermediatorAddress"};
  std::vector<const char*> element_paths_{std::begin(kElementPaths),
                                          std::end(kElementPaths)};
  void compare_with_literal_searches(const std::string& bytes, std::mt19937* random);
  void compare_sources(const std::function<std::string()>& make, int files,
                       std::mt19937* random);
  std::unique_ptr<TagIndex> index_ = std::make_unique<TagIndex>();
};

struct ListCase {
  const char* behaviour;
  std::string bytes;
  int list;       // a name's number, or kElementStartList
  Tags expected;  // its tags: '<' and '>' (element starts: '<' and the next byte)
  std::int32_t nul = -1;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.behaviour; }

class TagIndexListTest : public TagIndexTest,
                         public ::testing::WithParamInterface<ListCase> {};

TEST_P(TagIndexListTest, ListsWhatTheSearchesFromItsTagsWouldFind) {
  const ListCase& c = GetParam();
  index(c.bytes);
  EXPECT_EQ(listed(*index_, c.list), c.expected);
  EXPECT_EQ(index_->nul, c.nul);
  EXPECT_TRUE(index_->complete);
  EXPECT_EQ(console_, "");  // the pass reports nothing
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagIndexListTest,
    ::testing::Values(
        ListCase{
            "declaration with attributes", "<?xml version='1.0'?><a/>", 0, {{0, 20}}},
        ListCase{"stylesheet instruction is no declaration",
                 "<?xml-stylesheet href='a'?><?xml?>",
                 0,
                 {}},
        ListCase{"a line break inside the name goes on matching",
                 "<Finvoice" + crlf() + "ack>",
                 1,
                 {{0, 14}}},
        ListCase{"one tag under two names", "<Finvoice" + crlf() + "ack>", 2, {{0, 14}}},
        ListCase{
            "a longer name is not the shorter", "<Finvoiceack><Finvoice>", 1, {{13, 22}}},
        ListCase{"a '<' in the attributes begins a new tag",
                 "<Finvoice a='<Finvoice>'>",
                 1,
                 {{13, 22}}},
        ListCase{"tags in comments are passed over",
                 "<!-- <Finvoice> -- > <Finvoice> --><Finvoice>",
                 1,
                 {{35, 44}}},
        ListCase{"a comment's end needs two dashes before '>'",
                 "<!-->--><Finvoice>",
                 1,
                 {{8, 17}}},
        ListCase{"line breaks inside the comment's opening",
                 "<!" + crlf() + "--<Finvoice>-->",
                 1,
                 {}},
        ListCase{
            "tags in a CDATA section are found", "<![CDATA[<Finvoice>]]>", 1, {{9, 18}}},
        ListCase{"end tags with blanks", "</Finvoice ></ Finvoice>", 4, {{0, 11}}},
        ListCase{"element starts after each declaration only",
                 "<a><?xml?><?xml ?><!-- c --><?pi?><b><c>",
                 kElementStartList,
                 {{34, 35}}},
        ListCase{"'<<' starts an element at the first",
                 "<?xml ?><<b>",
                 kElementStartList,
                 {{8, 9}}},
        ListCase{"a NUL byte ends the pass where it stands",
                 "<Finvoice></Finvoice>ab" + nul() + "<Finvoice>",
                 1,
                 {{0, 9}},
                 23},
        ListCase{"a NUL byte inside a tag leaves it out",
                 "<Finvoice a" + nul() + ">",
                 1,
                 {},
                 11},
        ListCase{"a NUL byte inside a comment ends the pass too",
                 "<!-- " + nul() + " --><Finvoice>",
                 1,
                 {},
                 5}),
    test::BehaviourName());

TEST_F(TagIndexTest, ListsEachFitElementNameOnceWithItsEndTags) {
  index("<A/><Ab>x</Ab><A>y</A>");
  // "A B" cannot stand in a list; "Finvoice" is listed again as an element;
  // the invoice names bring four more.
  EXPECT_EQ(index_->list_count, kFirstElementList + 2 * 9);
  const int a = element_list(*index_, "A", 1);
  const int ab = element_list(*index_, "Ab/A", 2);
  ASSERT_GE(a, 0);
  ASSERT_GE(ab, 0);
  EXPECT_EQ(element_list(*index_, "A B", 3), -1);
  EXPECT_EQ(listed(*index_, a), (Tags{{0, 3}, {14, 16}}));
  EXPECT_TRUE(index_->tags[a][0].empty_element);
  EXPECT_FALSE(index_->tags[a][1].empty_element);
  EXPECT_EQ(listed(*index_, a + 1), (Tags{{18, 21}}));
  EXPECT_EQ(listed(*index_, ab), (Tags{{4, 7}}));
  EXPECT_EQ(listed(*index_, ab + 1), (Tags{{9, 13}}));
}

TEST_F(TagIndexTest, AnswersRangesWithoutReadingAndLeavesTheRestToFindTag) {
  index("<?xml?><Finvoice>x</Finvoice>" + std::string(10, ' ') + nul() + "<Finvoice>");
  TagMatch match;
  EXPECT_EQ(find_indexed(*index_, 1, 0, 100, &match), IndexAnswer::kFound);
  EXPECT_EQ(match.tag_start, 7);
  EXPECT_EQ(match.tag_end, 16);
  // The tag does not lie wholly in the range.
  EXPECT_EQ(find_indexed(*index_, 1, 0, 15, &match), IndexAnswer::kNotFound);
  EXPECT_EQ(match.tag_start, -1);
  // No further tag before the NUL byte: a range that reaches it reads it.
  EXPECT_EQ(find_indexed(*index_, 1, 17, 38, &match), IndexAnswer::kNotFound);
  EXPECT_EQ(find_indexed(*index_, 1, 17, 39, &match), IndexAnswer::kNulRead);
  // A range that finds nothing reads nothing, the NUL byte neither.
  EXPECT_EQ(find_indexed(*index_, 1, 39, 39, &match), IndexAnswer::kNotFound);
  // Past the NUL byte the pass knows nothing.
  EXPECT_EQ(find_indexed(*index_, 1, 40, 50, &match), IndexAnswer::kNotKnown);
}

TEST_F(TagIndexTest, APassEndedByAFailedReadKnowsOnlyWhatLiesBeforeIt) {
  // Three blocks; the read of the second fails.
  std::string bytes =
      "<Finvoice>" + std::string(2 * kSourceBlockSize, ' ') + "</Finvoice>";
  open(bytes);
  add_fault({FaultCall::Read, "source.xml", EIO, 1, 1});
  for (int name = 0; name < kIndexNames; ++name) index_->names[name] = kNames[name];
  build_tag_index(index_.get(), stream(), static_cast<std::int32_t>(bytes.size()));
  EXPECT_FALSE(index_->complete);
  EXPECT_EQ(index_->covered, kSourceBlockSize);
  EXPECT_EQ(console_, "");
  TagMatch match;
  EXPECT_EQ(find_indexed(*index_, 1, 0, 20, &match), IndexAnswer::kFound);
  EXPECT_EQ(find_indexed(*index_, 4, 10, kSourceBlockSize - 1, &match),
            IndexAnswer::kNotFound);
  EXPECT_EQ(find_indexed(*index_, 4, 10, kSourceBlockSize, &match),
            IndexAnswer::kNotKnown);
}

TEST_F(TagIndexTest, ListsGrowWithTheSourceUpToTheirMostTags) {
  // Many times the room a list is first given, and then a source with
  // fewer tags: each pass lists all of its own.
  const std::int32_t many = 100'000;
  std::string bytes;
  for (std::int32_t k = 0; k < many; ++k) bytes += "</Finvoice><?xml ?>";
  index(bytes);
  EXPECT_TRUE(index_->complete);
  ASSERT_EQ(index_->counts[4], many);
  ASSERT_EQ(index_->counts[0], many);
  // Every tag, also those listed before a list grew and moved.
  int wrong = 0;
  for (std::int32_t k = 0; k < many; ++k) {
    wrong +=
        index_->tags[4][k].start != k * 19 || index_->tags[4][k].end != k * 19 + 10 ||
        index_->tags[0][k].start != k * 19 + 11 || index_->tags[0][k].end != k * 19 + 18;
  }
  EXPECT_EQ(wrong, 0);
  index(bytes.substr(0, 19 * 5));
  EXPECT_TRUE(index_->complete);
  EXPECT_EQ(listed(*index_, 4).size(), 5u);

  // A list that holds its most tags (lowered here, for a list that already
  // has room for more) ends the pass before the tag that does not fit.
  const std::int32_t most = 1000;
  limit_listed_tags(index_.get(), most);
  index(bytes);
  EXPECT_FALSE(index_->complete);
  EXPECT_EQ(index_->counts[4], most);
  EXPECT_EQ(index_->counts[0], most);
  EXPECT_EQ(index_->covered, most * 19);
  TagMatch match;
  EXPECT_EQ(find_indexed(*index_, 4, index_->covered - 1, index_->covered + 20, &match),
            IndexAnswer::kNotKnown);
  EXPECT_EQ(find_indexed(*index_, 4, 0, index_->covered - 1, &match),
            IndexAnswer::kFound);
}

// Every list of random sources against the literal searches chained from
// offset 0 (each from just after the tag the one before found), the element
// starts after each declaration, and ranges that end anywhere.
void TagIndexTest::compare_with_literal_searches(const std::string& bytes,
                                                 std::mt19937* random) {
  const TagIndex& index = *index_;
  const std::int32_t last = static_cast<std::int32_t>(bytes.size()) - 1;
  std::vector<std::int32_t> starts = {0};
  for (int list = 0; list < index.list_count; ++list) {
    if (list == kElementStartList) continue;
    const char* name = index.names[list];
    Tags found;
    std::vector<bool> empty;
    std::int32_t literal_nul = -1;
    for (std::int32_t first = 0; first < last;) {
      TagMatch match;
      const ResultCode result = literal_find_tag(name, stream(), first, last, &match);
      if (result == kNulByte) literal_nul = 1;
      if (result != kSuccess || match.tag_start < 0) break;
      found.emplace_back(match.tag_start, match.tag_end);
      empty.push_back(match.empty_element);
      first = match.tag_end + 1;
      if (list < kIndexNames) starts.push_back(first);
    }
    ASSERT_EQ(listed(index, list), found) << name;
    for (std::size_t k = 0; k < empty.size(); ++k) {
      ASSERT_EQ(index.tags[list][k].empty_element != 0, empty[k]) << name << " tag " << k;
    }
    if (literal_nul > 0) {
      ASSERT_GE(index.nul, 0) << name;
    }
  }
  for (std::int32_t k = 0; k < index.counts[0]; ++k) {
    const std::int32_t first = static_cast<std::int32_t>(index.tags[0][k].end) + 1;
    std::int32_t expected = -1;
    if (literal_find_element_start(stream(), first, last, &expected) != kSuccess) {
      continue;
    }
    TagMatch match;
    const IndexAnswer answer =
        find_indexed(index, kElementStartList, first, last, &match);
    ASSERT_NE(answer, IndexAnswer::kNotKnown);
    ASSERT_EQ(match.tag_start, expected) << "element start after " << first;
  }
  std::uniform_int_distribution<std::size_t> pick(0, starts.size() - 1);
  for (int query = 0; query < 20; ++query) {
    const std::int32_t first = starts[pick(*random)];
    const std::int32_t range_last =
        std::uniform_int_distribution<std::int32_t>(first, last + 1)(*random);
    int list = std::uniform_int_distribution<int>(0, index.list_count - 1)(*random);
    if (list == kElementStartList) list = 0;
    TagMatch expected;
    const ResultCode result =
        literal_find_tag(index.names[list], stream(), first, range_last, &expected);
    TagMatch match;
    const IndexAnswer answer = find_indexed(index, list, first, range_last, &match);
    ASSERT_NE(answer, IndexAnswer::kNotKnown);
    ASSERT_EQ(answer == IndexAnswer::kNulRead, result == kNulByte)
        << index.names[list] << " " << first << ".." << range_last;
    ASSERT_EQ(match.tag_start, expected.tag_start) << index.names[list] << " " << first;
    ASSERT_EQ(match.tag_end, expected.tag_end);
    ASSERT_EQ(match.empty_element, expected.empty_element);
  }
}

// Indexes files sources that make gives and holds each against the literal
// searches; some of them must end at a NUL byte.
void TagIndexTest::compare_sources(const std::function<std::string()>& make, int files,
                                   std::mt19937* random) {
  int nul_seen = 0;
  for (int file = 0; file < files; ++file) {
    const std::string bytes = make();
    if (bytes.size() < 2) continue;
    index(bytes);
    ASSERT_TRUE(index_->complete);
    nul_seen += index_->nul >= 0 ? 1 : 0;
    compare_with_literal_searches(bytes, random);
    if (HasFatalFailure()) return;
    console_.clear();
  }
  EXPECT_GT(nul_seen, 0);
}

TEST_F(TagIndexTest, ListsWhatTheLiteralSearchesFindInRandomSources) {
  std::mt19937 random(18);
  for (const bool long_runs : {false, true}) {
    compare_sources([&] { return random_source(&random, long_runs); }, 400, &random);
    if (HasFatalFailure()) return;
  }
}

// Tags made to fall just beside the names of the lists, where most '<' are
// passed over by their first bytes and the measured length of their name:
// the names themselves and their relatives (one byte changed, cut short or
// run on, a line break, tab, space or other control byte put in), as start
// and end tags, ended by every byte that the rules treat apart, with runs of
// filler that put each '<' at every place of the 64-byte groups and near the
// end of the source.
std::string near_name_source(std::mt19937* random) {
  static const std::vector<std::string> names = {"Finvoice",
                                                 "Finvoiceack",
                                                 "FinvoiceReceiverInfo",
                                                 "?xml",
                                                 "SellerPartyDetails",
                                                 "SellerOrganisationName",
                                                 "InvoiceDetails",
                                                 "InvoiceDate",
                                                 "InvoiceRecipientIntermediatorAddress",
                                                 "InvoiceRecipientAddress",
                                                 "InvoiceRow",
                                                 "A",
                                                 "Ab"};
  static const std::vector<std::string> ends = {
      ">",     " a='1'>", "\t>",     "/>", "<", "", std::string(1, '\0'),
      "\r\n>", "x>",      "<!-- -->"};
  const auto roll = [random](std::size_t below) {
    return static_cast<std::size_t>((*random)() % below);
  };
  std::string source;
  const std::size_t count = roll(40);
  for (std::size_t k = 0; k < count; ++k) {
    source += std::string(roll(70), roll(4) == 0 ? '\n' : ' ');
    if (roll(12) == 0) {
      source += "<!-- <Finvoice> </SellerPartyDetails> <?xml?> -->";
      continue;
    }
    if (roll(60) == 0) {
      source += std::string("<\0", 2);  // a NUL byte right after the '<'
      continue;
    }
    std::string name = names[roll(names.size())];
    switch (roll(7)) {
      case 0:
        name[roll(name.size())] = static_cast<char>('A' + roll(3));
        break;
      case 1:
        name.resize(roll(name.size()) + 1);
        break;
      case 2:
        name += static_cast<char>('a' + roll(3));
        break;
      case 3:
        name.insert(roll(name.size()) + 1, roll(2) == 0 ? "\r\n" : "\n");
        break;
      case 4:
        // Other control bytes and blanks end a name or differ from it.
        name.insert(roll(name.size()) + 1, 1, "\t\x01 "[roll(3)]);
        break;
      default:
        break;
    }
    source += roll(3) == 0 ? "</" : "<";
    source += name;
    // Seldom a NUL byte follows the name, or the name ends the source.
    if (roll(40) == 0) source += std::string(1, '\0');
    if (k + 1 < count || roll(2) == 0) source += ends[roll(ends.size())];
  }
  // Seldom the source ends in a bare '<' or "</".
  if (roll(10) == 0) source += roll(2) == 0 ? "<" : "</";
  return source;
}

TEST_F(TagIndexTest, PassesOverTheTagsBesideTheNamesAsTheLiteralSearchesDo) {
  std::mt19937 random(64);
  compare_sources([&] { return near_name_source(&random); }, 1500, &random);
}

// Names that share their first eight bytes, told apart by the bytes after
// them: "Finvoice" alone of its eight bytes (no element of that name), the
// invoice and recipient names of several lengths under one head, and tags
// whose names run on from such a head or break their lines there.
TEST_F(TagIndexTest, TellsApartTheNamesThatShareTheirFirstEightBytes) {
  element_paths_ = {"InvoiceDetails/InvoiceDate",
                    "InvoiceRecipientDetails/InvoiceRecipientAddress",
                    "InvoiceRecipientIntermediatorAddress", "SellerPartyDetails"};
  std::mt19937 random(65);
  compare_sources([&] { return near_name_source(&random); }, 1500, &random);
}

// The pass keeps what it made of the names from one source to the next;
// sources indexed with other names in turn must each get lists of their own
// names, also when the names come back.
TEST_F(TagIndexTest, SourcesIndexedWithOtherNamesInTurnGetListsOfTheirOwn) {
  const std::vector<std::vector<const char*>> sets = {
      {std::begin(kElementPaths), std::end(kElementPaths)},
      {"InvoiceDetails/InvoiceDate", "InvoiceRecipientDetails/InvoiceRecipientAddress"},
      {"InvoiceRow", "A"}};
  std::mt19937 random(91);
  std::size_t turn = 0;
  compare_sources(
      [&] {
        element_paths_ = sets[turn++ % sets.size()];
        return near_name_source(&random);
      },
      600, &random);
}

TEST_F(TagIndexTest, ASourceInMemoryGivesTheListsOfTheSameFile) {
  std::mt19937 random(7);
  for (int file = 0; file < 50; ++file) {
    const std::string bytes = random_source(&random, true);
    if (bytes.size() < 2) continue;
    index(bytes);
    std::vector<Tags> from_file;
    for (int list = 0; list < index_->list_count; ++list) {
      from_file.push_back(listed(*index_, list));
    }
    const std::int32_t nul_in_file = index_->nul;
    SourceStream* memory = stream();
    close();
    open_source_memory(memory, reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<std::int64_t>(bytes.size()));
    build_tag_index(index_.get(), memory, static_cast<std::int32_t>(bytes.size()));
    for (int list = 0; list < index_->list_count; ++list) {
      ASSERT_EQ(listed(*index_, list), from_file[static_cast<std::size_t>(list)]);
    }
    ASSERT_EQ(index_->nul, nul_in_file);
    close_source(memory);
  }
}

}  // namespace
}  // namespace fvsort
