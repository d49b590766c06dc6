// Randomized comparison of find_tag and read_element_text with their literal
// byte-at-a-time versions: the same results, reports and stream positions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/platform_faulty.h"
#include "support/literal_scanner.h"
#include "xmlscan/element_value_reader.h"
#include "xmlscan/scan_fixture.h"
#include "xmlscan/source_stream.h"
#include "xmlscan/tag_index.h"
#include "xmlscan/tag_scanner.h"

namespace fvsort {
namespace {

using test::literal_find_tag;
using test::literal_read_element_text;

// FVSORT_RANDOM_SEED=<number> repeats a run that failed.
std::uint64_t suite_seed() {
  const char* text = std::getenv("FVSORT_RANDOM_SEED");
  return text ? std::strtoull(text, nullptr, 10) : 20261222;
}

class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  /// A number from low to high, both included.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
  }
  /// True with the given chance in percent.
  bool percent(int chance) { return between(0, 99) < chance; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(
        between(0, static_cast<std::int64_t>(items.size()) - 1))];
  }

 private:
  std::mt19937_64 engine_;
};

const std::vector<std::string> kTagNames = {
    "?xml",        "Finvoice",
    "Finvoiceack", "FinvoiceReceiverInfo",
    "/Finvoice",   "/Finvoiceack",
    "A",           "AB",
    "ABA",         "B",
    "/A",          "/AB",
    "/B",          "?x",
    "Fin",         "a",
};

// Names beyond those that callers use: prefixes, bytes that end names or
// start comments, a line break or a blank inside.
const std::vector<std::string> kOddNames = {
    "!", "!--", "-", "/", "?", ">", "A>", "A B", "A\r\nB", "<A", "A/", "'", "\xE4",
};

const std::vector<std::string> kPieces = {
    "<",    ">",  "!",   "-",         "/",   "?",     "\r",    "\n", "\r\n",
    " ",    "\t", "'",   "\"",        "=",   "<!--",  "-->",   "--", "- ->",
    "--->", "<!", "<!-", "<![CDATA[", "]]>", "/>",    "<?xml", "?>", "<!DOCTYPE x>",
    "A",    "B",  "a",   "x",         "Fin", "voice", "ack",
};

// A tag of one of the known names, whole, cut short, run on or broken by a
// line break, with or without attributes, '/' and '>'; *name is the name it
// was made from.
std::string random_tag(Dice* dice, std::string* name) {
  *name = dice->pick(kTagNames);
  std::string written = *name;
  if (dice->percent(20)) {
    written = written.substr(0, static_cast<std::size_t>(dice->between(
                                    0, static_cast<std::int64_t>(written.size()))));
  }
  if (dice->percent(10)) written += dice->pick(kTagNames);
  if (dice->percent(15)) {
    written.insert(static_cast<std::size_t>(
                       dice->between(0, static_cast<std::int64_t>(written.size()))),
                   dice->percent(50) ? "\r\n" : "\n");
  }
  std::string tag = "<" + written;
  if (dice->percent(30))
    tag += dice->pick(std::vector<std::string>{" ", "\t", "\r\n", "/"});
  if (dice->percent(20)) tag += "a='" + dice->pick(kPieces) + "'";
  if (dice->percent(20))
    tag += dice->pick(std::vector<std::string>{"/", " /", "/\r\n", "/ "});
  if (dice->percent(90)) tag += ">";
  return tag;
}

// Bytes rich in what the scanner looks at: tags of the known names, comments
// and loose markup.
std::string random_bytes(Dice* dice, std::size_t length, int nul_chance,
                         std::vector<std::string>* names = nullptr) {
  std::string bytes;
  std::string name;
  while (bytes.size() < length) {
    const std::int64_t kind = dice->between(0, 9);
    if (kind < 4) {
      bytes += random_tag(dice, &name);
      if (names) names->push_back(name);
    } else if (kind < 8) {
      bytes += dice->pick(kPieces);
    } else {
      bytes += static_cast<char>(dice->between(0x20, 0x7e));
    }
    if (dice->percent(nul_chance)) bytes += '\0';
  }
  return bytes;
}

