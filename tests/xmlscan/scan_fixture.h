// The fixture of the scanning tests: a small source file in a temporary
// folder, opened as a source stream, with console output captured.
#ifndef FVSORT_TESTS_XMLSCAN_SCAN_FIXTURE_H_
#define FVSORT_TESTS_XMLSCAN_SCAN_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/platform_faulty.h"
#include "support/temp_folder.h"
#include "xmlscan/source_stream.h"

namespace fvsort::test {

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_faults();
    capture_console(&console_);
  }
  void TearDown() override {
    close();
    reset_faults();
  }

  /// Writes bytes to the file "source.xml" and opens it as stream().
  void open(const std::string& bytes) {
    close();
    path_ = folder_ / "source.xml";
    write_bytes(path_, bytes);
    ASSERT_TRUE(open_source(stream_.get(), path_.c_str()));
    opened_ = true;
  }
  void close() {
    if (opened_) close_source(stream_.get());
    opened_ = false;
  }
  SourceStream* stream() { return stream_.get(); }

  TempFolder folder_;
  std::string path_;
  std::string console_;
  std::unique_ptr<SourceStream> stream_ = std::make_unique<SourceStream>();
  bool opened_ = false;
};

/// Bytes of a fixture, with a readable way to write line breaks and NUL.
inline std::string crlf() { return "\r\n"; }
inline std::string nul() { return std::string(1, '\0'); }

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_XMLSCAN_SCAN_FIXTURE_H_
