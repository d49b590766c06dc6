// FinalName: the name a pending file or a filed source is given, and its two
// makers, a message file's numbered name and an archive copy's free name.
#ifndef FVSORT_NAMES_FINAL_NAME_H_
#define FVSORT_NAMES_FINAL_NAME_H_

#include <cstdint>
#include <string>

#include "parameters/run_parameters.h"
#include "report/result_code.h"

namespace fvsort {

/// A name handed out for a pending file or a filed source, with what it
/// takes to find another one when the name is found taken at the last
/// moment. Made only by name_message_file() and name_archive_copy().
struct FinalName {
  bool archive = false;            // an archive name, else a message name
  char path[kTextCapacity] = {};   // the name handed out
  char plain[kTextCapacity] = {};  // archive: the plain archive path;
                                   // message: folder and composed name
  int folder_length = 0;           // bytes of folder at the start of plain
  int composed_length = 0;         // message: bytes of composed name
};

/// The name of a message file whose composed name compose_output_name() has
/// just numbered in folder's buffer (folder->value holds the free path,
/// composed_length bytes of composed name behind the folder value). Reports
/// nothing.
void name_message_file(const FolderParameter& folder, int composed_length,
                       FinalName* name);

/// The name of a filed source: file_name joined behind the archive folder
/// value in the folder's own buffer, made free by the free-name search and
/// reported as "Filing " and the path. The folder's buffer keeps the plain
/// path. Returns kSuccess, or kNoFreeName after reporting "No individual
/// name found for the file." and the plain path.
[[nodiscard]] ResultCode name_archive_copy(FolderParameter* archive_folder,
                                           const char* file_name, FinalName* name);

/// Finds name->path afresh from name->plain (an archive name by the free-name
/// search from the plain path; a message name by numbering its composed
/// name) and reports it: "Filing " and the path, or the indented "Writing "
/// and the path. Returns kSuccess, or kNoFreeName after reporting "No
/// individual name found for the file." and the path without number.
[[nodiscard]] ResultCode name_final(FinalName* name);

/// Writes into path (kTextCapacity bytes) the candidate number of a message
/// name's numbering, as name_final() would try it (0: the composed name
/// alone). False when the numbering never tries that candidate.
bool message_name_candidate(const FinalName& name, std::int32_t number, char* path);

/// Final names kept one after another in little memory, for the many names
/// that wait long (the held files of a source of many messages): each is a
/// few bytes of lengths and its path, and its plain name only where that is
/// not the start of its path, instead of two buffers of kTextCapacity bytes.
class PackedNames {
 public:
  /// Keeps name; the place returned finds it again.
  std::uint32_t add(const FinalName& name);
  /// The name kept at place.
  void get(std::uint32_t place, FinalName* name) const;
  /// The path of the name kept at place.
  const char* path(std::uint32_t place) const;
  /// Forgets every name.
  void clear() { bytes_.clear(); }
  /// The bytes the names take.
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

/// The folder of the name (its first folder_length bytes) into folder,
/// which holds kTextCapacity bytes.
void final_name_folder(const FinalName& name, char* folder);

}  // namespace fvsort

#endif  // FVSORT_NAMES_FINAL_NAME_H_
