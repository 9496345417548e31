// Base64 encoding, decoding into buffers, strings and files, and the decoder's handling of blanks,
// fill characters and stray bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/data/Base64.h"
#include "corelib/host/File.h"

namespace {

std::string DecodeText(const char* text) {
  kyBase64 b;
  b.SetEncoded(text);
  std::vector<unsigned char> out(std::string(text).size() + 4);
  int n = b.Decode(out.data());
  return std::string(out.begin(), out.begin() + n);
}

}  // namespace

TEST(Base64, EncodesGroupsWithFillCharacters) {
  struct Case {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xff\x00\x80", 3), "/wCA"},
  };
  for (const Case& c : cases) {
    kyBase64 b;
    int length = b.Encode(reinterpret_cast<const unsigned char*>(c.in.data()), static_cast<int>(c.in.size()));
    EXPECT_STREQ(b.c_str(), c.out) << c.in;
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.out)) + 1);
    EXPECT_EQ(b.Length(), length);
  }
}

TEST(Base64, EveryByteSequenceComesBackThroughBufferStringAndFile) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 256; i++) {
    bytes.push_back(static_cast<unsigned char>(255 - i));
  }
  for (int size = 0; size <= 256; size += 37) {
    kyBase64 b;
    b.Encode(bytes.data(), size);
    std::vector<unsigned char> out(size + 4, 0xAA);
    ASSERT_EQ(b.Decode(out.data()), size);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + size, out.begin()));
    EXPECT_EQ(out[size], 0xAA) << "nothing written past the decoded bytes";

    kyFile_Memory file("b64");
    b.Decode(&file);
    ASSERT_EQ(file.Length(), size);
    EXPECT_EQ(std::memcmp(file.GetDataPtr(), bytes.data(), static_cast<size_t>(size)), 0);
  }
  kyStr s("text with\ttab");
  kyBase64 b;
  b.Encode(s);
  kyStr back;
  b.Decode(back);
  EXPECT_STREQ(back.c_str(), "text with\ttab");
}

TEST(Base64, DecoderSkipsBlanksStopsAtFillAndCountsStrayBytesAsZero) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"Zm8", "fo"},                        // fill characters are optional at the end
      {"Zg", "f"},
      {"Z", ""},                            // one value makes no byte
      {"Zm 9v\nYm\n Fy", "foobar"},         // blanks inside and between groups
      {"Zg==Zm9v", "f"},                    // everything after "=" is ignored
      {"Zm9vZm8\n", "foo"},                 // an incomplete group cut off by a newline yields nothing
      {"Zm9vZm8 ", "foo"},
      {"Zm9v Zm8", "foofo"},
      {"\rZm9v", std::string("\x01\x99\xbd", 3)},  // a carriage return is the value 0 and shifts the rest
      {"Zm9vYmFy\n", "foobar"},             // a complete group yields its bytes whatever follows
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeText(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, StringDecodeEndsAtFirstZeroByte) {
  const unsigned char data[] = {'a', 'b', 0, 'c'};
  kyBase64 b;
  b.Encode(data, 4);
  kyStr s;
  b.Decode(s);
  EXPECT_STREQ(s.c_str(), "ab");
  EXPECT_EQ(s.Length(), 2);
}

TEST(Base64, BufferIsReusedForShorterInputAndReplacedForLonger) {
  const unsigned char data[64] = {1, 2, 3};
  kyBase64 b;
  b.Encode(data, 6);
  EXPECT_EQ(b.Allocated(), (6 * 4 + 12) / 3 + 2);
  const char* first = b.c_str();
  b.Encode(data, 3);
  EXPECT_EQ(b.c_str(), first);
  EXPECT_EQ(b.Allocated(), (6 * 4 + 12) / 3 + 2);
  b.Encode(data, 30);
  EXPECT_EQ(b.Allocated(), (30 * 4 + 12) / 3 + 2);
  EXPECT_EQ(b.Length(), 41);
}