// A place in a large file where a tag, perhaps behind a comment, was put so
// that a block boundary can be laid across it.
struct Spot {
  std::int64_t offset;
  std::int64_t length;
  std::string name;
};

// A source file and its two streams, one per variant, always given the same
// operations so that a negative first means the same position for both.
class ComparisonTest : public test::ScanTest {
 protected:
  void TearDown() override {
    close_literal();
    ScanTest::TearDown();
  }
  // Writes the file and opens it as stream() for the fast variant and as
  // literal_ for the literal one.
  void open_both(const std::string& bytes) {
    close_literal();
    ASSERT_NO_FATAL_FAILURE(open(bytes));
    ASSERT_TRUE(open_source(literal_.get(), path_.c_str()));
    literal_open_ = true;
  }
  void close_literal() {
    if (literal_open_) close_source(literal_.get());
    literal_open_ = false;
  }
  // Places both streams at offset with the block starting there, so that the
  // next block boundary lies kSourceBlockSize bytes on.
  void prime(std::int64_t offset) {
    for (SourceStream* stream : {stream(), literal_.get()}) {
      unsigned char byte = 0;
      ASSERT_TRUE(seek_source(stream, offset));
      read_source_byte(stream, &byte);
      ASSERT_TRUE(seek_source(stream, offset));
    }
  }
  // Runs a call on one stream with an optional read failure planned, and
  // returns what the console got.
  template <typename Call>
  std::string run(bool fail_read, int skip, Call call) {
    console_.clear();
    if (fail_read) add_fault({FaultCall::Read, "source.xml", EIO, skip, 1});
    call();
    if (fail_read) {
      reset_faults();
      capture_console(&console_);
    }
    return console_;
  }

  void random_range(Dice* dice, std::int64_t size, bool large, std::int32_t* first,
                    std::int32_t* last);

  std::vector<Spot> spots_;     // of the current file
  std::string spot_name_;       // of the spot random_range() chose, if any
  std::int64_t boundary_ = -1;  // block boundary random_range() placed, or -1

  std::unique_ptr<SourceStream> literal_ = std::make_unique<SourceStream>();
  bool literal_open_ = false;
};

// A file for a group of cases: mostly small, with the names of its tags in
// *names; some larger than a block, with spots. A NUL byte here and there in
// some of them.
std::string random_file(Dice* dice, bool* large, std::vector<Spot>* spots,
                        std::vector<std::string>* names) {
  const int nul_chance = dice->percent(70) ? 0 : static_cast<int>(dice->between(1, 4));
  *large = dice->percent(4);
  spots->clear();
  names->clear();
  if (!*large) {
    return random_bytes(dice, static_cast<std::size_t>(dice->between(0, 120)), nul_chance,
                        names);
  }
  std::string bytes = random_bytes(dice,
                                   static_cast<std::size_t>(dice->between(
                                       kSourceBlockSize + 100, 2 * kSourceBlockSize)),
                                   nul_chance / 4);
  static const std::vector<std::string> kBefore = {
      "", "", "<!-- x --", "<!-- --\r\n>", "\r\n", "<!", "<"};
  for (int k = 0; k < 12; ++k) {
    Spot spot;
    const std::string snippet = dice->pick(kBefore) + random_tag(dice, &spot.name);
    spot.offset = dice->between(kSourceBlockSize + 50,
                                static_cast<std::int64_t>(bytes.size()) - 40);
    spot.length = static_cast<std::int64_t>(snippet.size());
    bytes.replace(static_cast<std::size_t>(spot.offset), snippet.size(), snippet);
    spots->push_back(spot);
  }
  return bytes;
}

