// Tests of the source stream: block reads, positioning without re-reading,
// chunked copies across blocks, and early ends and failures.
#include "xmlscan/source_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "xmlscan/scan_fixture.h"

namespace fvsort {
namespace {

class SourceStreamTest : public test::ScanTest {};

// Bytes that differ from block to block, so a wrong offset shows.
std::string numbered_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>('a' + (i * 7) % 23);
  return bytes;
}

TEST_F(SourceStreamTest, PositioningInsideTheBlockDoesNotReadAgain) {
  const std::string bytes = numbered_bytes(100000);
  open(bytes);
  char got[10];
  ASSERT_TRUE(read_source_block(stream(), got, 10));
  EXPECT_EQ(std::string(got, 10), bytes.substr(0, 10));
  const std::uint64_t reads = call_count(FaultCall::Read);
  ASSERT_TRUE(seek_source(stream(), 5000));
  ASSERT_TRUE(read_source_block(stream(), got, 10));
  EXPECT_EQ(std::string(got, 10), bytes.substr(5000, 10));
  ASSERT_TRUE(seek_source(stream(), 0));
  EXPECT_EQ(source_position(*stream()), 0);
  ASSERT_TRUE(read_source_block(stream(), got, 10));
  EXPECT_EQ(std::string(got, 10), bytes.substr(0, 10));
  EXPECT_EQ(call_count(FaultCall::Read), reads);
  EXPECT_EQ(call_count(FaultCall::Seek), 0u);

  // Outside the block the file is positioned and read anew.
  ASSERT_TRUE(seek_source(stream(), 99990));
  EXPECT_EQ(call_count(FaultCall::Seek), 1u);
  ASSERT_TRUE(read_source_block(stream(), got, 10));
  EXPECT_EQ(std::string(got, 10), bytes.substr(99990, 10));
}

TEST_F(SourceStreamTest, ChunkedCopyAcrossBlocksGivesEveryByteOnce) {
  const std::string bytes = numbered_bytes(3 * kSourceBlockSize + 123);
  open(bytes);
  std::string copy;
  char chunk[2009];
  for (std::size_t left = bytes.size(); left > 0;) {
    const std::int32_t count = left < sizeof chunk
                                   ? static_cast<std::int32_t>(left)
                                   : static_cast<std::int32_t>(sizeof chunk);
    ASSERT_TRUE(read_source_block(stream(), chunk, count));
    copy.append(chunk, static_cast<std::size_t>(count));
    left -= static_cast<std::size_t>(count);
  }
  EXPECT_EQ(copy, bytes);
  unsigned char byte = 0;
  EXPECT_EQ(read_source_byte(stream(), &byte), 0);
  // Four blocks and the end of the file, met twice: no read per chunk.
  EXPECT_LE(call_count(FaultCall::Read), 6u);
}

TEST_F(SourceStreamTest, WindowAndByteReadsFollowThePosition) {
  open("abc");
  const unsigned char* bytes = nullptr;
  ASSERT_EQ(source_window(stream(), &bytes), 3);
  EXPECT_EQ(bytes[0], 'a');
  advance_source(stream(), 2);
  unsigned char byte = 0;
  ASSERT_EQ(read_source_byte(stream(), &byte), 1);
  EXPECT_EQ(byte, 'c');
  EXPECT_EQ(read_source_byte(stream(), &byte), 0);
  EXPECT_EQ(source_window(stream(), &bytes), 0);
  // Positioning past the end is allowed; reading there finds the end.
  ASSERT_TRUE(seek_source(stream(), 50));
  EXPECT_EQ(read_source_byte(stream(), &byte), 0);
}

TEST_F(SourceStreamTest, ShortBlockReadIsAnUnexpectedEnd) {
  open("abcdef");
  char got[10];
  ASSERT_TRUE(seek_source(stream(), 2));
  EXPECT_FALSE(read_source_block(stream(), got, 10));
  EXPECT_STREQ(last_error_text(), "Unexpected end of file");
}

TEST_F(SourceStreamTest, FailuresLeaveThePlatformText) {
  const std::string bytes = numbered_bytes(2 * kSourceBlockSize);
  open(bytes);
  add_fault({FaultCall::Read, "source.xml", EIO, 1, 1});
  char got[100];
  ASSERT_TRUE(read_source_block(stream(), got, 10));
  // The second block read fails halfway through this copy.
  ASSERT_TRUE(seek_source(stream(), kSourceBlockSize - 50));
  EXPECT_FALSE(read_source_block(stream(), got, 100));
  EXPECT_STREQ(last_error_text(), std::strerror(EIO));
  // The failure passes; reading from the same place works again.
  ASSERT_TRUE(seek_source(stream(), kSourceBlockSize - 50));
  ASSERT_TRUE(read_source_block(stream(), got, 100));
  EXPECT_EQ(std::string(got, 100), bytes.substr(kSourceBlockSize - 50, 100));

  add_fault({FaultCall::Seek, "source.xml", ENXIO});
  EXPECT_FALSE(seek_source(stream(), 10));
  EXPECT_STREQ(last_error_text(), std::strerror(ENXIO));
}

}  // namespace
}  // namespace fvsort
