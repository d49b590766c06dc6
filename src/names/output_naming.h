// compose_output_name and sanitize_name: the path of a message file, made of
// values inside the message, safe for a file name and free.
#ifndef FVSORT_NAMES_OUTPUT_NAMING_H_
#define FVSORT_NAMES_OUTPUT_NAMING_H_

#include <cstdint>

#include "names/message_kind.h"
#include "parameters/run_parameters.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort {

/// The output folder of a message kind.
FolderParameter* output_folder(RunParameters* parameters, MessageKind kind);

/// Composes, in the value buffer of the kind's output folder, the path of a
/// free ".xml" file for the message whose root content is
/// content_first..content_last: the values of the kind's template joined by
/// '_' (the fixed "Finvoiceack" for feedback), sanitised, then made free by
/// numbering. A value that cannot be read ends the composition there; the
/// message is still named. The composed path, folder included, holds at most
/// kMaxFiledPathLength bytes; the numbering adds at most "_", six digits and
/// ".xml" behind it. Free names found are remembered for the run (see
/// name_memory.h), and the name handed out counts as taken from then on.
/// Returns kSuccess, or kNoFreeName after reporting "No individual name found
/// for the file." and the path without extension. *composed_length, when
/// given, receives the length of the composed name (behind the folder, before
/// numbering and extension), so that number_composed_name() can name the
/// message again without reading it.
[[nodiscard]] ResultCode compose_output_name(RunParameters* parameters, MessageKind kind,
                                             SourceStream* stream,
                                             std::int32_t content_first,
                                             std::int32_t content_last,
                                             int* composed_length = nullptr);

/// The numbering step of compose_output_name: path holds folder_length
/// bytes of folder and composed_length bytes of composed name (kTextCapacity
/// bytes of room); the free ".xml" path is written there, remembered as
/// compose_output_name remembers it. The name behind the folder never
/// exceeds 255 bytes, the most one file name may have: where the name alone
/// with ".xml", or with "_N.xml", would be longer, that candidate keeps only
/// the first 255 bytes minus its ending of the composed name (so a long
/// value never makes every number fail). The cut is by bytes; a composed
/// name holds only ASCII bytes (sanitize_name), so no cut falls inside a
/// character of several bytes. Returns kSuccess, or kNoFreeName after
/// reporting "No individual name found for the file." and the path without
/// extension (the whole composed name).
[[nodiscard]] ResultCode number_composed_name(char* path, int folder_length,
                                              int composed_length);

/// The longest name of one file (the bytes behind the last separator) that
/// the file systems take: 255 on Linux, NTFS and FAT's long names.
constexpr int kMaxFileNameLength = 255;

/// How many bytes of a composed name of composed_length bytes the candidate
/// number of number_composed_name() keeps (0: the name alone with ".xml").
int kept_composed_length(int composed_length, std::int32_t number);

/// Replaces in place every byte that is not a digit, an ASCII letter or '-'
/// by '_'.
void sanitize_name(char* text);

}  // namespace fvsort

#endif  // FVSORT_NAMES_OUTPUT_NAMING_H_
