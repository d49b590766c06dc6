// Numbered messages of the three kinds.
#include "support/numbered_messages.h"

namespace fvsort::test {

// Builds test messages in layers: a root element chosen by id % 3, a declaration before it, then a
// run of these joined with CR LF. Id 4 gives a Finvoiceack holding 4.
std::string numbered_root(int id) {
  const std::string number = std::to_string(id);
  switch (id % 3) {
    case 0:
      return "<Finvoice><SellerPartyDetails><SellerOrganisationName>S" + number +
             "</SellerOrganisationName></SellerPartyDetails></Finvoice>";
    case 1:
      return "<Finvoiceack><MessageIdentifier>" + number +
             "</MessageIdentifier></Finvoiceack>";
    // Remainder 2 ends here, and so do negative remainders: -1 % 3 is -1.
    default:
      break;
  }
  return "<FinvoiceReceiverInfo><BuyerPartyDetails><BuyerOrganisationName>B" + number +
         "</BuyerOrganisationName></BuyerPartyDetails></FinvoiceReceiverInfo>";
}

std::string numbered_message(int id) {
  return "<?xml version=\"1.0\"?>\r\n" + numbered_root(id);
}

std::string numbered_delivery(int first, int count) {
  std::string bytes;
  // A count of zero or less leaves the result empty.
  for (int id = first; id < first + count; ++id) bytes += numbered_message(id) + "\r\n";
  return bytes;
}

std::vector<int> numbers_from(int first, int count) {
  std::vector<int> numbers;
  for (int id = first; id < first + count; ++id) numbers.push_back(id);
  return numbers;
}

}  // namespace fvsort::test
