// The record of every setting of a run, with its capacities and defaults.
#ifndef FVSORT_PARAMETERS_RUN_PARAMETERS_H_
#define FVSORT_PARAMETERS_RUN_PARAMETERS_H_

#include <cstdint>

namespace fvsort {

constexpr int kTextCapacity = 270;  // paths, patterns, file names
constexpr int kTemplateCapacity = 512;
constexpr int kMaxPatterns = 5;
constexpr int kMaxComponents = 11;

// The path limits. Every path is built in a kTextCapacity-byte buffer behind
// a folder value; the limits keep it inside, with room for a number.

/// The longest folder value, its separator included.
constexpr int kMaxFolderLength = 240;
/// The longest parameter file name (the joined command-line words).
constexpr int kMaxParameterFileNameLength = 260;
/// A source path (source folder value and pattern or file name) stays below
/// this length.
constexpr int kMaxSourcePathLength = 260;
/// A filed path before its number: an archive path stays below this length,
/// a composed message path reaches it at most.
constexpr int kMaxFiledPathLength = 253;

/// One folder value. After the folder checks, value holds 1 to 240
/// characters ending with a separator and length is their count; the same
/// buffer then serves to build full paths: file names are written from
/// position length on, and the first length characters never change.
struct FolderParameter {
  char value[kTextCapacity] = {};
  int length = 0;
};

/// A file-name template: its text and, after the split, its element paths
/// (each a zero-terminated string at text + component_starts[i]).
struct NameTemplate {
  char text[kTemplateCapacity] = {};
  int component_count = 0;
  int component_starts[kMaxComponents] = {};
};

/// A YES/NO switch: -1 not given (acts as YES), 0 NO, 1 YES.
using Switch = int;
constexpr Switch kSwitchNotGiven = -1;
constexpr Switch kSwitchNo = 0;
constexpr Switch kSwitchYes = 1;

/// Every setting of a run. Texts are zero-terminated byte strings.
struct RunParameters {
  char ParameterFileName[kTextCapacity] = {};
  char LogPath[kTextCapacity] = {};
  FolderParameter SourceFolder;
  FolderParameter SourceArchiveFolder;
  char SourceFiles[kMaxPatterns][kTextCapacity] = {};
  int SourceFileCount = 0;
  FolderParameter FinvoiceFolder;
  FolderParameter FinvoiceArchiveFolder;
  FolderParameter FinvoiceackFolder;
  FolderParameter FinvoiceackArchiveFolder;
  FolderParameter FinvoiceReceiverInfoFolder;
  FolderParameter FinvoiceReceiverInfoArchiveFolder;
  NameTemplate FinvoiceFileName;
  NameTemplate FinvoiceReceiverInfoFileName;
  Switch ShowInfo = kSwitchNotGiven;
  Switch ChangeEncoding = kSwitchNotGiven;
};

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_RUN_PARAMETERS_H_
