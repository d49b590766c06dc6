// The command line's options, the usage error and the help text.
#include "run/command_line.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "report/report.h"

namespace fvsort {
namespace {

// Turns the words of argv into a CommandLine and prints the texts for the cases where no run
// follows. read_command_line goes through the options from the left and stops at the first
// parameter file word, leaving its index for run_program. A faulty option ends the reading through
// usage_error, whose problem and word show_usage_error later puts into one sentence. The usage
// lines below serve both outputs: standard error after a mistake, and the top of the help text.
const char* const kUsageLines[] = {
    "Usage: fvsort [--report FILE] [--] [parameter file name]",
    "       fvsort --check [--report FILE] [--] [parameter file name]",
    "       fvsort --help | -h | --version | -V",
};

// Each element is printed as one line, and the empty first one sets the text off from the usage
// lines. Where two literals follow each other without a comma they form a single line, so a comma
// added there would split it. The keywords, defaults and exit statuses are plain text here, so a
// change to them elsewhere needs a change here too.
const char* const kHelp[] = {
    "",
    "--check reads the parameter file as a run would and shows what a run",
    "would do: each line and what became of it, the settings and folders, the",
    "source files and the names their messages would get. It creates, changes",
    "and deletes nothing. Run it after every change of the parameter file.",
    "--report FILE writes a JSON report of the run to FILE at its end (what",
    "became of each source file and which message files it gave), replacing",
    "FILE in one step.",
    "Options stand before the parameter file words; \"--\" ends them.",
    "",
    "Every source file is split into one file per message (Finvoice invoices,",
    "Finvoiceack feedback messages, FinvoiceReceiverInfo receiver messages),",
    "each filed in the folder of its kind under a name taken from the message;",
    "the source file is then copied into the source archive and deleted.",
    "",
    "The words on the command line, joined by single blanks and without double",
    "quotes, name the parameter file (at most 260 characters); without any it",
    "is Param.txt in the current folder, and a missing Param.txt means all",
    "defaults. A named parameter file that cannot be read stops the run (3).",
    "Its lines read: keyword = value. Keywords (letter case is free) and defaults:",
    "  SourceFolder                       Incoming material",
    "  SourceArchiveFolder                Incoming material/Archive",
    "  SourceFiles (up to five lines)     *.*",
    "  FinvoiceFolder                     Invoices (given: Log.txt is kept there)",
    "  FinvoiceArchiveFolder              Invoices/Archive",
    "  FinvoiceackFolder                  Feedback",
    "  FinvoiceackArchiveFolder           Feedback/Archive",
    "  FinvoiceReceiverInfoFolder         Receiver messages",
    "  FinvoiceReceiverInfoArchiveFolder  Receiver messages/Archive",
    "  FinvoiceFileName                   SellerPartyDetails/SellerOrganisationName",
    "                                     + InvoiceDetails/InvoiceDate",
    "  FinvoiceReceiverInfoFileName       BuyerPartyDetails/BuyerOrganisationName",
    "                                     + "
    "InvoiceRecipientDetails/InvoiceRecipientAddress",
    "                                     + InvoiceRecipientDetails/"
    "InvoiceRecipientIntermediatorAddress",
    "  ShowInfo                           YES (NO: no key wait at the end)",
    "  Change_ISO-8859-15_to_ISO-8859-1   YES",
    "",
    "Exit status: 0 success; 1 parameter file name too long; 2 usage error;",
    "3 a parameter is faulty, missing, repeated or too long, or the named",
    "parameter file cannot be opened; 4 a folder cannot be created or a file",
    "holds its name; 5 no file can be created in a folder; 6 a file cannot be",
    "opened or a source folder cannot be listed; 7 reading, writing,",
    "positioning or closing a file failed; 8 a source file holds a NUL byte;",
    "9 no free file name was found. --check: 0 nothing found, 10 lines ignored",
    "or marked as likely mistakes, else the status a run would end with.",
};

// Compares whole words and letter case: "-V" asks for the version, while "-v" matches nothing and
// ends as a usage error.
bool is(const char* word, const char* long_form, const char* short_form) {
  return std::strcmp(word, long_form) == 0 || std::strcmp(word, short_form) == 0;
}

bool is_slash_help(const char* word) {
  return word[0] == '/' && word[2] == '\0' &&
         (word[1] == '?' || word[1] == 'h' || word[1] == 'H');
}

// Works on a copy of what was read so far. The word is kept as a pointer into argv, not as a copy
// of its text.
CommandLine usage_error(CommandLine line, const char* problem, const char* word) {
  line.command = Command::UsageError;
  line.problem = problem;
  line.word = word;
  return line;
}

void error_line(const std::string& text) {
  error_write(text.data(), text.size());
  error_write("\n", 1);
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv,
                              bool slash_words_mean_help) {
  // file_word keeps its default of 1 on every early return below; it is set only when the loop
  // ends normally.
  CommandLine line;
  bool check = false;
  int i = 1;
  for (; i < argc; ++i) {
    const char* word = argv[i];
    if (is(word, "--help", "-h")) {
      line.command = Command::Help;
      return line;
    }
    if (is(word, "--version", "-V")) {
      line.command = Command::Version;
      return line;
    }
    // Kept aside until the loop ends, so a later --help, --version or usage error still decides
    // the command.
    if (std::strcmp(word, "--check") == 0) {
      check = true;
    } else if (std::strcmp(word, "--report") == 0) {
      // The bound is tested before argv[i + 1] is read. The next word is taken as the file name
      // even if it begins with '-'.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        return usage_error(line, "needs a file name after it", word);
      }
      line.report_path = argv[++i];
    } else if (std::strncmp(word, "--report=", 9) == 0) {
      // 9 is the length of "--report=", so "--report=out.json" yields "out.json", a pointer into
      // the same word.
      if (word[9] == '\0') return usage_error(line, "needs a file name after it", word);
      line.report_path = word + 9;
    } else if (std::strcmp(word, "--") == 0) {
      // The break skips the loop's own increment, so "--" is stepped over here: with "fvsort --
      // -a.txt" file_word becomes 2, the index of "-a.txt".
      ++i;
      break;
    } else if (word[0] == '-' || (slash_words_mean_help && is_slash_help(word))) {
      return usage_error(line, "is no option of fvsort", word);
    } else {
      break;
    }
  }
  // For "fvsort --check My file.txt" argc is 4 and i stops at 2; run_program then passes on three
  // words, with "--check" in the place of the program name.
  line.file_word = i;
  line.command = check ? Command::Check : Command::Run;
  return line;
}

// Needs a line whose command is UsageError, since word and problem are nullptr otherwise. A
// mistyped "--chek" gives: fvsort: "--chek" is no option of fvsort.
void show_usage_error(const CommandLine& line) {
  error_line(std::string("fvsort: \"") + line.word + "\" " + line.problem + ".");
  for (const char* usage : kUsageLines) error_line(usage);
  error_line("Nothing was read, created or written. See fvsort --help.");
}

void show_help() {
  report_line("fvsort " FVSORT_VERSION " - sorts Finvoice e-invoicing material.");
  report_line("");
  for (const char* usage : kUsageLines) report_line(usage);
  for (const char* help : kHelp) report_line(help);
  // run_program returns straight after this call, so the flush is done here.
  console_flush();
}

}  // namespace fvsort
