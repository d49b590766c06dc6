// Tests of the defaults: what an empty record gets, and what is kept.
#include "parameters/parameter_defaults.h"

#include <gtest/gtest.h>

#include "parameters_fixture.h"

namespace fvsort {
namespace {

using ParameterDefaultsTest = ParametersFixture;

TEST_F(ParameterDefaultsTest, EmptyRecordGetsEveryDefault) {
  RunParameters p;
  apply_defaults(&p);
  EXPECT_STREQ(p.SourceFolder.value, "Incoming material");
  EXPECT_STREQ(p.SourceArchiveFolder.value, "Incoming material/Archive");
  EXPECT_EQ(p.SourceFileCount, 1);
  EXPECT_STREQ(p.SourceFiles[0], "*.*");
  EXPECT_STREQ(p.FinvoiceFolder.value, "Invoices");
  EXPECT_STREQ(p.FinvoiceArchiveFolder.value, "Invoices/Archive");
  EXPECT_STREQ(p.FinvoiceackFolder.value, "Feedback");
  EXPECT_STREQ(p.FinvoiceackArchiveFolder.value, "Feedback/Archive");
  EXPECT_STREQ(p.FinvoiceReceiverInfoFolder.value, "Receiver messages");
  EXPECT_STREQ(p.FinvoiceReceiverInfoArchiveFolder.value, "Receiver messages/Archive");
  EXPECT_STREQ(p.FinvoiceFileName.text,
               "SellerPartyDetails/SellerOrganisationName + InvoiceDetails/InvoiceDate");
  EXPECT_STREQ(p.FinvoiceReceiverInfoFileName.text,
               "BuyerPartyDetails/BuyerOrganisationName + "
               "InvoiceRecipientDetails/InvoiceRecipientAddress + "
               "InvoiceRecipientDetails/InvoiceRecipientIntermediatorAddress");
  EXPECT_STREQ(p.LogPath, "");
  EXPECT_EQ(p.ShowInfo, kSwitchNotGiven);
  EXPECT_EQ(p.ChangeEncoding, kSwitchNotGiven);
}

TEST_F(ParameterDefaultsTest, ValuesFromTheFileAreKept) {
  ASSERT_EQ(read("FinvoiceFolder=Out\nSourceFiles=*.xml\nFinvoiceFileName=A\n"
                 "SourceArchiveFolder=Old\nShowInfo=NO\n"),
            kSuccess);
  apply_defaults(&parameters_);
  EXPECT_STREQ(parameters_.FinvoiceFolder.value, "Out/");
  EXPECT_STREQ(parameters_.LogPath, "Out/Log.txt");
  EXPECT_EQ(parameters_.SourceFileCount, 1);
  EXPECT_STREQ(parameters_.SourceFiles[0], "*.xml");
  EXPECT_STREQ(parameters_.FinvoiceFileName.text, "A");
  EXPECT_STREQ(parameters_.SourceArchiveFolder.value, "Old");
  EXPECT_STREQ(parameters_.SourceFolder.value, "Incoming material");
  EXPECT_EQ(parameters_.ShowInfo, kSwitchNo);
}

}  // namespace
}  // namespace fvsort