// A range for one case: inside the file, partly past its end, empty, or
// reversed; with first negative now and then. For a large file the range
// lies near a block boundary that prime() has placed.
void ComparisonTest::random_range(Dice* dice, std::int64_t size, bool large,
                                  std::int32_t* first, std::int32_t* last) {
  std::int64_t from = dice->between(0, size + 2);
  spot_name_.clear();
  boundary_ = -1;
  if (large && !spots_.empty() && dice->percent(60)) {
    // The boundary falls on a byte of a spot, or just after it.
    const Spot& spot = dice->pick(spots_);
    const std::int64_t boundary = spot.offset + dice->between(0, spot.length);
    from = spot.offset - dice->between(0, 40);
    prime(boundary - kSourceBlockSize);
    boundary_ = boundary;
    spot_name_ = spot.name;
  } else if (large && dice->percent(70)) {
    const std::int64_t boundary = dice->between(kSourceBlockSize, size);
    from = boundary - dice->between(0, 300);
    prime(boundary - kSourceBlockSize);
    boundary_ = boundary;
  } else if (dice->percent(20)) {
    prime(dice->between(0, size + 1));
  }
  std::int64_t to = 0;
  const std::int64_t shape = dice->between(0, 9);
  if (shape == 0) {
    to = from - dice->between(0, 2);
  } else if (shape == 1) {
    to = size - 1;
  } else if (shape == 2) {
    to = size + dice->between(0, 1000);
  } else {
    to = from + dice->between(0, large ? 600 : size + 2);
  }
  *first = static_cast<std::int32_t>(from);
  *last = static_cast<std::int32_t>(to);
  if (dice->percent(8)) {
    // The stream's own position, which both streams share.
    *first = -1;
    if (!large && dice->percent(50)) prime(dice->between(0, size + 1));
    boundary_ = -1;
  }
}

// How often each kind of outcome came up, so that a generator that no longer
// reaches some outcome shows.
struct Outcomes {
  int found = 0;
  int empty_element = 0;
  int near_boundary = 0;  // found with the tag across a block boundary
  int value = 0;          // a value of at least one byte
  int nul = 0;
  int failed = 0;
};

TEST_F(ComparisonTest, FindTagMatchesTheLiteralSearch) {
  const std::uint64_t seed = suite_seed();
  Dice dice(seed);
  constexpr int kCases = 100000;
  int done = 0;
  Outcomes seen;
  for (int group = 0; done < kCases; ++group) {
    bool large = false;
    std::vector<std::string> names;  // of the tags in a small file
    const std::string bytes = random_file(&dice, &large, &spots_, &names);
    ASSERT_NO_FATAL_FAILURE(open_both(bytes));
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    const int cases = large ? 40 : 20;
    for (int k = 0; k < cases; ++k, ++done) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", group " + std::to_string(group) +
                   ", case " + std::to_string(k));
      std::string name;
      if (dice.percent(8)) {
        name = dice.pick(kOddNames);
      } else if (dice.percent(10)) {
        name = random_bytes(&dice, static_cast<std::size_t>(dice.between(1, 3)), 0);
        if (name.find('\0') != std::string::npos || name.empty()) name = "A";
      } else if (!names.empty() && dice.percent(40)) {
        name = dice.pick(names);
      } else {
        name = dice.pick(kTagNames);
      }
      std::int32_t first = 0, last = 0;
      random_range(&dice, size, large, &first, &last);
      if (!spot_name_.empty() && dice.percent(60)) name = spot_name_;
      const bool fail_read = dice.percent(2);
      const int skip = static_cast<int>(dice.between(0, 2));

      TagMatch fast, literal;
      int fast_result = -1, literal_result = -1;
      const std::string fast_console = run(fail_read, skip, [&] {
        fast_result = find_tag(name.c_str(), stream(), first, last, &fast);
      });
      const std::string literal_console = run(fail_read, skip, [&] {
        literal_result =
            literal_find_tag(name.c_str(), literal_.get(), first, last, &literal);
      });
      const bool same = fast_result == literal_result &&
                        fast.tag_start == literal.tag_start &&
                        fast.tag_end == literal.tag_end &&
                        fast.empty_element == literal.empty_element &&
                        fast_console == literal_console &&
                        source_position(*stream()) == source_position(*literal_);
      if (fast.tag_start >= 0) {
        ++seen.found;
        if (fast.empty_element) ++seen.empty_element;
        if (fast.tag_start < boundary_ && fast.tag_end >= boundary_) ++seen.near_boundary;
      }
      if (fast_result == kNulByte) ++seen.nul;
      if (fast_result == kIoFailed) ++seen.failed;
      ASSERT_TRUE(same) << "name '" << name << "' first " << first << " last " << last
                        << (fail_read ? " read failure" : "") << "\nfast: " << fast_result
                        << " " << fast.tag_start << " " << fast.tag_end << " "
                        << fast.empty_element << " at " << source_position(*stream())
                        << " '" << fast_console << "'\nliteral: " << literal_result << " "
                        << literal.tag_start << " " << literal.tag_end << " "
                        << literal.empty_element << " at " << source_position(*literal_)
                        << " '" << literal_console
                        << "'\nbytes: " << ::testing::PrintToString(bytes.substr(0, 400));
    }
  }
  // Each outcome comes up thousands or hundreds of times with any seed; far
  // fewer means the cases no longer reach it.
  EXPECT_GT(seen.found, 3000);
  EXPECT_GT(seen.empty_element, 500);
  EXPECT_GT(seen.near_boundary, 200);
  EXPECT_GT(seen.nul, 500);
  EXPECT_GT(seen.failed, 200);
}

