// End-to-end runs of the whole job on bank-style files built from the samples:
// message files byte for byte, archive copy, console, log and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/platform_choice.h"
#include "support/temp_folder.h"
#include "support/xml_check.h"

namespace fvsort::test {
namespace {

namespace fs = std::filesystem;

// The tests fill the Incoming material folder of a fresh temporary folder, run fvsort once over it
// and compare what the run leaves with values worked out here. sample_message and bank_file build
// the deliveries, message_file computes the file expected for one message, and crlf_lines turns
// expected console text into the expected log. Param.txt and the deliveries must be in place
// before run_fvsort, because the tests make one run each. The closing text below ends the console
// output and is absent from the log, so it is added only where the console is compared.
const std::string kClosing = "\nInvoice handling ended. Click ENTER\n";
const std::string kDecl15 = "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n";
// ShowInfo = NO keeps the run from waiting for a key, and the log lands in the FinvoiceFolder as
// Invoices/Log.txt. The text ends in CR LF so that a test can append a further parameter line.
const std::string kParameters =
    "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\nSourceFiles = *.xml\r\n";

// The bytes of a sample message from its declaration through its end tag
// (finvoice-2.01.xml has no declaration of its own: it gets one).
std::string sample_message(const std::string& name) {
  std::string text = sample(name);
  if (text.compare(0, 5, "<?xml") != 0) text = kDecl15 + text;
  const std::string end = "</Finvoice>";
  // The last end tag counts, and its 11 characters are kept while anything behind them is dropped.
  // The sample has to contain the tag: otherwise rfind gives npos, the sum wraps round to 10, and
  // only the first 10 bytes would come back.
  return text.substr(0, text.rfind(end) + end.size());
}

const std::string kFeedback =
    kDecl15 +
    "<Finvoiceack Version=\"1.0\">\n<MessageDetails><MessageIdentifier>RP_1"
    "</MessageIdentifier></MessageDetails>\n</Finvoiceack>";
// 0xF6 is an o with diaeresis in ISO-8859-1.
const std::string kReceiver =
    kDecl15 +
    "<FinvoiceReceiverInfo Version=\"1.0\">\n<BuyerPartyDetails><BuyerOrganisationName>"
    "K\xF6pare Ab</BuyerOrganisationName></BuyerPartyDetails>\n<InvoiceRecipientDetails>"
    "<InvoiceRecipientAddress>FI4750001510000023</InvoiceRecipientAddress>"
    "</InvoiceRecipientDetails>\n</FinvoiceReceiverInfo>";

// A delivery as banks send it: each message behind its own SOAP envelope,
// each with its declaration, line breaks between.
std::string bank_file(const std::vector<std::string>& messages) {
  std::string file;
  for (const std::string& message : messages) {
    // Only the envelope gets its declaration here, so callers pass messages that already start
    // with their own. The line breaks belong to the delivery; message_file adds the CR LF of a
    // written file separately.
    file += kDecl15 + sample("soap-envelope-only.xml") + "\r\n" + message + "\r\n";
  }
  return file;
}

// A message file as fvsort writes it: labels rewritten within each chunk of
// 2009 bytes (unless off), then CR LF.
std::string message_file(const std::string& message, bool change = true) {
  std::string file;
  // The steps run over the untouched message, so a label shortened in one chunk does not shift the
  // next boundary. A label that straddles a boundary stays as it is: one starting at offset 2000
  // takes 13 bytes, to 2012, and is cut at 2009, so neither chunk holds it whole.
  for (std::size_t at = 0; at < message.size(); at += 2009) {
    std::string chunk = message.substr(at, 2009);
    for (std::size_t found;
         change && (found = chunk.find("\"ISO-8859-15\"")) != std::string::npos;) {
      // Offset 11 from the opening quote is the 5 of "ISO-8859-15", so erasing it leaves
      // "ISO-8859-1". The shorter label no longer matches the search, which is what ends the loop.
      chunk.erase(found + 11, 1);
    }
    file += chunk;
  }
  return file + "\r\n";
}

// Expects plain line feeds: text that already had CR LF would come out as CR CR LF.
std::string crlf_lines(const std::string& console) {
  std::string log;
  for (const char c : console) log += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return log;
}

TEST(SplitJobTest, ABankFileOfEveryKindIsSplitFiledAndGone) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", kParameters);
  fs::create_directories(folder / "Incoming material");
  const std::string invoice_201 = sample_message("finvoice-2.01.xml");
  const std::string invoice_12 = sample_message("finvoice-1.2.xml");
  const std::string invoice_11 = sample_message("finvoice-1.1.xml");
  // The order matters to the expected lines, because messages are written in delivery order.
  // invoice_201 comes twice so that its second file meets a taken name and becomes
  // Test_20150727_1.xml.
  const std::string delivery =
      bank_file({invoice_201, kFeedback, invoice_12, kReceiver, invoice_11, invoice_201});
  write_bytes(folder / "Incoming material/BANK_1.xml", delivery);
  write_bytes(folder / "Incoming material/notes.txt", "not a pattern match");

  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  // In the receiver file name both the byte 0xF6 and the space of the organisation name turn into
  // underscores, giving K_pare_Ab, followed by the recipient address. The line with a single space
  // closes the report on each source file.
  const std::string lines =
      "Handling Incoming material/BANK_1.xml\n"
      "   Writing Invoices/Test_20150727.xml\n"
      "   Writing Feedback/Finvoiceack.xml\n"
      "   Writing Invoices/Pullin_Musiikki_Oy__Laajat_tiedot__20041215.xml\n"
      "   Writing Receiver messages/K_pare_Ab_FI4750001510000023_.xml\n"
      "   Writing Invoices/Tieken_testi_20040615.xml\n"
      "   Writing Invoices/Test_20150727_1.xml\n"
      "Filing Incoming material/Archive/BANK_1.xml\n"
      " \n";
  EXPECT_EQ(run.output, console_bytes(native_separators(lines) + kClosing));
  // The log holds the same lines as the console, but without the closing text and with CR LF.
  EXPECT_EQ(read_bytes(folder / "Invoices/Log.txt"),
            crlf_lines(native_separators(lines)));

