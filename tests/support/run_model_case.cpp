// Random working folders for the run model, and the helpers that put a tree
// on disk, read it back and tell two trees apart.
#include "support/run_model_case.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "support/platform_choice.h"
#include "support/random_source.h"
#include "support/temp_folder.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// Draws a working folder as a tree in memory, writes such a tree to disk, and turns trees and
// their differences into readable text. random_model_case draws the settings first, because the
// parameter file and the taken names depend on them, then fills the source folder and finally adds
// the names already in use. Files enter the tree through add_model_file, which also enters their
// folders, and write_model_tree relies on those entries. One engine serves every draw, so a
// changed draw alters the rest of the case.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\r\n";
const std::string kSource = "Incoming material/";

// Few values, so that names meet: one empty, one with bytes that the naming
// replaces, one longer than any file name.
const char* const kSellers[] = {"Seller Ltd", "Acme Oy", "", "Ab/Cd \xE4", "Acme-Oy"};
// The naming turns '.' into '_' and keeps '-', so these give "1_2_06" and "2024-05-31", as spelled
// in take_names.
const char* const kDates[] = {"1.2.06", "2024-05-31", ""};
const char* const kBuyers[] = {"K\xF6pare Ab", "Buyer", ""};

// The patterns overlap on purpose: "ab.xml" matches "*.xml", "a*", "*.*", "A?.XML" and "*". A
// source filed under one pattern is gone for the next, while one that stays is handled again.
const char* const kPatterns[] = {"*.xml", "a*", "*.*",    "?.xml", "b*",
                                 "*.txt", "*",  "A?.XML", "x*.*",  "c*.xml"};
const char* const kNames[] = {"a.xml", "A.xml", "ab.xml", "b.txt",  "b1.txt", "c.XML",
                              "d",     "x.dat", "a",      "ba.xml", ".a.xml", "c2.xml"};

int up_to(std::mt19937* dice, int most) {
  return std::uniform_int_distribution<int>(0, most)(*dice);
}

template <typename T, std::size_t N>
T pick(std::mt19937* dice, T (&items)[N]) {
  return items[static_cast<std::size_t>(up_to(dice, static_cast<int>(N) - 1))];
}

// Half of the roots are invoices, a quarter each are of the other two kinds. The number goes into
// the identifier, so that messages of one delivery differ in their bytes even when their composed
// names are equal.
std::string root(std::mt19937* dice, int number) {
  const std::string id =
      "<MessageIdentifier>M" + std::to_string(number) + "</MessageIdentifier>";
  switch (up_to(dice, 3)) {
    case 0:
      return "<Finvoiceack Version=\"1.0\">" + id + "</Finvoiceack>";
    case 1:
      return "<FinvoiceReceiverInfo><BuyerPartyDetails><BuyerOrganisationName>" +
             std::string(pick(dice, kBuyers)) +
             "</BuyerOrganisationName></BuyerPartyDetails>" + id +
             "</FinvoiceReceiverInfo>";
    default:
      break;
  }
  // A seller name longer than one file name (not on Windows, where its path
  // would pass the usual limit of a path).
  const bool long_name = !windows_build() && up_to(dice, 20) == 0;
  // With the folder "I/" a composed name has room for 253 - 2 = 251 bytes, and ".xml" brings that
  // to 255, the longest file name. A value of 300 bytes therefore has to be cut.
  const std::string seller = long_name ? std::string(300, 'L') : pick(dice, kSellers);
  return "<Finvoice Version=\"2.01\"><SellerPartyDetails><SellerOrganisationName>" +
         seller + "</SellerOrganisationName></SellerPartyDetails>" + id +
         "<InvoiceDetails><InvoiceDate Format=\"CCYYMMDD\">" + pick(dice, kDates) +
         "</InvoiceDate></InvoiceDetails></Finvoice>";
}