// A and B more often than the others, so that paths meet their elements.
const std::vector<std::string> kElementNames = {"A", "B", "A", "B", "AB", "C"};

const std::vector<std::string> kMarkup = {
    "<!-- ", " -->", "<![CDATA[", "]]>", "\r\n", "\n", "text", " ",
    "&amp;", "x",    "<",         ">",   "/",    "\r", "-",
};

// Element-shaped bytes: start, end and empty-element tags of a few names,
// comments, CDATA, line breaks and text, in no order.
std::string random_elements(Dice* dice, std::size_t length, int nul_chance) {
  std::string bytes;
  while (bytes.size() < length) {
    const std::int64_t kind = dice->between(0, 9);
    const std::string& name = dice->pick(kElementNames);
    if (kind < 3) {
      bytes += "<" + name + (dice->percent(20) ? " a='v'" : "") + ">";
    } else if (kind < 6) {
      bytes += "</" + name + (dice->percent(10) ? "\r\n" : "") + ">";
    } else if (kind < 7) {
      bytes += "<" + name + (dice->percent(50) ? "/>" : " />");
    } else {
      bytes += dice->pick(kMarkup);
    }
    if (dice->percent(nul_chance)) bytes += '\0';
  }
  return bytes;
}

// Nested elements of a few names with text, markup and line breaks between
// them; the path of every element made, below prefix, goes into *paths.
std::string random_tree(Dice* dice, int depth, int nul_chance, const std::string& prefix,
                        std::vector<std::string>* paths) {
  static const std::vector<std::string> kContent = {
      "text", "x", " ", "\r\n", "\n", "&amp;", "<!-- <A>c</A> -->", "<![CDATA[</A>]]>",
      "-",    "<", ">",
  };
  std::string bytes;
  const std::int64_t children = dice->percent(10) ? 0 : dice->between(1, 3);
  for (std::int64_t k = 0; k < children; ++k) {
    if (depth == 0 || dice->percent(30)) {
      bytes += dice->pick(kContent);
    } else {
      const std::string& name = dice->pick(kElementNames);
      const std::string path =
          prefix.empty() ? name : prefix + (dice->percent(50) ? "/" : "\\") + name;
      paths->push_back(path);
      const std::string start = "<" + name + (dice->percent(20) ? " a='>'" : "") +
                                (dice->percent(10) ? "\r\n" : "");
      if (dice->percent(10)) {
        bytes += start + "/>";
      } else {
        bytes += start + ">" + random_tree(dice, depth - 1, nul_chance, path, paths) +
                 "</" + name + ">";
      }
    }
    if (dice->percent(nul_chance)) bytes += '\0';
  }
  return bytes;
}

std::string random_path(Dice* dice) {
  std::string path;
  const std::int64_t parts = dice->percent(5) ? 0 : dice->between(1, 3);
  for (std::int64_t i = 0; i < parts; ++i) {
    if (i > 0) path += dice->percent(50) ? "/" : "\\";
    if (!dice->percent(3)) path += dice->pick(kElementNames);
  }
  if (dice->percent(5)) path += "/";
  if (dice->percent(2))
    path = std::string(static_cast<std::size_t>(dice->between(99, 102)), 'A');
  return path;
}

