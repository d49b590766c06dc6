// src/names: the names of the files fvsort writes: the free-name search by
// numbering, the run's memory of composed names, and message-file naming.
//
// The three kinds of Finvoice message, named after their root elements.
#ifndef FVSORT_NAMES_MESSAGE_KIND_H_
#define FVSORT_NAMES_MESSAGE_KIND_H_

namespace fvsort {

enum class MessageKind { Finvoice, Finvoiceack, FinvoiceReceiverInfo };

/// The kind's name, which is its root element's name.
inline const char* message_kind_name(MessageKind kind) {
  switch (kind) {
    case MessageKind::Finvoice:
      return "Finvoice";
    case MessageKind::Finvoiceack:
      return "Finvoiceack";
    case MessageKind::FinvoiceReceiverInfo:
      return "FinvoiceReceiverInfo";
  }
  return "";
}

}  // namespace fvsort

#endif  // FVSORT_NAMES_MESSAGE_KIND_H_
