// Random source files built from pieces that the tag search treats in every
// one of its ways, with prologs and wrappers that hold several roots.
#include "support/random_source.h"

#include <iterator>

namespace fvsort::test {
namespace {

// Builds a source text by appending randomly drawn fragments to one string, with no check that the
// result is well formed. For each message, random_source appends noise, perhaps a declaration and
// a prolog, more noise, and then a root or a wrapper that may hold several. The helpers all draw
// from the caller's engine, so the seed and the order of the draws together decide the text.
// Adding or dropping a draw, or changing a table's length, alters what a seed gives.
const char* const kDeclarations[] = {
    "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>",
    "<?xml version='1.0'?>",
    "<?xml\r\n version=\"1.0\"?>",
    "<?xml version=\"1.0\" encoding=\"iso-8859-15\"?>\r\n",
};

// Each entry is closed by the entry of kEnds at the same index, so both tables must keep the same
// length and order. The first three must stay one plain start tag of each kind, since add_root
// nests only those.
const char* const kRoots[] = {
    "<Finvoice Version=\"2.01\">",
    "<Finvoiceack>",
    "<FinvoiceReceiverInfo>",
    "<Finvoice>",
    "<Finvoice/>",
    "<Fin\r\nvoice>",
    "<Finvoice\r\nack>",
    "<FinvoiceReceiverInfo\r\n Version=\"1.0\">",
};

const char* const kEnds[] = {
    "</Finvoice>",
    "</Finvoiceack>",
    "</FinvoiceReceiverInfo>",
    "</Finvoice >",
    "</Finvoice>",
    "</Fin\r\nvoice>",
    "</Finvoiceack>",
    "</FinvoiceReceiverInfo>",
};

const char* const kNoise[] = {
    "<!-- <Finvoice> -->",
    "<!-- x -- > <?xml version=\"1.0\"?> -->",
    "<!-->",
    "-->",
    "<!--",
    "<!---->",
    "<!-- <Finvoiceack></Finvoiceack> --->",
    "<![CDATA[<Finvoice>]]>",
    "<![CDATA[</Finvoice>]]>",
    "<!DOCTYPE Finvoice>",
    "<",
    ">",
    "<Fin",
    "<FinvoiceX>",
    "</ Finvoice>",
    "/",
    "abc ",
    "\r\n",
    "\n",
    "\"ISO-8859-15\"",
    "'ISO-8859-15'",
    "<?xml?>",
    "<?xml-stylesheet href=\"a.xsl\"?>",
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">",
    "<SOAP-ENV:Body>",
    "</SOAP-ENV:Body></SOAP-ENV:Envelope>",
    "<SellerOrganisationName>Seller Ltd</SellerOrganisationName>",
    "<InvoiceDate>1.2.06</InvoiceDate>",
    "<SellerPartyDetails>",
    "</SellerPartyDetails>",
    "<SellerPartyDetails/>",
    "<Seller\r\nPartyDetails>",
    "<SellerOrganisationName/>",
    // One element of the table, in two pieces for the line length.
    ("<InvoiceDetails><InvoiceDate "
     "Format=\"CCYYMMDD\">20060131</InvoiceDate></InvoiceDetails>"),
    "</InvoiceDate\r\n>",
    "<InvoiceDateX>",
    "<Finvoice a='<b>'>",
    "<Finvoice a='x>y'>",
    "</Finvoice",
    "<?xml version=\"1.0\"?>",
    "<Finvoiceack/>",
    "</FinvoiceReceiverInfo>",
};

template <typename T, std::size_t N>
const char* pick(std::mt19937* random, T (&pieces)[N]) {
  // The distribution includes both its bounds, hence N - 1.
  return pieces[std::uniform_int_distribution<std::size_t>(0, N - 1)(*random)];
}

int up_to(std::mt19937* random, int most) {
  return std::uniform_int_distribution<int>(0, most)(*random);
}

// Appends 0 to noise_per_gap pieces. About one in eight is a run of 'x', perhaps of length 0, and
// the others come from kNoise. Neither limit may be negative, because the distribution needs an
// upper bound no lower than 0.
void add_noise(std::mt19937* random, const RandomSourceProfile& profile,
               std::string* source) {
  for (int n = up_to(random, profile.noise_per_gap); n > 0; --n) {
    if (up_to(random, 7) == 0) {
      source->append(static_cast<std::size_t>(up_to(random, profile.filler_length)), 'x');
    } else {
      source->append(pick(random, kNoise));
    }
  }
}

// Pieces that may stand between a declaration and its first element.
const char* const kPrologPieces[] = {
    "<?xml-stylesheet type=\"text/xsl\" href=\"Finvoice.xsl\"?>",
    "<!-- <Finvoices> -->",
    "<!--\r\n a comment -->",
    "<!DOCTYPE Finvoice SYSTEM \"Finvoice.dtd\">",
    "<?pi data?>",
    "\r\n",
    "<\r\n!-- split -->",
    "<\r\n?pi?>",
    "<!-- x -- > <Finvoices> -->",
    "<![CDATA[x]]>",
};

// Wrapper elements that hold several roots, start and end.
const char* const kWrappers[][2] = {
    {"<Finvoices>", "</Finvoices>"},
    {"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
     "<SOAP-ENV:Header/><SOAP-ENV:Body>",
     "</SOAP-ENV:Body></SOAP-ENV:Envelope>"},
    {"<a>", "</a>"},
    {"<\r\nFinvoices\r\n>", ""},
};

void add_prolog(std::mt19937* random, std::string* source) {
  for (int n = up_to(random, 2); n > 0; --n) source->append(pick(random, kPrologPieces));
}

// A root with noise inside, sometimes a whole message nested in it, and
// mostly its own end tag (sometimes another one or none).
void add_root(std::mt19937* random, const RandomSourceProfile& profile,
              std::string* source) {
  const int kind = up_to(random, static_cast<int>(std::size(kRoots)) - 1);
  source->append(kRoots[kind]);
  add_noise(random, profile, source);
  // One root in six holds a nested message, which gets its matching end tag even when the outer
  // root is left open.
  if (up_to(random, 5) == 0) {
    const int inner = up_to(random, 2);
    source->append(kDeclarations[1]).append(kRoots[inner]).append(kEnds[inner]);
    add_noise(random, profile, source);
  }
  // Of the ten values, 0 to 6 give the matching end tag, 7 gives any entry of kEnds, which may
  // happen to match, and 8 and 9 give none.
  const int end = up_to(random, 9);
  if (end < 7) {
    source->append(kEnds[kind]);
  } else if (end == 7) {
    source->append(pick(random, kEnds));
  }
}

}  // namespace

std::string random_source(std::mt19937* random, const RandomSourceProfile& profile) {
  std::string source;
  for (int m = up_to(random, profile.messages); m > 0; --m) {
    add_noise(random, profile, &source);
    if (up_to(random, 5) != 0) source.append(pick(random, kDeclarations));
    if (up_to(random, 2) == 0) add_prolog(random, &source);
    add_noise(random, profile, &source);
    if (up_to(random, 3) == 0) {
      // A wrapper holding several roots, each perhaps unclosed.
      const auto& wrapper =
          kWrappers[up_to(random, static_cast<int>(std::size(kWrappers)) - 1)];
      source.append(wrapper[0]);
      // The count may be 0, which leaves a wrapper with noise alone.
      for (int r = up_to(random, 4); r > 0; --r) {
        add_noise(random, profile, &source);
        add_root(random, profile, &source);
      }
      add_noise(random, profile, &source);
      source.append(wrapper[1]);
    } else {
      add_root(random, profile, &source);
    }
  }
  add_noise(random, profile, &source);
  // The test for an empty text must come first, because size() - 1 would wrap around to a huge
  // upper bound below.
  if (!source.empty() &&
      std::uniform_real_distribution<double>(0, 1)(*random) < profile.nul_chance) {
    const auto at =
        std::uniform_int_distribution<std::size_t>(0, source.size() - 1)(*random);
    // The NUL goes in front of an existing byte and replaces nothing, so the text grows by one and
    // never ends with it.
    source.insert(at, 1, '\0');
  }
  return source;
}

}  // namespace fvsort::test