TEST_F(ComparisonTest, ReadElementTextMatchesTheLiteralReader) {
  const std::uint64_t seed = suite_seed();
  Dice dice(seed + 1);
  constexpr int kCases = 100000;
  int done = 0;
  Outcomes seen;
  for (int group = 0; done < kCases; ++group) {
    const bool large = dice.percent(3);
    const int nul_chance = dice.percent(75) ? 0 : 1;
    std::string bytes;
    std::vector<std::string> paths;  // of the elements of a tree
    if (large) {
      while (static_cast<std::int64_t>(bytes.size()) < kSourceBlockSize + 3000) {
        bytes += random_tree(&dice, 3, 0, "", &paths);
      }
    } else if (dice.percent(50)) {
      bytes = random_tree(&dice, 3, nul_chance, "", &paths);
    } else {
      bytes = random_elements(&dice, static_cast<std::size_t>(dice.between(0, 150)),
                              nul_chance);
    }
    spots_.clear();
    ASSERT_NO_FATAL_FAILURE(open_both(bytes));
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    for (int k = 0; k < 20; ++k, ++done) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", group " + std::to_string(group) +
                   ", case " + std::to_string(k));
      const std::string path =
          !paths.empty() && dice.percent(60) ? dice.pick(paths) : random_path(&dice);
      std::int32_t first = 0, last = 0;
      random_range(&dice, size, large, &first, &last);
      if (!large && dice.percent(50)) {
        // The whole file, as for a message's content, so that paths find values.
        first = 0;
        last = static_cast<std::int32_t>(size) - 1;
      }
      const std::int32_t capacity = static_cast<std::int32_t>(dice.between(-1, 40));
      const bool fail_read = dice.percent(2);
      const int skip = static_cast<int>(dice.between(0, 3));

      char fast_value[64], literal_value[64];
      std::int32_t fast_length = -7, literal_length = -7;
      int fast_result = -1, literal_result = -1;
      const std::string fast_console = run(fail_read, skip, [&] {
        fast_result = read_element_text(path.c_str(), stream(), first, last, fast_value,
                                        capacity, &fast_length);
      });
      const std::string literal_console = run(fail_read, skip, [&] {
        literal_result =
            literal_read_element_text(path.c_str(), literal_.get(), first, last,
                                      literal_value, capacity, &literal_length);
      });
      const bool same =
          fast_result == literal_result && fast_length == literal_length &&
          fast_length >= 0 && fast_length <= (capacity > 0 ? capacity : 0) &&
          std::string(fast_value, static_cast<std::size_t>(fast_length)) ==
              std::string(literal_value, static_cast<std::size_t>(literal_length)) &&
          fast_console == literal_console &&
          source_position(*stream()) == source_position(*literal_);
      if (fast_length > 0) ++seen.value;
      if (fast_result == kNulByte) ++seen.nul;
      if (fast_result == kIoFailed) ++seen.failed;
      ASSERT_TRUE(same) << "path '" << path << "' first " << first << " last " << last
                        << " capacity " << capacity << (fail_read ? " read failure" : "")
                        << "\nfast: " << fast_result << " length " << fast_length
                        << " at " << source_position(*stream()) << " '" << fast_console
                        << "'\nliteral: " << literal_result << " length "
                        << literal_length << " at " << source_position(*literal_) << " '"
                        << literal_console
                        << "'\nbytes: " << ::testing::PrintToString(bytes.substr(0, 400));
    }
  }
  EXPECT_GT(seen.value, 3000);
  EXPECT_GT(seen.nul, 300);
  EXPECT_GT(seen.failed, 100);
}

