// The command line: the options before the parameter file words, and the
// usage error that stops a mistyped command before it touches anything.
#ifndef FVSORT_RUN_COMMAND_LINE_H_
#define FVSORT_RUN_COMMAND_LINE_H_

#include "report/result_code.h"

namespace fvsort {

/// What the command line asks for.
enum class Command { Run, Check, Help, Version, UsageError };

struct CommandLine {
  Command command = Command::Run;
  const char* report_path = nullptr;  // --report FILE; nullptr without it
  /// argv index of the first parameter file word (argc when there is none).
  int file_word = 1;
  /// With UsageError: what is wrong, and the word it is about.
  const char* problem = nullptr;
  const char* word = nullptr;
};

/// Reads the options among argv[1..argc-1], which stand before the parameter
/// file words: --help/-h and --version/-V (Help and Version, whatever
/// follows), --check, --report FILE (or --report=FILE), and "--", which ends
/// the options so that a file name may begin with '-'. The first word that is
/// none of these begins the file words, unless it begins with '-' (or, where
/// slash_words_mean_help, is /? or /h in either case, which mean help on
/// Windows): that is a UsageError, and so is --report without a file name.
CommandLine read_command_line(int argc, const char* const* argv,
                              bool slash_words_mean_help);

/// Writes the short usage text to standard error: what was wrong, the usage
/// lines, and that nothing was done.
void show_usage_error(const CommandLine& line);

/// Prints the help text (the usage, the options, the keywords and defaults,
/// the exit statuses) on standard output.
void show_help();

}  // namespace fvsort

#endif  // FVSORT_RUN_COMMAND_LINE_H_
