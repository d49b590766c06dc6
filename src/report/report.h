// src/report: the result codes, the message table, report() to the console and
// the log with its named forms, the letter conversions and the log file.
#ifndef FVSORT_REPORT_REPORT_H_
#define FVSORT_REPORT_REPORT_H_

namespace fvsort {

/// The system's fixed message texts, by their number in the table.
enum MessageId : int {
  kMsgClosingLine = 0,           // "Invoice handling ended. Click ENTER"
  kMsgParameterFileNameTooLong,  // "Name of parameter file too long."
  kMsgOpeningFailed,             // "Opening of file not succeeded"
  kMsgShuttingDownFailed,        // "Shutting down of file not succeeded"
  kMsgTestFileFailed,            // "Opening of test file not succeeded"
  kMsgFolderCreationFailed,      // "Creation of folder not succeeded"
  kMsgParameterFaulty,           // "Parameter is faulty or missing: "
  kMsgTooManyParameters,         // "Too many parameters: "
  kMsgSameFolderTwice,           // "Same folder not allowed in two parameters: "
  kMsgFolderNameIsFile,          // "Folder name already used by a file."
  kMsgSourceFileFaulty,          // "Source file faulty in position "
  kMsgNoIndividualName,          // "No individual name found for the file."
  kMsgReadingFailed,             // "Reading of file not succeeded."
  kMsgWritingFailed,             // "Writing of file not succeeded."
  kMsgHandling,                  // "Handling "
  kMsgFiling,                    // "Filing "
  kMsgWriting,                   // "Writing "
  kMsgNoMessagesFirstLine,       // "No Finvoice invoices, Finvoiceack feedback or."
  kMsgNoMessagesSecondLine,      // "FinvoiceReceiverInfo receiver messages in the file."
  // Texts beyond the nineteen of the original program.
  kMsgParameterFileUnopenable,  // "Parameter file cannot be opened: "
  kMsgWaitingForOtherRun,       // "Another run is handling this source folder; ..."
  kMsgSourceChanged,            // "Source file changed while it was handled; it is kept."
  kMsgSourceDisappeared,        // "Source file disappeared while it was handled."
  kMsgFilesDiscarded,           // "Its message files are discarded; the source ..."
  kMsgSourceBeingWritten,       // "Source file is still being written; it stays ..."
  kMsgSourceEndsInsideMessage,  // "Source file ends inside a message; it stays ..."
  kMsgSourceNotRemovable,       // "Source file cannot be removed from its folder; ..."
  kMsgSourceRemovalFailed,      // "Source file cannot be removed; it is kept."
  kMsgSourceFolderReplaced,     // "Source folder was moved or replaced during ..."
  kMsgCompleting,               // "Completing "
  kMsgCount
};

/// The text of a table entry, exactly as the operator sees it. Every fixed
/// text that a run reports is an entry of the table (the manual page's
/// DIAGNOSTICS list is checked against it).
const char* message_text(MessageId id);

/// Writes one or two lines to the console and, when a log path is attached
/// and the log can be opened, the same lines to the log. Where the platform
/// converts letters (converts_nordic_letters()), the console copy gets the
/// six letters in the console's codes and the log copy in ISO-8859-1;
/// elsewhere both get the caller's bytes unchanged. The log stores every line
/// feed as CR LF, one inside text or detail included. text and detail may
/// each be nullptr. With indent, the line (and a detail on its own line)
/// begins with three blanks; without detail_on_own_line the detail follows
/// the text on its line. Nothing is written when both are nullptr. The first
/// call with something to write after a log path is attached opens the log,
/// emptying it; a failed open is silent and retried by the next call. Never
/// fails.
void report(const char* text, const char* detail, bool indent, bool detail_on_own_line);

/// report() of a table text.
void report(MessageId text, const char* detail, bool indent, bool detail_on_own_line);

// The common shapes of report(), by name.

/// One line: text, then detail behind it (either may be nullptr).
void report_line(const char* text, const char* detail = nullptr);
void report_line(MessageId text, const char* detail = nullptr);

/// One line that begins with three blanks: text, then detail behind it.
void report_indented(const char* text, const char* detail = nullptr);
void report_indented(MessageId text, const char* detail = nullptr);

/// Two lines that begin with three blanks: text, then detail.
void report_indented_lines(MessageId text, const char* detail);

/// Reports the platform's text for the latest failed call on an indented line
/// of its own.
void report_error_text();

/// Reports a failed file operation: the platform's text, the message and,
/// when given, path_line, each on an indented line of its own.
void report_file_failure(MessageId message, const char* path_line);

/// Reports that no free name was found: "No individual name found for the
/// file." and then path, both on indented lines of their own.
void report_no_free_name(const char* path);

/// Copies source into destination (terminator included), giving the six
/// letters a ring, a/o diaeresis and their capitals their console codes.
/// destination holds at least strlen(source) + 1 bytes.
void to_console_text(const char* source, char* destination);

/// The same copy, giving the six letters their ISO-8859-1 codes.
void to_log_text(const char* source, char* destination);

/// Makes log_path (a buffer that lives for the whole run, empty while no log
/// is wanted) the path of the log; the buffer is read at every report().
void attach_log(const char* log_path);

/// From now on the log's lines are kept in memory and the log is not
/// opened: while another run may still be writing the same log, this run
/// must not empty it or write into it.
void hold_log();

/// Ends the hold: the log is opened (and emptied) as by a first line, and
/// the lines kept are written to it first. With no lines kept, the log is
/// opened by the next line as usual. Nothing when the log is not held.
void release_log();

/// Writes the lines that report() has kept for the log since its last
/// write. The log gets its lines in blocks of about 64 KiB and at each call
/// of this (the publication calls it before files get their names and
/// sources leave); nothing while the log is held.
void write_log_out();

/// Ends a hold (release_log), writes the lines kept, then closes an open log, or deletes
/// the file at the log path when the log was never opened and the path is not empty;
/// outcomes are ignored. Afterwards no log is attached.
void finish_log();

}  // namespace fvsort

#endif  // FVSORT_REPORT_REPORT_H_