// Element values read while the one pass's lists of their names are in use:
// ranges after a root's start tag are answered from the lists, any other
// range walks the bytes; both must give the literal reader's value, result
// and report. (The index reads nothing, so a read failure is not planned.)
TEST_F(ComparisonTest, ReadElementTextFromTheIndexMatchesTheLiteralReader) {
  const std::uint64_t seed = suite_seed();
  Dice dice(seed + 2);
  static const char* const kStructure[kIndexNames] = {
      "?xml",      "Finvoice",     "Finvoiceack",          "FinvoiceReceiverInfo",
      "/Finvoice", "/Finvoiceack", "/FinvoiceReceiverInfo"};
  auto index = std::make_unique<TagIndex>();
  std::copy(kStructure, kStructure + kIndexNames, index->names);
  int from_index = 0;
  Outcomes seen;
  for (int group = 0; group < 3000; ++group) {
    const int nul_chance = dice.percent(80) ? 0 : 1;
    std::string bytes;
    std::vector<std::string> paths;
    std::vector<std::pair<std::int32_t, std::int32_t>> contents;
    for (std::int64_t m = dice.between(1, 3); m > 0; --m) {
      bytes += dice.percent(70) ? "<?xml?>" : dice.pick(kPieces);
      bytes += dice.percent(80) ? "<Finvoice>" : "<Finvoice a='/'\r\n>";
      const auto first = static_cast<std::int32_t>(bytes.size());
      bytes += random_tree(&dice, 3, nul_chance, "", &paths);
      contents.emplace_back(first, static_cast<std::int32_t>(bytes.size()) - 1);
      bytes += "</Finvoice>";
    }
    spots_.clear();
    ASSERT_NO_FATAL_FAILURE(open_both(bytes));
    clear_element_names(index.get());
    for (const std::string& path : paths) add_element_names(index.get(), path.c_str());
    add_element_names(index.get(), random_path(&dice).c_str());
    build_tag_index(index.get(), stream(), static_cast<std::int32_t>(bytes.size()));
    use_index_for_elements(index.get(), stream());
    for (int k = 0; k < 10; ++k) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", group " + std::to_string(group) +
                   ", case " + std::to_string(k));
      const std::string path =
          !paths.empty() && dice.percent(80) ? dice.pick(paths) : random_path(&dice);
      std::int32_t first = 0, last = 0;
      if (dice.percent(80)) {
        const auto& content = contents[static_cast<std::size_t>(
            dice.between(0, static_cast<std::int64_t>(contents.size()) - 1))];
        first = content.first;
        last = dice.percent(80)
                   ? content.second
                   : static_cast<std::int32_t>(dice.between(
                         content.first, static_cast<std::int64_t>(bytes.size())));
      } else {
        random_range(&dice, static_cast<std::int64_t>(bytes.size()), false, &first,
                     &last);
        // A negative first reads from where the stream stands, which the index
        // leaves elsewhere than the literal searches do.
        if (first < 0) first = 0;
      }
      if (index_for_elements(stream(), first) != nullptr) ++from_index;
      const std::int32_t capacity = static_cast<std::int32_t>(dice.between(0, 40));
      char fast_value[64], literal_value[64];
      std::int32_t fast_length = -7, literal_length = -7;
      int fast_result = -1, literal_result = -1;
      const std::string fast_console = run(false, 0, [&] {
        fast_result = read_element_text(path.c_str(), stream(), first, last, fast_value,
                                        capacity, &fast_length);
      });
      const std::string literal_console = run(false, 0, [&] {
        literal_result =
            literal_read_element_text(path.c_str(), literal_.get(), first, last,
                                      literal_value, capacity, &literal_length);
      });
      if (fast_length > 0) ++seen.value;
      if (fast_result == kNulByte) ++seen.nul;
      ASSERT_EQ(fast_result, literal_result)
          << "path '" << path << "' " << first << ".." << last
          << "\nbytes: " << ::testing::PrintToString(bytes);
      ASSERT_EQ(std::string(fast_value, static_cast<std::size_t>(fast_length)),
                std::string(literal_value, static_cast<std::size_t>(literal_length)))
          << "path '" << path << "' " << first << ".." << last;
      ASSERT_EQ(fast_console, literal_console);
    }
    use_index_for_elements(nullptr, nullptr);
  }
  EXPECT_GT(from_index, 10000);
  EXPECT_GT(seen.value, 3000);
  EXPECT_GT(seen.nul, 100);
}

}  // namespace
}  // namespace fvsort
