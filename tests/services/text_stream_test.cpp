// Text streams: lines on CR LF, LF and Ctrl-Z files, the line limit, byte
// reads, buffered writing, tell and reset.
#include "services/text_stream.h"

#include <vector>

#include "tests/services/file_fixture.h"

namespace {

class StreamTest : public FileTest {
 protected:
  uint8_t buffer[512];
  TextStream s{};

  void open_text(const std::string& bytes, uint16_t size = sizeof buffer) {
    put("WORK/T.PRG", bytes);
    stream_init(&s, file_open("T.PRG", FILE_READ_ONLY), buffer, size);
  }
  std::vector<std::string> lines(int limit = 254) {
    std::vector<std::string> out;
    std::vector<char> line(limit + 1);
    int n;
    while ((n = stream_read_line(line.data(), limit, &s)) > 0) {
      EXPECT_EQ(line[n], '\0');
      out.emplace_back(line.data(), n);
    }
    EXPECT_EQ(stream_read_line(line.data(), limit, &s), 0);  // stays at the end
    return out;
  }
};

TEST_F(StreamTest, LinesTable) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"12\r\n34", {"12\n", "34\n"}},
      {"x\ny\n", {"x\n", "y\n"}},
      // clang-format off
      {"ab\x1A" "cd\n", {"ab\n"}},
      {"ab\n\x1A" "cd\n", {"ab\n"}},
      {"\x1A" "abc\n", {}},
      // clang-format on
      {"", {}},
      {"\r\n", {"\n"}},
      {"a\rb\r\n\nc", {"ab\n", "\n", "c\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    open_text(c.bytes);
    EXPECT_EQ(lines(), c.lines);
    file_close(s.file);
  }
}

TEST_F(StreamTest, LinesAcrossRefillsOfASmallBuffer) {
  std::string text, expect;
  for (int i = 0; i < 50; ++i) {
    std::string l = "line " + std::to_string(i) + std::string(i % 13, '.');
    text += l + "\r\n";
  }
  open_text(text, 7);
  std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got[49], "line 49" + std::string(49 % 13, '.') + "\n");
}

TEST_F(StreamTest, LineLimit) {
  // Exactly the limit including the LF is accepted, as is a last line
  // without LF that fits once it gets one.
  open_text("abc\nabc");
  EXPECT_EQ(lines(4), (std::vector<std::string>{"abc\n", "abc\n"}));
  file_close(s.file);
  open_text("abcd\nz\n");
  char line[5];
  EXPECT_EQ(RAISED(stream_read_line(line, 4, &s)), 209);
  EXPECT_EQ(stream_tell(&s), 5u);  // just behind the byte that overflowed
  file_close(s.file);
  open_text("abcd");
  EXPECT_EQ(RAISED(stream_read_line(line, 4, &s)), 209);
}

TEST_F(StreamTest, ByteReadsTellAndReset) {
  open_text("12345678", 3);
  char out[10];
  EXPECT_EQ(stream_read(&s, out, 10), 8u);
  EXPECT_EQ(std::string(out, 8), "12345678");
  file_close(s.file);
  open_text("one\ntwo\n");
  char line[20];
  stream_read_line(line, 19, &s);
  EXPECT_EQ(stream_tell(&s), 4u);
  stream_reset(&s);
  EXPECT_EQ(stream_read_line(line, 19, &s), 4);
  EXPECT_STREQ(line, "one\n");
  EXPECT_EQ(stream_read(&s, out, 3), 3u);  // Ctrl-Z means nothing to byte reads
  EXPECT_EQ(std::string(out, 3), "two");
}

TEST_F(StreamTest, BufferedWriting) {
  int fi = file_open("OUT.MEM", FILE_CREATE | FILE_EXCLUSIVE | FILE_WRITE_ONLY);
  stream_init(&s, fi, buffer, 512);
  std::string data(1000, 'm');
  for (int i = 0; i < 1000; ++i) data[i] = static_cast<char>('a' + i % 26);
  stream_write(&s, data.data(), 1000);
  EXPECT_EQ(get("WORK/OUT.MEM").size(), 512u);
  EXPECT_EQ(stream_tell(&s), 1000u);
  stream_flush(&s);
  stream_flush(&s);  // nothing more to write
  EXPECT_EQ(get("WORK/OUT.MEM"), data);
  test_fail_write_short(1);
  stream_write(&s, "xy", 2);
  EXPECT_EQ(RAISED(stream_flush(&s)), 114);
}

}  // namespace