  EXPECT_EQ(read_bytes(folder / "Invoices/Test_20150727.xml"), message_file(invoice_201));
  EXPECT_EQ(read_bytes(folder / "Invoices/Test_20150727_1.xml"),
            message_file(invoice_201));
  EXPECT_EQ(
      read_bytes(folder / "Invoices/Pullin_Musiikki_Oy__Laajat_tiedot__20041215.xml"),
      message_file(invoice_12));
  EXPECT_EQ(read_bytes(folder / "Invoices/Tieken_testi_20040615.xml"),
            message_file(invoice_11));
  EXPECT_EQ(read_bytes(folder / "Feedback/Finvoiceack.xml"), message_file(kFeedback));
  EXPECT_EQ(read_bytes(folder / "Receiver messages/K_pare_Ab_FI4750001510000023_.xml"),
            message_file(kReceiver));
  // The archive copy is the delivery itself: the labels are changed in the message files only.
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/BANK_1.xml"), delivery);
  // The full listing also proves what is absent: BANK_1.xml has left Incoming material, notes.txt
  // has stayed because it does not match *.xml, and no extra message file has appeared.
  EXPECT_EQ(list_tree(folder.path()),
            (std::vector<std::string>{
                "Feedback/", "Feedback/Archive/", "Feedback/Finvoiceack.xml",
                "Incoming material/", "Incoming material/Archive/",
                "Incoming material/Archive/BANK_1.xml", "Incoming material/notes.txt",
                "Invoices/", "Invoices/Archive/", "Invoices/Log.txt",
                "Invoices/Pullin_Musiikki_Oy__Laajat_tiedot__20041215.xml",
                "Invoices/Test_20150727.xml", "Invoices/Test_20150727_1.xml",
                "Invoices/Tieken_testi_20040615.xml", "Param.txt", "Receiver messages/",
                "Receiver messages/Archive/",
                "Receiver messages/K_pare_Ab_FI4750001510000023_.xml"}));
}

// The root element of a sample, from its start tag through its end tag.
std::string sample_root(const std::string& name) {
  const std::string message = sample_message(name);
  // The space or the closing bracket after the name keeps the search from stopping at a longer
  // name such as Finvoiceack. A sample with neither form makes substr throw, since npos lies
  // beyond the text.
  std::size_t start = message.find("<Finvoice ");
  if (start == std::string::npos) start = message.find("<Finvoice>");
  return message.substr(start);
}

TEST(SplitJobTest, AWrappedExportGivesOneDocumentPerRoot) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", kParameters);
  fs::create_directories(folder / "Incoming material");
  // The roots are stripped of their declarations, because a declaration may stand only at the
  // start of an XML document and here they become children of one wrapper.
  const std::string roots[] = {
      sample_root("finvoice-2.01.xml"), kFeedback.substr(kDecl15.size()),
      sample_root("finvoice-1.2.xml"), sample_root("finvoice-1.1.xml")};
  // The wrapper starts like an invoice tag but has one letter more. It must give no file of its
  // own, so four roots lead to exactly four Writing lines.
  std::string delivery = kDecl15 + "<Finvoices>\n";
  for (const std::string& root : roots) delivery += "  " + root + "\n";
  delivery += "</Finvoices>\n";
  write_bytes(folder / "Incoming material/CITY.xml", delivery);

  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(
      run.output,
      console_bytes(
          native_separators(
              "Handling Incoming material/CITY.xml\n"
              "   Writing Invoices/Test_20150727.xml\n"
              "   Writing Feedback/Finvoiceack.xml\n"
              "   Writing Invoices/Pullin_Musiikki_Oy__Laajat_tiedot__20041215.xml\n"
              "   Writing Invoices/Tieken_testi_20040615.xml\n"
              "Filing Incoming material/Archive/CITY.xml\n \n") +
          kClosing));
  const char* const files[] = {"Invoices/Test_20150727.xml", "Feedback/Finvoiceack.xml",
                               "Invoices/Pullin_Musiikki_Oy__Laajat_tiedot__20041215.xml",
                               "Invoices/Tieken_testi_20040615.xml"};
  // roots and files run in parallel, in delivery order, so an entry added to one needs its partner
  // in the other and a higher limit here.
  for (int i = 0; i < 4; ++i) {
    const std::string written = read_bytes(folder / files[i]);
    // The delivery declares its encoding once, yet each file is expected to start with a
    // declaration. It is put in front before message_file cuts chunks, since the 2009 bytes are
    // counted from the declaration on. The indent before a root must not show up in its file.
    EXPECT_EQ(written, message_file(kDecl15 + roots[i])) << files[i];
    EXPECT_EQ(xml_problem(written), "") << files[i];
  }
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/CITY.xml"), delivery);
  EXPECT_FALSE(exists(folder / "Incoming material/CITY.xml"));
}

