// Texts that whole-run tests share: the run's closing lines and a small
// feedback message.
#ifndef FVSORT_TESTS_SUPPORT_JOB_TEXTS_H_
#define FVSORT_TESTS_SUPPORT_JOB_TEXTS_H_

#include <string>

namespace fvsort::test {

/// What every run writes last on the console.
inline const std::string kClosingLines = "\nInvoice handling ended. Click ENTER\n";

/// A small Finvoiceack message, named "Finvoiceack.xml" by the output naming.
inline const std::string kSmallFeedback =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Finvoiceack Version=\"1.0\">"
    "<MessageDetails><MessageIdentifier>RP_1</MessageIdentifier></MessageDetails>"
    "</Finvoiceack>";

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_JOB_TEXTS_H_
