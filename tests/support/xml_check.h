// A small well-formedness check of XML documents for the tests: elements
// nested with matching names, quoted attributes, comments, PIs and CDATA.
#ifndef FVSORT_TESTS_SUPPORT_XML_CHECK_H_
#define FVSORT_TESTS_SUPPORT_XML_CHECK_H_

#include <string>

namespace fvsort::test {

/// Empty when document is well-formed XML 1.0 as far as this check goes
/// (one root element; only white space, comments, processing instructions
/// and a document type declaration around it; start and end tags that
/// match; attributes with quoted values without '<', each name once;
/// comments without "--"; CDATA sections; character and entity references);
/// otherwise what is wrong and at which offset. Character encodings and
/// namespaces are not checked.
std::string xml_problem(const std::string& document);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_XML_CHECK_H_