TEST(SplitJobTest, WithTheLabelChangeOffMessagesAreCopiedAsTheyAre) {
  TempFolder folder;
  write_bytes(folder / "Param.txt",
              kParameters + "Change_ISO-8859-15_to_ISO-8859-1 = NO\r\n");
  fs::create_directories(folder / "Incoming material");
  const std::string invoice = sample_message("finvoice-1.2-flat.xml");
  write_bytes(folder / "Incoming material/b.xml", bank_file({invoice, kFeedback}));
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  // The expected bytes are spelled out without message_file: even with the change off, the CR LF
  // is added after the message.
  EXPECT_EQ(
      read_bytes(folder / "Invoices/Pullin_Musiikki_Oy__Laajat_tiedot__20041215.xml"),
      invoice + "\r\n");
  EXPECT_EQ(read_bytes(folder / "Feedback/Finvoiceack.xml"), kFeedback + "\r\n");
}

TEST(SplitJobTest, FilesWithoutMessagesStayAndTakenArchiveNamesGetNumbers) {
  TempFolder folder;
  write_bytes(folder / "Param.txt", kParameters);
  fs::create_directories(folder / "Incoming material/Archive");
  // This file occupies the name a.xml in the archive, so the delivery of the same name has to be
  // filed as a_1.xml.
  write_bytes(folder / "Incoming material/Archive/a.xml", "filed by an earlier run");
  const std::string delivery = bank_file({kFeedback});
  write_bytes(folder / "Incoming material/a.xml", delivery);
  write_bytes(folder / "Incoming material/b.xml", sample("soap-envelope-only.xml"));
  // A sparse file of 4 GiB: no disk space, and never split by a cut size.
  write_bytes(folder / "Incoming material/c.xml", delivery);
  // The size is 2 to the 32nd power, so its low 32 bits are all zero and a size cut to 32 bits
  // would read as an empty file. The file begins with a complete feedback message, yet the run is
  // expected to report no messages and to leave it in place.
  fs::resize_file(folder / "Incoming material/c.xml", 4294967296ull);

  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  const std::string notice =
      "   No Finvoice invoices, Finvoiceack feedback or.\n"
      "   FinvoiceReceiverInfo receiver messages in the file.\n \n";
  // Only a.xml gets a Writing and a Filing line. The two files that give the notice do not change
  // the exit status, which stays 0.
  EXPECT_EQ(run.output,
            console_bytes(native_separators(
                              "Handling Incoming material/a.xml\n"
                              "   Writing Feedback/Finvoiceack.xml\n"
                              "Filing Incoming material/Archive/a_1.xml\n \n"
                              "Handling Incoming material/b.xml\n" +
                              notice + "Handling Incoming material/c.xml\n" + notice) +
                          kClosing));
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/a_1.xml"), delivery);
  EXPECT_FALSE(exists(folder / "Incoming material/a.xml"));
  EXPECT_TRUE(exists(folder / "Incoming material/b.xml"));
  EXPECT_EQ(fs::file_size(folder / "Incoming material/c.xml"), 4294967296ull);
}