// The ways a delivery may end before it is complete.
std::string cut_tail(std::mt19937* dice, int number) {
  switch (up_to(dice, 3)) {
    case 0:
      return kDecl + "<Finvoice><SellerPartyDetails><SellerOrg";
    case 1:
      return kDecl + "<Finvoiceack Vers";
    case 2:
      return kDecl;
    default:
      break;
  }
  // The length runs from 0 to one byte less than the whole, so the cut may fall anywhere, even
  // inside the declaration, and the message is never complete.
  const std::string whole = kDecl + root(dice, number);
  return whole.substr(
      0, static_cast<std::size_t>(up_to(dice, static_cast<int>(whole.size()) - 1)));
}

// A delivery of messages: each behind its own declaration, all inside one
// wrapper, or each in a SOAP envelope; perhaps cut, perhaps with a NUL.
std::string delivery(std::mt19937* dice, int most_messages) {
  const int messages = 1 + up_to(dice, most_messages - 1);
  const int style = up_to(dice, 3);
  std::string bytes = style == 1 ? kDecl + "<Finvoices>\r\n" : "";
  for (int m = 0; m < messages; ++m) {
    if (style == 1) {
      bytes += root(dice, m) + "\r\n";
    } else if (style == 2) {
      bytes += kDecl + "<SOAP-ENV:Envelope><SOAP-ENV:Body>" + root(dice, m) +
               "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
    } else {
      bytes += kDecl + root(dice, m) + "\r\n";
    }
  }
  const bool cut = up_to(dice, 6) == 0;
  // A wrapped delivery is cut by leaving out the wrapper's end tag, and only in half of the cases
  // drawn as cut. The other styles get an unfinished tail instead.
  if (style == 1 && !(cut && up_to(dice, 1) == 0)) bytes += "</Finvoices>\r\n";
  if (cut && style != 1) bytes += cut_tail(dice, messages);
  if (up_to(dice, 9) == 0) {
    // The position may equal the size, so the NUL can also be the last byte.
    bytes.insert(static_cast<std::size_t>(up_to(dice, static_cast<int>(bytes.size()))), 1,
                 '\0');
  }
  return bytes;
}

std::string random_file(std::mt19937* dice, int most_messages) {
  switch (up_to(dice, 9)) {
    case 0:
      return "";
    case 1:
      return "plain text, no message\r\n";
    case 2:
      return random_source(dice, {4, 3, 20, 0.1});
    default:
      return delivery(dice, most_messages);
  }
}

// Names that stand before the run, so that the naming must number on.
void take_names(std::mt19937* dice, const ModelSettings& settings, ModelTree* tree) {
  const std::string invoices = settings.invoice_folder + "/";
  // The gaps in the numbers matter. With "Seller_Ltd_1_2_06.xml" and its "_2" taken, the first
  // such message gets "_1" and the second must skip to "_3". Each name is added with a chance of
  // one in four.
  const std::string taken[] = {
      invoices + "Seller_Ltd_1_2_06.xml",  invoices + "Seller_Ltd_1_2_06_2.xml",
      invoices + "Acme_Oy_2024-05-31.xml", invoices + "_.xml",
      "Feedback/Finvoiceack.xml",          "Feedback/Finvoiceack_2.xml",
      "Receiver messages/Buyer.xml",       kSource + "Archive/a.xml",
      kSource + "Archive/b.txt",           kSource + "Archive/d",
      kSource + "Archive/a_1.xml",         invoices + std::string(251, 'L') + ".xml"};
  for (const std::string& path : taken) {
    if (up_to(dice, 3) == 0) add_model_file(tree, path, "taken before the run");
  }
  if (!windows_build() && up_to(dice, 3) == 0) {
    add_model_file(tree, invoices + std::string(251, 'L') + ".xml",
                   "taken before the run");
  }
  // This makes "sub.xml" a folder, which "*.xml" matches but the run must pass over.
  if (up_to(dice, 5) == 0) add_model_file(tree, kSource + "sub.xml/inner.xml", "deeper");
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (const char c : bytes.substr(0, 400)) {
    // A plain char may be negative, which would break both the range test and the index into kHex.
    // Byte 0xE4 gives kHex[14] and kHex[4], printed as \xE4.
    const auto b = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b >= 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += std::string("\\x") + kHex[b >> 4] + kHex[b & 15];
    } else {
      out += c;
    }
  }
  return bytes.size() > 400 ? out + "..." : out;
}

}  // namespace

