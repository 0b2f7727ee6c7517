/*
 * Checks the file streams from the handle up: how a file opens, when a reader refills or bypasses
 * its buffer, how the writers cut their output into system writes, and the byte order of fields.
 * The tests move known bytes through a stream and compare the result, and many also compare the
 * sizes of the system calls that a FileCallRecorder notes while it lives. Content from Pattern
 * depends on its offset, so a stale or misplaced byte shows. Output files are compared on disk
 * after the block that holds their bin_file has ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <inic/platform/file_api.h>
#include <inic/stg/archive.h>
#include <inic/stg/archive_writer.h>
#include <inic/stg/bin_file.h>
#include <inic/stg/buffered_reader.h>
#include <inic/stg/buffered_writer.h>
#include <inic/stg/byte_order.h>
#include <inic/stg/stream_length_error.h>
#include <inic/tests/file_call_recorder.h>
#include <inic/tests/test_support.h>

namespace {

using kel::stg::archive_writer;
using kel::stg::bin_file;
using kel::stg::buffered_reader;
using kel::stg::buffered_writer;
using kel::stg::open_mode;
using kel::stg::stream_length_error;

// The buffered_writer tests expect this block size too. Literal sizes below, such as 50000
// requests of four bytes, fit a buffer of 200000 bytes, so another size means working them out
// again.
constexpr std::uint32_t kBuffer = buffered_reader::buffer_size;

// File content without zero bytes, so zeros handed out can only come from the buffer.
std::string Pattern(std::size_t size, std::size_t from = 0) {
  // Byte values run from 1 to 251 and repeat, and "from" gives the slice of a longer pattern that
  // starts there. Since 251 does not divide 200000, blocks differ: offset 0 holds 1, offset 200000
  // holds 205.
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + (from + i) % 251);
  return bytes;
}

class StreamTest : public ::testing::Test {
 protected:
  // The tests reuse the default name for several files in turn, so they rely on the new bytes
  // replacing the old. The returned string must outlive the use of its c_str(); a temporary lasts
  // to the end of the full expression.
  std::u16string MakeFile(std::string_view bytes, std::string_view name = "data.bin") {
    test::WriteBytes(dir_ / name, bytes);
    return dir_.Wide(name);
  }
  // The string starts as zeros, so a zero in the result may also be a byte the reader never wrote.
  // A test that must tell the two apart brings its own filled destination.
  std::string Take(buffered_reader& reader, std::uint32_t size) {
    std::string out(size, '\0');
    reader.serialize(out.data(), size);
    return out;
  }

  test::ScratchDir dir_;
};

// --- bin_file ---------------------------------------------------------------------------------

struct ModeCase {
  open_mode mode;
  // Where this is false, opening a name that does not exist must fail and leave nothing on disk.
  bool creates_missing;
  // False means that opening an existing file empties it.
  bool keeps_content;
  bool writable;
};

TEST_F(StreamTest, OpenModesCreateKeepAndWriteAsTheirRowsSay) {
  const ModeCase cases[] = {
      {open_mode::read, false, true, false},
      {open_mode::read_write, true, true, true},
      {open_mode::create, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // A fresh directory for each mode: in a shared one, the file that read_write creates as
    // "missing" would already be there when create has its turn.
    const test::ScratchDir dir;
    {
      bin_file missing(dir.Wide("missing").c_str(), c.mode);
      EXPECT_EQ(missing.is_open(), c.creates_missing);
      // The installed header's invalid handle is the one the platform layer returns.
      if (!c.creates_missing) {
        EXPECT_EQ(missing.handle(), inic::platform::INVALID_HANDLE_VALUE);
      }
      EXPECT_EQ(std::filesystem::exists(dir / "missing"), c.creates_missing);
    }

    test::WriteBytes(dir / "existing", "abc");
    bin_file file(dir.Wide("existing").c_str(), c.mode);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(inic::platform::GetFileSize(file.handle(), nullptr), c.keeps_content ? 3u : 0u);
    std::uint32_t written = 0;
    // The result is not checked here, only the count: for a file opened to read, it must be zero.
    inic::platform::WriteFile(file.handle(), "xy", 2, &written, nullptr);
    EXPECT_EQ(written, c.writable ? 2u : 0u);
    // Every mode reads, the writing ones included.
    inic::platform::SetFilePointerEx(file.handle(), 0, nullptr, inic::platform::FILE_BEGIN);
    char back[3] = {};
    std::uint32_t read = 0;
    // Asking for three bytes succeeds even where the file has two: a short read at the end is no
    // error, and the count tells how many came.
    EXPECT_TRUE(inic::platform::ReadFile(file.handle(), back, 3, &read, nullptr));
    // Writing "xy" at the start of "abc" leaves "xyc" if the content was kept and "xy" if it was
    // emptied; a file opened to read still has "abc".
    const std::string expected = c.writable ? (c.keeps_content ? "xyc" : "xy") : "abc";
    EXPECT_EQ(std::string(back, read), expected);
    file.close();
    EXPECT_FALSE(file.is_open());
    file.close();  // closing twice does nothing
  }
}

// --- buffered_reader --------------------------------------------------------------------------

TEST_F(StreamTest, FirstRequestRefillsBelowTheBufferSizeAndReadsDirectlyFromIt) {
  struct Case {
    std::uint32_t size;
    bool direct;
  };
  const Case cases[] = {
      {1, false}, {4, false}, {kBuffer - 1, false}, {kBuffer, true}, {kBuffer + 100000, true}};
  const auto path = MakeFile(Pattern(400000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    bin_file file(path.c_str(), open_mode::read);
    buffered_reader reader(file);
    test::FileCallRecorder calls;
    EXPECT_EQ(Take(reader, c.size), Pattern(c.size));
    // The braces make a list of one element, the size of a single read. Parentheses would make a
    // vector of that many zeros.
    EXPECT_EQ(calls.reads(), std::vector<std::uint32_t>{c.direct ? c.size : kBuffer});
    // A position equal to the buffer size means that the buffer is spent. A new reader starts
    // there, and a direct read leaves it there.
    EXPECT_EQ(reader.position(), c.direct ? kBuffer : c.size);
    if (c.direct) {
      // A buffer still full of zeros shows that the bytes went straight to the destination.
      EXPECT_TRUE(std::all_of(reader.buffer().begin(), reader.buffer().end(),
                              [](std::uint8_t b) { return b == 0; }));
    }
    EXPECT_FALSE(reader.exhausted());
  }
}

TEST_F(StreamTest, ViewHandsOutOnlyBytesTheBufferHoldsAndReadsNothing) {
  {
    bin_file file(MakeFile(Pattern(300000)).c_str(), open_mode::read);
    buffered_reader reader(file);
    test::FileCallRecorder calls;
    // A view never refills. A caller that gets null has to fall back on serialize, which does.
    EXPECT_EQ(reader.view(4), nullptr);  // nothing buffered yet
    EXPECT_EQ(Take(reader, 4), Pattern(4));
    const std::uint8_t* bytes = reader.view(10);
    // The pointer leads into the reader's own buffer, not to a copy; four bytes were taken before,
    // hence the offset.
    ASSERT_EQ(bytes, reader.buffer().data() + 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 10), Pattern(10, 4));
    EXPECT_EQ(reader.position(), 14u);
    EXPECT_EQ(reader.stream_position(), 14u);
    // At position 14 the buffer holds 199986 more bytes, so 199987 are refused, and a refused view
    // must not move the position.
    EXPECT_EQ(reader.view(kBuffer - 13), nullptr);  // one byte more than is buffered
    EXPECT_EQ(reader.position(), 14u);
    EXPECT_NE(reader.view(kBuffer - 14), nullptr);  // exactly what is buffered
    EXPECT_EQ(calls.reads(), std::vector<std::uint32_t>{kBuffer});
    // The last view spent the buffer, so this request refills and goes on at file offset 200000.
    EXPECT_EQ(Take(reader, 4), Pattern(4, kBuffer));
  }
  // At the end of the file only the bytes the file gave are handed out.
  bin_file file(MakeFile(Pattern(10), "short.bin").c_str(), open_mode::read);
  buffered_reader reader(file);
  EXPECT_EQ(Take(reader, 4), Pattern(4));
  EXPECT_NE(reader.view(6), nullptr);
  // The limit is what the file gave, here 4 + 6 = 10 bytes, though the buffer itself is far
  // larger.
  EXPECT_EQ(reader.view(1), nullptr);
  EXPECT_FALSE(reader.exhausted());
  // Unlike view, serialize goes past the end: it hands out the buffer's next byte, still zero, and
  // from then on the reader counts as exhausted.
  EXPECT_EQ(Take(reader, 1), std::string(1, '\0'));
  EXPECT_TRUE(reader.exhausted());
}

TEST_F(StreamTest, FourByteRequestsRefillOnlyWhenTheBufferIsSpent) {
  bin_file file(MakeFile(Pattern(400000)).c_str(), open_mode::read);
  buffered_reader reader(file);
  test::FileCallRecorder calls;
  std::string got;
  for (int i = 1; i <= 50000; ++i) {
    got += Take(reader, 4);
    // The number of reads cannot fall, so one read at both the first and the last request means
    // one at each request between.
    if (i == 1 || i == 50000) {
      EXPECT_EQ(calls.reads().size(), 1u) << "request " << i;
    }
  }
  // 50000 requests of four bytes spend the buffer exactly, yet no read follows until request 50001
  // asks for more.
  EXPECT_EQ(reader.position(), kBuffer);
  got += Take(reader, 4);
  EXPECT_EQ(calls.reads(), (std::vector<std::uint32_t>{kBuffer, kBuffer}));
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_EQ(got, Pattern(200004));
}

TEST_F(StreamTest, RequestBeyondWhatIsBufferedRefillsOrReadsDirectlyByTheRest) {
  struct Case {
    std::uint32_t size;
    std::uint32_t position_after;
    bool next_byte_reads;
  };
  // With 10 bytes buffered: a rest of 200000 bypasses the buffer, a rest of 199999 refills it.
  const Case cases[] = {{200010, kBuffer, true}, {200009, 199999, false}};
  const auto path = MakeFile(Pattern(700000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    bin_file file(path.c_str(), open_mode::read);
    buffered_reader reader(file);
    test::FileCallRecorder calls;
    Take(reader, kBuffer - 10);
    EXPECT_EQ(Take(reader, c.size), Pattern(c.size, kBuffer - 10));
    // Both rows show the same two sizes for different reasons: 200010 less 10 buffered bytes is a
    // direct read of 200000, while 200009 leaves 199999, which refills a whole block. The position
    // and the next byte tell them apart.
    EXPECT_EQ(calls.reads(), (std::vector<std::uint32_t>{kBuffer, kBuffer}));
    EXPECT_EQ(reader.position(), c.position_after);
    EXPECT_EQ(Take(reader, 1), Pattern(1, kBuffer - 10 + c.size));
    // After the direct read the buffer is spent, so one more byte costs a third read; after the
    // refill one byte is left, and this takes it.
    EXPECT_EQ(calls.reads().size(), c.next_byte_reads ? 3u : 2u);
  }
}

TEST_F(StreamTest, RequestOfExactlyWhatIsBufferedTouchesNoFile) {
  bin_file file(MakeFile(Pattern(300000)).c_str(), open_mode::read);
  buffered_reader reader(file);
  test::FileCallRecorder calls;
  Take(reader, 100);
  // Emptying the buffer to the last byte must not trigger a refill in advance.
  EXPECT_EQ(Take(reader, kBuffer - 100), Pattern(kBuffer - 100, 100));
  EXPECT_EQ(calls.reads().size(), 1u);
  EXPECT_EQ(reader.position(), kBuffer);
}

TEST_F(StreamTest, ReaderPastTheEndHandsOutBufferBytesAndTellsSo) {
  {
    bin_file file(MakeFile("").c_str(), open_mode::read);
    buffered_reader reader(file);
    test::FileCallRecorder calls;
    EXPECT_EQ(Take(reader, 4), std::string(4, '\0'));
    // Even an empty file is asked once for a full block; the reader learns of the end from the
    // short read.
    EXPECT_EQ(calls.reads(), std::vector<std::uint32_t>{kBuffer});
    EXPECT_TRUE(reader.exhausted());
  }
  {
    bin_file file(MakeFile("abcdef").c_str(), open_mode::read);
    buffered_reader reader(file);
    EXPECT_EQ(Take(reader, 4), "abcd");
    EXPECT_FALSE(reader.exhausted());
    // The length is given because the literal holds NULs, at which a plain string would end.
    EXPECT_EQ(Take(reader, 4), std::string("ef\0\0", 4));
    EXPECT_TRUE(reader.exhausted());
  }
  {
    // A refill at the end keeps the earlier fill's bytes behind the new ones.
    bin_file file(MakeFile(Pattern(kBuffer + 4)).c_str(), open_mode::read);
    buffered_reader reader(file);
    Take(reader, kBuffer - 1);
    Take(reader, 1);
    EXPECT_FALSE(reader.exhausted());
    // The refill brings four bytes to the front of the buffer. Places 4 to 7 still hold the first
    // fill, that is the file's bytes from offset 4, and are handed out after them.
    EXPECT_EQ(Take(reader, 8), Pattern(4, kBuffer) + Pattern(4, 4));
    EXPECT_TRUE(reader.exhausted());
  }
  {
    // A direct read leaves the rest of the destination as it was.
    bin_file file(MakeFile(Pattern(250000)).c_str(), open_mode::read);
    buffered_reader reader(file);
    std::string out(300000, '\xEE');
    // With 300000 bytes asked of an empty buffer the read is direct, so the 50000 bytes the file
    // lacks keep their filler.
    reader.serialize(out.data(), 300000);
    EXPECT_EQ(out, Pattern(250000) + std::string(50000, '\xEE'));
    EXPECT_TRUE(reader.exhausted());
  }
}

TEST_F(StreamTest, StreamPositionCountsRequestsFromTheFilePosition) {
  const auto path = MakeFile(Pattern(100));
  {
    bin_file file(path.c_str(), open_mode::read);
    buffered_reader reader(file);
    EXPECT_EQ(reader.stream_position(), 0u);
    Take(reader, 4);
    Take(reader, 6);
    // The count is of bytes handed out, 4 + 6, although the first request had the reader ask for a
    // whole block.
    EXPECT_EQ(reader.stream_position(), 10u);
  }
  {
    bin_file file(path.c_str(), open_mode::read);
    // The file is moved before the reader is built, so the reader's count starts at 7 and three
    // bytes later stands at 10.
    inic::platform::SetFilePointerEx(file.handle(), 7, nullptr, inic::platform::FILE_BEGIN);
    buffered_reader reader(file);
    EXPECT_EQ(reader.stream_position(), 7u);
    EXPECT_EQ(Take(reader, 3), Pattern(3, 7));
    EXPECT_EQ(reader.stream_position(), 10u);
  }
}

TEST_F(StreamTest, EmptyTransfersChangeNothingInTheReaderAndAreOneWriteInTheWriter) {
  bin_file in(MakeFile(Pattern(100)).c_str(), open_mode::read);
  buffered_reader reader(in);
  test::FileCallRecorder calls;
  reader.serialize(nullptr, 0);
  EXPECT_TRUE(calls.reads().empty());
  EXPECT_EQ(reader.position(), kBuffer);
  EXPECT_EQ(reader.stream_position(), 0u);
  EXPECT_TRUE(reader.is_loading());

  bin_file out(dir_.Wide("out.bin").c_str(), open_mode::create);
  archive_writer<bin_file> writer(out);
  writer.serialize(nullptr, 0);
  // The one recorder watches both files. The list holds a single write of zero bytes: an
  // unbuffered writer passes even an empty request on.
  EXPECT_EQ(calls.writes(), std::vector<std::uint32_t>{0});
  EXPECT_FALSE(writer.is_loading());
}

// --- archive_writer ---------------------------------------------------------------------------

TEST_F(StreamTest, WriterMakesOneWriteFilePerSerialize) {
  {
    bin_file out(dir_.Wide("out.bin").c_str(), open_mode::create);
    archive_writer<bin_file> writer(out);
    test::FileCallRecorder calls;
    std::string bytes = Pattern(14);
    writer.serialize(bytes.data(), 4);
    writer.serialize(bytes.data() + 4, 0);
    writer.serialize(bytes.data() + 4, 10);
    // The empty request in the middle is neither dropped nor joined with its neighbours.
    EXPECT_EQ(calls.writes(), (std::vector<std::uint32_t>{4, 0, 10}));
  }
  EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), Pattern(14));
}

TEST_F(StreamTest, WriterRaisesOnAShortWriteAndOnAFileThatIsNotOpen) {
  std::uint32_t field = 0x01020304u;
  {
    // The create mode makes a file but not the directories above it, so this open fails.
    bin_file closed(dir_.Wide("no/such/dir/out.bin").c_str(), open_mode::create);
    ASSERT_FALSE(closed.is_open());
    archive_writer<bin_file> writer(closed);
    // Nothing asked and nothing written is no short write, so even a closed file raises nothing
    // here.
    EXPECT_NO_THROW(writer.serialize(nullptr, 0));
    // Written out instead of EXPECT_THROW to check three things: a handler for std::runtime_error
    // catches it, its real type is stream_length_error, and its text is as given.
    try {
      writer.serialize(&field, 4);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(dynamic_cast<const stream_length_error*>(&error), nullptr);
      EXPECT_STREQ(error.what(), "stream length error");
    }
  }
  {
    bin_file out(dir_.Wide("short.bin").c_str(), open_mode::create);
    archive_writer<bin_file> writer(out);
    test::FileCallRecorder calls;
    // The limit is on the total: the first four bytes pass, the second request gets two of its
    // four, and the writer raises.
    calls.LimitWrites(6);
    writer.serialize(&field, 4);
    EXPECT_THROW(writer.serialize(&field, 4), stream_length_error);
  }
  // What was written stays.
  EXPECT_EQ(test::ReadBytes(dir_ / "short.bin"), std::string("\x04\x03\x02\x01\x04\x03", 6));
}

// --- buffered_writer --------------------------------------------------------------------------

TEST_F(StreamTest, BufferedWriterWritesFullBlocksWithTheSameBytes) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> requests;
    std::vector<std::uint32_t> writes;
  };
  // Small fields make 450000 bytes: two blocks and the 50000 left for flush. In the second row 10
  // bytes and 199990 of the request fill a block, and the remaining 300010, more than a block, go
  // out in one write. In the last two, neither an empty request nor a flush with nothing pending
  // writes.
  const Case cases[] = {
      {"small fields", std::vector<std::uint32_t>(112500, 4), {kBuffer, kBuffer, 50000}},
      {"large request after a few bytes", {10, 500000}, {kBuffer, 300010}},
      {"request that fills the block", {kBuffer - 1, 1, 0}, {kBuffer}},
      {"nothing", {0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t total = 0;
    for (const auto size : c.requests) total += size;
    std::string bytes = Pattern(total);
    {
      bin_file out(dir_.Wide("out.bin").c_str(), open_mode::create);
      buffered_writer writer(out);
      test::FileCallRecorder calls;
      std::size_t offset = 0;
      for (const auto size : c.requests) {
        writer.serialize(bytes.data() + offset, size);
        offset += size;
      }
      // Without this the rest of the last block would be missing from the recorded writes.
      writer.flush();
      EXPECT_EQ(calls.writes(), c.writes);
    }
    EXPECT_EQ(test::ReadBytes(dir_ / "out.bin"), bytes);
  }
}

TEST_F(StreamTest, BufferedWriterRaisesOnAShortBlockAndOnAFileThatIsNotOpen) {
  std::string bytes = Pattern(kBuffer);
  {
    bin_file out(dir_.Wide("out.bin").c_str(), open_mode::create);
    buffered_writer writer(out);
    test::FileCallRecorder calls;
    calls.LimitWrites(100000);
    writer.serialize(bytes.data(), 10);
    EXPECT_TRUE(calls.writes().empty());  // nothing leaves before a block is full
    // The ten pending bytes and 199990 new ones make a full block, of which the limit lets 100000
    // through.
    EXPECT_THROW(writer.serialize(bytes.data(), kBuffer), stream_length_error);
  }
  {
    bin_file out(dir_.Wide("out.bin").c_str(), open_mode::create);
    buffered_writer writer(out);
    test::FileCallRecorder calls;
    calls.LimitWrites(5);
    writer.serialize(bytes.data(), 10);
    // A flush checks its count as well: five of ten bytes is a short write.
    EXPECT_THROW(writer.flush(), stream_length_error);
  }
  {
    buffered_writer writer(inic::platform::INVALID_HANDLE_VALUE);
    EXPECT_NO_THROW(writer.serialize(nullptr, 0));
    // Four bytes would fit in the buffer, yet a bad handle raises at once instead of waiting for a
    // block to fill or for flush.
    EXPECT_THROW(writer.serialize(bytes.data(), 4), stream_length_error);
  }
}

// --- byte order -------------------------------------------------------------------------------

TEST_F(StreamTest, FieldsAreLittleEndianBothWays) {
  {
    bin_file out(dir_.Wide("le.bin").c_str(), open_mode::create);
    archive_writer<bin_file> writer(out);
    std::uint32_t hash = 0x050C5D6Cu;
    std::u16string text = u"s\u4E2D";
    kel::stg::serialize_le32(writer, hash);
    // The count is in UTF-16 units, not bytes: two units make four bytes.
    kel::stg::serialize_utf16le(writer, text.data(), 2);
  }
  // The number's lowest byte comes first, and so does each unit's: U+0073 gives 73 00 and U+4E2D
  // gives 2D 4E.
  EXPECT_EQ(test::ReadBytes(dir_ / "le.bin"), std::string("\x6C\x5D\x0C\x05\x73\x00\x2D\x4E", 8));

  bin_file in(dir_.Wide("le.bin").c_str(), open_mode::read);
  buffered_reader reader(in);
  std::uint32_t hash = 0;
  // The reader fills the string in place, so it must have its size beforehand.
  std::u16string text(2, u'\0');
  kel::stg::serialize_le32(reader, hash);
  kel::stg::serialize_utf16le(reader, text.data(), 2);
  EXPECT_EQ(hash, 0x050C5D6Cu);
  EXPECT_EQ(text, u"s\u4E2D");
}

}  // namespace
