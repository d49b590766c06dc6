// Messages told apart by a number, of the three kinds in turn, for runs that
// must file every message exactly once.
#ifndef FVSORT_TESTS_SUPPORT_NUMBERED_MESSAGES_H_
#define FVSORT_TESTS_SUPPORT_NUMBERED_MESSAGES_H_

#include <string>
#include <vector>

namespace fvsort::test {

/// The root element of message id: an invoice, a feedback or a receiver
/// message by id % 3, each holding the number so that no two are alike (and
/// invoices and receiver messages get names of their own).
std::string numbered_root(int id);

/// Message id behind its own declaration, without a line break.
std::string numbered_message(int id);

/// The messages first .. first + count - 1, each followed by CR LF.
std::string numbered_delivery(int first, int count);

/// The numbers first .. first + count - 1.
std::vector<int> numbers_from(int first, int count);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_NUMBERED_MESSAGES_H_