TEST(SplitJobTest, ASecondPatternFailingLeavesWhatTheFirstFiled) {
  TempFolder folder;
  write_bytes(folder / "Param.txt",
              "FinvoiceFolder = Invoices\r\nShowInfo = NO\r\n"
              "SourceFiles = a*\r\nSourceFiles = b*\r\n");
  fs::create_directories(folder / "Incoming material");
  const std::string good = bank_file({kFeedback});
  // The zero byte is appended as a one-character string because a "\0" literal would count as
  // empty and add nothing.
  const std::string faulty = bank_file({kFeedback}) + std::string(1, '\0');
  write_bytes(folder / "Incoming material/a1.xml", good);
  write_bytes(folder / "Incoming material/b1.xml", faulty);

  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 8);
  // The position is counted from 1: the zero byte is the last one, at offset size - 1, and is
  // reported as size. No Writing line is expected for b1.xml, although a complete message precedes
  // the faulty byte.
  const std::string lines =
      "Handling Incoming material/a1.xml\n"
      "   Writing Feedback/Finvoiceack.xml\n"
      "Filing Incoming material/Archive/a1.xml\n \n"
      "Handling Incoming material/b1.xml\n"
      "   Source file faulty in position " +
      std::to_string(faulty.size()) + "\n";
  EXPECT_EQ(run.output, console_bytes(native_separators(lines) + kClosing));
  EXPECT_EQ(read_bytes(folder / "Invoices/Log.txt"),
            crlf_lines(native_separators(lines)));
  EXPECT_EQ(read_bytes(folder / "Incoming material/b1.xml"), faulty);
  EXPECT_EQ(read_bytes(folder / "Incoming material/Archive/a1.xml"), good);
  // A message written from b1.xml would have shown up here as a second feedback file.
  EXPECT_EQ(list_tree(folder / "Feedback"),
            (std::vector<std::string>{"Archive/", "Finvoiceack.xml"}));
}

// Names in UTF-8 and in ISO-8859-1 reach the console and the log byte for
// byte; a line feed inside a name is CR LF in the log like every other.
TEST(SplitJobTest, NonAsciiNamesReachConsoleAndLogByteForByte) {
  if (windows_build()) {
    // A Windows name holds no line break, its bytes pass through the ANSI
    // code page, and the console and the log convert the Nordic letters.
    GTEST_SKIP() << "names are byte strings only on POSIX";
  }
  TempFolder folder;
  write_bytes(folder / "Param.txt", kParameters);
  fs::create_directories(folder / "Incoming material");
  // The first bytes decide the order of handling: the t of the third name lies below 0xC3, which
  // lies below 0xC4, so the expected order is third, first, second.
  const std::vector<std::string> names = {
      "\xC3\x84\xC3\xA4nekoski \xC5\xA0\xC4\x8D.xml",  // UTF-8
      "\xC4\xE4nekoski.xml",                           // ISO-8859-1
      "two\nlines.xml"};
  std::string console;
  for (const std::string& name : names) {
    write_bytes(folder / ("Incoming material/" + name), "no messages");
  }
  // The batch handles the names in byte order, ASCII letters folded.
  for (const std::string& name : {names[2], names[0], names[1]}) {
    console += "Handling Incoming material/" + name +
               "\n   No Finvoice invoices, Finvoiceack feedback or.\n"
               "   FinvoiceReceiverInfo receiver messages in the file.\n \n";
  }
  const RunOutput run = run_fvsort(folder.path(), {});
  EXPECT_EQ(run.exit_status, 0);
  // The bytes are compared without console_bytes or native_separators, as this point is reached
  // only on POSIX.
  EXPECT_EQ(run.output, console + kClosing);
  EXPECT_EQ(read_bytes(folder / "Invoices/Log.txt"), crlf_lines(console));
}

}  // namespace
}  // namespace fvsort::test
