// What the splitter must write for a source, as the literal splitter finds its
// messages: the report lines, the message files and their contents, in empty
// output folders with templates that name nothing.
#ifndef FVSORT_TESTS_SUPPORT_SPLIT_PREDICTION_H_
#define FVSORT_TESTS_SUPPORT_SPLIT_PREDICTION_H_

#include <map>
#include <string>

#include "parameters/run_parameters.h"
#include "report/result_code.h"
#include "xmlscan/source_stream.h"

namespace fvsort::test {

/// Message files by path, with their contents.
using FileContents = std::map<std::string, std::string>;

/// No result yet: a code that no operation returns.
constexpr ResultCode kNoResultYet = static_cast<ResultCode>(-1);

/// The outcome of splitting one source: result, message count and files.
struct SplitOutcome {
  ResultCode result = kNoResultYet;
  int count = -1;
  FileContents files;
  bool ends_inside = false;  // the source ends inside a message after its last
  // Of a predicted outcome: messages whose file leaves bytes before the root
  // out (a root inside a wrapper), and messages that take the declaration of
  // the message before them.
  int left_out = 0;
  int undeclared = 0;
};

/// Both splitters on one source file, with the console lines each reported.
struct SplitComparison {
  SplitOutcome expected;
  std::string expected_lines;
  SplitOutcome actual;
  std::string lines;
  ResultCode published = kNoResultYet;  // of the publication after the split
};

/// Splits the file at path, which holds source, first with the literal
/// splitter, which reports a "Writing" line where the splitter must and
/// predicts its result, count and files, and then with split_source_file into
/// the output folders of parameters (empty, from make_run_folders: message
/// files 1.xml, 2.xml, ..., feedback Finvoiceack.xml, Finvoiceack_1.xml, ...),
/// the name memory reset and the publication started first and flushed after.
/// Console output is captured during both and sent to standard output
/// afterwards. False when the file cannot be opened.
bool compare_split(RunParameters* parameters, SourceStream* stream,
                   const std::string& path, const std::string& source,
                   SplitComparison* comparison);

/// The files in the three output folders with their contents (the archive
/// folders inside them left out).
FileContents written_files(RunParameters* parameters);

/// Removes every file from the three output folders, keeping the folders.
void empty_output_folders(RunParameters* parameters);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_SPLIT_PREDICTION_H_
