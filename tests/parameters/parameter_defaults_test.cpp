// Tests of the defaults: what an empty record gets, and what is kept.
#include "parameters/parameter_defaults.h"

#include <gtest/gtest.h>

#include "parameters_fixture.h"
#include "support/platform_choice.h"

namespace fvsort {
namespace {

using ParameterDefaultsTest = ParametersFixture;

// The record is built directly and not through the reader, so what is checked here comes from
// apply_defaults() alone.
TEST_F(ParameterDefaultsTest, EmptyRecordGetsEveryDefault) {
  RunParameters p;
  apply_defaults(&p);
  EXPECT_STREQ(p.SourceFolder.value, "Incoming material");
  // The archive folders lie inside their parents, behind the platform's separator.
  EXPECT_EQ(std::string(p.SourceArchiveFolder.value),
            test::by_platform("Incoming material/Archive", "Incoming material\\Archive"));
  // The default pattern is counted like one from the file: one entry, standing in SourceFiles[0].
  EXPECT_EQ(p.SourceFileCount, 1);
  EXPECT_STREQ(p.SourceFiles[0], "*.*");
  EXPECT_STREQ(p.FinvoiceFolder.value, "Invoices");
  EXPECT_EQ(std::string(p.FinvoiceArchiveFolder.value),
            test::by_platform("Invoices/Archive", "Invoices\\Archive"));
  EXPECT_STREQ(p.FinvoiceackFolder.value, "Feedback");
  EXPECT_EQ(std::string(p.FinvoiceackArchiveFolder.value),
            test::by_platform("Feedback/Archive", "Feedback\\Archive"));
  EXPECT_STREQ(p.FinvoiceReceiverInfoFolder.value, "Receiver messages");
  EXPECT_EQ(std::string(p.FinvoiceReceiverInfoArchiveFolder.value),
            test::by_platform("Receiver messages/Archive", "Receiver messages\\Archive"));
  EXPECT_STREQ(p.FinvoiceFileName.text,
               "SellerPartyDetails/SellerOrganisationName + InvoiceDetails/InvoiceDate");
  EXPECT_STREQ(p.FinvoiceReceiverInfoFileName.text,
               "BuyerPartyDetails/BuyerOrganisationName + "
               "InvoiceRecipientDetails/InvoiceRecipientAddress + "
               "InvoiceRecipientDetails/InvoiceRecipientIntermediatorAddress");
  // The log path has no default. It is filled in when the reader meets a FinvoiceFolder line, so
  // the default folder "Invoices" brings no log with it.
  EXPECT_STREQ(p.LogPath, "");
  // The switches stay undecided too; code that uses them must be ready for a third state beside
  // yes and no.
  EXPECT_EQ(p.ShowInfo, kSwitchNotGiven);
  EXPECT_EQ(p.ChangeEncoding, kSwitchNotGiven);
}

// The record is filled in part, so given and missing values stand side by side: a given value must
// win and a gap must still be closed.
TEST_F(ParameterDefaultsTest, ValuesFromTheFileAreKept) {
  ASSERT_EQ(read("FinvoiceFolder=Out\nSourceFiles=*.xml\nFinvoiceFileName=A\n"
                 "SourceArchiveFolder=Old\nShowInfo=NO\n"),
            kSuccess);
  apply_defaults(&parameters_);
  // The closing separator was added while the file was read. The default "Invoices" in the test
  // above carries none.
  EXPECT_EQ(std::string(parameters_.FinvoiceFolder.value),
            test::by_platform("Out/", "Out\\"));
  EXPECT_EQ(std::string(parameters_.LogPath),
            test::by_platform("Out/Log.txt", "Out\\Log.txt"));
  // The default "*.*" must not be appended to a list that already holds a pattern.
  EXPECT_EQ(parameters_.SourceFileCount, 1);
  EXPECT_STREQ(parameters_.SourceFiles[0], "*.xml");
  EXPECT_STREQ(parameters_.FinvoiceFileName.text, "A");
  // A given archive folder stays as written and is not placed inside the default source folder,
  // which this record receives as well.
  EXPECT_STREQ(parameters_.SourceArchiveFolder.value, "Old");
  EXPECT_STREQ(parameters_.SourceFolder.value, "Incoming material");
  EXPECT_EQ(parameters_.ShowInfo, kSwitchNo);
}

}  // namespace
}  // namespace fvsort