void add_model_file(ModelTree* tree, const std::string& path, const std::string& bytes) {
  (*tree)[path] = bytes;
  // Indexing the map creates a missing folder entry with no bytes and leaves an existing one as it
  // is. "Feedback/Finvoiceack.xml" adds "Feedback/", and a path without '/' adds no folder.
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    (*tree)[path.substr(0, slash + 1)];
  }
}

ModelCase random_model_case(std::mt19937* dice, bool lowered_bound) {
  ModelCase c;
  for (int p = 1 + up_to(dice, 3); p > 0; --p)
    c.settings.patterns.push_back(pick(dice, kPatterns));
  if (up_to(dice, 3) == 0) c.settings.invoice_folder = "I";
  if (lowered_bound) c.bound = up_to(dice, 1) == 0 ? 8 : 16;
  add_model_file(&c.tree, "Param.txt", model_parameter_file(c.settings));
  // Names may repeat among the one to six draws. The later file then replaces the earlier one, so
  // the folder can hold fewer sources than were drawn.
  for (int s = 1 + up_to(dice, 5); s > 0; --s) {
    std::string name = pick(dice, kNames);
    // Windows takes a name in another letter case for the same name.
    if (windows_build() && name == "A.xml") name = "A2.xml";
    add_model_file(&c.tree, kSource + name, random_file(dice, lowered_bound ? 40 : 6));
  }
  take_names(dice, c.settings, &c.tree);
  return c;
}

void write_model_tree(const std::string& root, const ModelTree& tree) {
  // The map's order puts "Feedback/" before any path that starts with it, so a folder is made
  // before its files are written.
  for (const auto& [path, bytes] : tree) {
    if (path.back() == '/') {
      fs::create_directories(root + "/" + path);
    } else {
      write_bytes(root + "/" + path, bytes);
    }
  }
}

std::string model_tree_difference(const ModelTree& expected, const ModelTree& actual) {
  std::string lines;
  for (const auto& [path, bytes] : expected) {
    const auto found = actual.find(path);
    if (found == actual.end()) {
      lines += "missing: " + path + " (" + std::to_string(bytes.size()) + " bytes)\n";
    } else if (found->second != bytes) {
      lines += "differs: " + path + "\n  expected: " + printable(bytes) +
               "\n  actual:   " + printable(found->second) + "\n";
    }
  }
  // Shared paths were compared above, so only those absent from the expected tree remain to be
  // reported.
  for (const auto& [path, bytes] : actual) {
    if (expected.count(path) == 0) {
      lines += "extra: " + path + " (" + std::to_string(bytes.size()) +
               " bytes): " + printable(bytes.substr(0, 80)) + "\n";
    }
  }
  return lines;
}

std::string describe_model_case(const ModelCase& c) {
  std::string text =
      "bound " +
      (c.bound == 0 ? std::string("as the run sets it") : std::to_string(c.bound)) + "\n";
  for (const auto& [path, bytes] : c.tree) {
    if (path.back() != '/') text += path + ": " + printable(bytes) + "\n";
  }
  return text;
}

void remove_nul_bytes(ModelTree* tree) {
  for (auto& [path, bytes] : *tree) {
    if (path.compare(0, kSource.size(), kSource) != 0) continue;
    // A further '/' marks a folder or something inside one, such as the archive, whose bytes must
    // stay as they are.
    if (path.find('/', kSource.size()) != std::string::npos) continue;
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
  }
}

}  // namespace fvsort::test
