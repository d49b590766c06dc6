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

// Copies that end just before the last byte the stream holds (the block, or
// the memory), at it and one byte past it: past the block the next one is
// read, past the end of the source the copy fails; from a file and from
// memory alike.
TEST_F(SourceStreamTest, CopiesThatEndAtTheBytesHeldOrPastThem) {
  const std::string bytes = numbered_bytes(2 * kSourceBlockSize + 10);
  const auto size = static_cast<std::int64_t>(bytes.size());
  struct CopyCase {
    std::int64_t from;
    std::int32_t count;
    bool copied;
  };
  const CopyCase cases[] = {
      {kSourceBlockSize - 100, 99, true},
      {kSourceBlockSize - 100, 100, true},
      {kSourceBlockSize - 100, 101, true},
      {size - 100, 99, true},
      {size - 100, 100, true},
      {size - 100, 101, false},
      {size, 0, true},
      {size, 1, false},
  };
  for (const bool memory : {false, true}) {
    for (const CopyCase& c : cases) {
      if (memory) {
        close();
        open_source_memory(stream(), reinterpret_cast<const unsigned char*>(bytes.data()),
                           size);
      } else {
        open(bytes);
      }
      // The block that holds the first byte of the copy is read first.
      char got[128];
      ASSERT_TRUE(seek_source(stream(), c.from - 1));
      ASSERT_TRUE(read_source_block(stream(), got, 1));
      const std::string where = std::string(memory ? "memory" : "file") + " from " +
                                std::to_string(c.from) + " count " +
                                std::to_string(c.count);
      ASSERT_EQ(read_source_block(stream(), got, c.count), c.copied) << where;
      if (!c.copied) continue;
      EXPECT_EQ(std::string(got, static_cast<std::size_t>(c.count)),
                bytes.substr(static_cast<std::size_t>(c.from),
                             static_cast<std::size_t>(c.count)))
          << where;
      EXPECT_EQ(source_position(*stream()), c.from + c.count) << where;
    }
  }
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
