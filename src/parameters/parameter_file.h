// The parameter file reader: the thirteen keywords, their value lengths,
// repetitions and switches, and the two text helpers it is built on.
#ifndef FVSORT_PARAMETERS_PARAMETER_FILE_H_
#define FVSORT_PARAMETERS_PARAMETER_FILE_H_

#include "parameters/run_parameters.h"
#include "parameters/setting_table.h"
#include "report/result_code.h"

namespace fvsort {

/// Joins argv[1..argc-1] into name (kTextCapacity bytes): double quotes are
/// dropped, and a blank goes before the first character of every argument
/// after the first when that character is kept. A character that would make
/// the name longer than 260 characters reports "Name of parameter file too
/// long." and skips the rest of its argument. An empty result is
/// "Param.txt". Returns kSuccess, or kNameTooLong when anything was
/// skipped.
[[nodiscard]] ResultCode join_parameter_file_name(int argc, const char* const* argv,
                                                  char* name);

/// The number of leading characters of text that are space, tab, line feed
/// or carriage return.
int skip_blanks(const char* text);

/// The number of leading characters in which a and b agree, the letters a-z
/// matching A-Z; every other byte must be identical. Stops at the end of the
/// shorter text.
int match_prefix_nocase(const char* a, const char* b);

/// Tries one keyword on a line text (leading and trailing blanks removed).
/// When the line does not begin with the keyword (any letter case), blanks
/// and '=', *keyword_line is false and kSuccess is returned. Otherwise
/// *keyword_line is true, and the value (after the '=' and its blanks, to the
/// end of the line) must have min_length to max_length characters, else
/// "Parameter is faulty or missing: " and the keyword are reported and
/// kParameterFaulty returned; then, when already_given, "Too many parameters: "
/// and the keyword are reported and kParameterFaulty returned. Else the value
/// is copied into destination (at least max_length + 1 bytes) and kSuccess
/// returned.
[[nodiscard]] ResultCode match_parameter(const char* line, const char* keyword,
                                         char* destination, bool already_given,
                                         int min_length, int max_length,
                                         bool* keyword_line);

/// Where the value of a line of keyword begins (behind the keyword in any
/// letter case, blanks, '=' and blanks), or nullptr when line is not a line of
/// that keyword. line is a line text as match_parameter takes it.
const char* keyword_line_value(const char* line, const char* keyword);

/// The keywords of the parameter file, in the order they are tried on a line
/// (index 0 first), and the setting of each.
int parameter_keyword_count();
const char* parameter_keyword(int index);
const Setting& trial_setting(int index);

/// One piece of the parameter file as the reader takes it: a line, or one of
/// the consecutive pieces of at most 1,999 bytes of a longer line.
struct ParameterPiece {
  int line_number;    // 1 for the first line of the file
  bool continued;     // a later piece of a line that did not fit one piece
  const char* text;   // leading and trailing blanks removed; valid during the call
  int keyword;        // the index of the keyword whose line it is, or -1
  ResultCode result;  // what the piece gave (its failure has been reported)
};

/// Someone who watches the reader (the check mode); every function receives
/// context first and none may be nullptr.
struct ParameterFileObserver {
  void* context;
  /// Once, when the file was opened or could not be opened.
  void (*file_opened)(void* context, bool opened);
  /// For each piece before its keywords are tried (keyword -1, result kSuccess).
  void (*piece_read)(void* context, const ParameterPiece& piece);
  /// For each piece after its keywords were tried and its value stored.
  void (*piece_handled)(void* context, const ParameterPiece& piece);
};

/// Reads the file named parameters->ParameterFileName and stores each value
/// in its field; the three output folders are normalised at once, and an
/// accepted FinvoiceFolder sets LogPath (folder + "Log.txt"), so that every
/// later message also reaches the log once LogPath is the attached log path.
/// Lines that are no keyword line are ignored. Returns kSuccess at the end of
/// the file, or when it cannot be opened (nothing reported), or
/// kParameterFaulty after the first faulty line, which has been reported. An
/// observer, when given, is told of the file and of every piece as it is
/// handled; it changes nothing of the reading.
[[nodiscard]] ResultCode read_parameter_file(
    RunParameters* parameters, const ParameterFileObserver* observer = nullptr);

}  // namespace fvsort

#endif  // FVSORT_PARAMETERS_PARAMETER_FILE_H_
