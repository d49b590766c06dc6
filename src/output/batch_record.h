// The batch record: which sources a flush files and the final names of
// their files, kept durable until they have left, so that a run that is
// killed or loses power is completed by the next one without doubles.
#ifndef FVSORT_OUTPUT_BATCH_RECORD_H_
#define FVSORT_OUTPUT_BATCH_RECORD_H_

#include <string>
#include <vector>

#include "names/final_name.h"
#include "platform/platform.h"

namespace fvsort {

/// The name of a record in the source archive folder begins with this, then
/// a number: no pattern lists that folder, and a run completes only the
/// records whose sources lie in its own source folder.
constexpr char kRecordNamePrefix[] = "~fvsort-record-";

/// One source of a record.
struct BatchRecordSource {
  std::string path;
  FileIdentity identity;
  bool move = false;                // filed by a move, else by a copy
  FinalName archive;                // its archive name
  std::vector<FinalName> messages;  // its message files, in the order of the split
};

/// Makes record the beginning of a record's text, which the sources follow.
void begin_record(std::string* record);

/// Appends to record the text of a source: its path,
/// identity, whether it is moved, and its archive name; its message names
/// follow with append_recorded_message(), in the order of the split.
void append_recorded_source(const char* path, const FileIdentity& identity, bool move,
                            const FinalName& archive, std::string* record);

/// Appends the name of the next message of the source appended last.
void append_recorded_message(const FinalName& message, std::string* record);

/// Ends the text of a record (or what is left of it after its earlier
/// parts were written out); a record without its end was not made durable
/// before it stood, so nothing it names was published.
void end_record(std::string* record);

/// Reads the text of a record into sources. False when the text is not a
/// whole record (its end is missing or a field is broken).
bool parse_record(const std::string& text, std::vector<BatchRecordSource>* sources);

}  // namespace fvsort

#endif  // FVSORT_OUTPUT_BATCH_RECORD_H_
