// Binary token streams: the shared token cache, the "LEXB01" form and damaged streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/LexerBinary.h"
#include "tests/corelib/parse/ParseTestEnv.h"

namespace {

// Reads the script and writes its tokens as a "LEXB01" stream (against cache when given).
std::string WriteStream(const std::string& text, kyTokenCache* cache = nullptr, int flags = 0) {
  kyLexer lex(text.c_str(), static_cast<int>(text.size()), "src", flags);
  kyLexerBinary binary;
  kyToken t;
  while (lex.ReadToken(&t)) {
    EXPECT_TRUE(binary.AddToken(t, cache));
  }
  kyFile_Memory out("out");
  binary.Write(&out);
  return std::string(out.GetDataPtr(), out.Length());
}

struct Read {
  std::string text;
  int type;
  int subtype;
  int linesCrossed;
  int line;
};

std::vector<Read> ReadAll(kyLexer& lex) {
  std::vector<Read> out;
  kyToken t;
  while (lex.ReadToken(&t)) {
    out.push_back({t.c_str(), t.type, t.subtype, t.linesCrossed, t.line});
  }
  return out;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class LexerBinary : public ParseTest {};

TEST_F(LexerBinary, RoundTripGivesTheSameTokens) {
  const std::string text = "name { \"str ing\" 0x1F 2.5 'c'\n  -> a a\n a }";
  std::string stream = WriteStream(text);
  ASSERT_EQ(stream.compare(0, 10, std::string("\x06\0\0\0LEXB01", 10)), 0);

  kyLexer plain(text.c_str(), static_cast<int>(text.size()), "src");
  std::vector<Read> expected = ReadAll(plain);
  kyLexer binary;
  ASSERT_TRUE(binary.LoadMemoryBinary(Bytes(stream), static_cast<int>(stream.size()), "bin"));
  std::vector<Read> got;
  kyToken t;
  int count = 0;
  while (!binary.EndOfFile()) {
    ASSERT_TRUE(binary.ReadToken(&t));
    got.push_back({t.c_str(), t.type, t.subtype, t.linesCrossed, t.line});
    count++;
  }
  EXPECT_FALSE(binary.ReadToken(&t));
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_EQ(got[i].text, expected[i].text);
    EXPECT_EQ(got[i].type, expected[i].type);
    EXPECT_EQ(got[i].subtype, expected[i].subtype & ~NUMBER_VALUES_VALID);
    EXPECT_EQ(got[i].linesCrossed, expected[i].linesCrossed);
    EXPECT_EQ(got[i].line, 0);
  }
  EXPECT_EQ(count, 11);
}

TEST_F(LexerBinary, NumberValuesAreComputedAgainAfterReading) {
  std::string stream = WriteStream("0x10 1.5");
  kyLexer lex;
  ASSERT_TRUE(lex.LoadMemoryBinary(Bytes(stream), static_cast<int>(stream.size()), "bin"));
  kyToken t;
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_EQ(t.subtype, 0x5);
  EXPECT_EQ(t.GetIntValue(), 16);
  ASSERT_TRUE(lex.ReadToken(&t));
  EXPECT_DOUBLE_EQ(t.GetDoubleValue(), 1.5000000074505806);
}

TEST_F(LexerBinary, CacheKeepsDistinctTokensOnce) {
  kyTokenCache cache;
  const char text[] = "a a\na 5";
  kyLexer lex(text, sizeof(text) - 1, "t");
  kyToken t;
  std::vector<int> indexes;
  while (lex.ReadToken(&t)) {
    indexes.push_back(cache.FindOrAddToken(t));
  }
  // the third "a" starts a line: a token of its own
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(cache.Num(), 4);

  kyToken n = cache[3];
  kyToken valued = n;
  valued.GetIntValue();
  EXPECT_EQ(cache.FindOrAddToken(valued), 3);
  kyToken same;
  const char text2[] = "x y y";
  kyLexer lex2(text2, sizeof(text2) - 1, "t");
  kyTokenCache c2;
  std::vector<int> idx2;
  while (lex2.ReadToken(&same)) {
    idx2.push_back(c2.FindOrAddToken(same));
  }
  EXPECT_EQ(idx2, (std::vector<int>{0, 1, 1}));
}

TEST_F(LexerBinary, OutsideCacheHoldsTheTokensOfManyStreams) {
  kyTokenCache shared;
  std::string one = WriteStream("alpha beta", &shared);
  std::string two = WriteStream(" beta gamma", &shared);
  EXPECT_EQ(shared.Num(), 3);
  // own token count 0 right behind the magic
  EXPECT_EQ(one.compare(10, 4, std::string("\0\0\0\0", 4)), 0);

  kyLexer lex;
  ASSERT_TRUE(lex.LoadMemoryBinary(Bytes(two), static_cast<int>(two.size()), "two", &shared));
  std::vector<Read> got = ReadAll(lex);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "beta");
  EXPECT_EQ(got[1].text, "gamma");

  // without the cache the indexes name nothing
  kyLexer alone;
  EXPECT_FALSE(alone.LoadMemoryBinary(Bytes(two), static_cast<int>(two.size()), "two"));
  EXPECT_TRUE(ReadAll(alone).empty());
  EXPECT_EQ(Warnings().back(), "kyLexerBinary: index 1 outside the token cache of 0 tokens");

  // a cache written by itself reads back whole
  kyFile_Memory out("cache");
  shared.Write(&out);
  kyTokenCache back;
  ASSERT_TRUE(back.ReadBuffer(reinterpret_cast<const uint8_t*>(out.GetDataPtr()), out.Length()));
  ASSERT_EQ(back.Num(), 3);
  EXPECT_STREQ(back[2].c_str(), "gamma");
  kyToken gamma = back[2];
  EXPECT_EQ(back.FindOrAddToken(gamma), 2);

  kyList<unsigned short> indexes;
  indexes.Append(2);
  indexes.Append(0);
  kyLexer stream;
  ASSERT_TRUE(stream.LoadTokenStream(indexes, shared, "list"));
  got = ReadAll(stream);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].text, "gamma");
  EXPECT_EQ(got[1].text, "alpha");
}

TEST_F(LexerBinary, WrongMagicIsReportedAndLeavesNothing) {
  kyFile_Memory out("x");
  out.WriteString("LEXB02");
  out.WriteInt(0);
  kyLexer lex;
  EXPECT_FALSE(lex.LoadMemoryBinary(reinterpret_cast<const uint8_t*>(out.GetDataPtr()), out.Length(), "x"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"kyLexerBinary::ReadFile: expected 'LEXB01' but found 'LEXB02'"});
  kyLexer none;
  EXPECT_FALSE(none.LoadMemoryBinary(nullptr, 4, "x"));
  EXPECT_FALSE(none.IsLoaded());
}

TEST_F(LexerBinary, TruncatedStreamsFailInsteadOfReadingPartly) {
  std::string stream = WriteStream("a b c d e f");
  // every cut short of the whole stream is refused, and no token of it is served
  for (size_t cut = 1; cut < stream.size(); cut++) {
    kyTestEnv::common.Clear();
    kyLexer lex;
    EXPECT_FALSE(lex.LoadMemoryBinary(Bytes(stream), static_cast<int>(cut), "cut")) << cut;
    EXPECT_TRUE(ReadAll(lex).empty()) << cut;
    EXPECT_EQ(Warnings().size(), 1u) << cut;
  }
  kyTestEnv::common.Clear();
  kyLexer lex;
  EXPECT_FALSE(lex.LoadMemoryBinary(Bytes(stream), static_cast<int>(stream.size()) - 1, "short"));
  EXPECT_EQ(Warnings(), std::vector<std::string>{"kyLexerBinary::ReadFile: 6 indexes do not fit in the 11 bytes left of 'short'"});
}

TEST_F(LexerBinary, CountsAndIndexesFromTheDataAreChecked) {
  struct Case {
    const char* what;
    std::vector<int> ints;  // written after the magic, each as an int32
    const char* warning;
  } cases[] = {
      {"huge token count", {0x7FFFFFFF}, "kyTokenCache::Read: 2147483647 tokens do not fit in the 0 bytes left of 'bad'"},
      {"huge text length", {1, 0x7FFFFFF0, 0, 0, 0, 0, 0, 0}, "kyFile::ReadString: Read() on 'bad' did not read sufficient data!"},
  };
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    kyFile_Memory out("bad");
    out.WriteString("LEXB01");
    for (int v : c.ints) {
      out.WriteInt(v);
    }
    kyLexer lex;
    EXPECT_FALSE(lex.LoadMemoryBinary(reinterpret_cast<const uint8_t*>(out.GetDataPtr()), out.Length(), "bad")) << c.what;
    ASSERT_FALSE(Warnings().empty()) << c.what;
    EXPECT_EQ(Warnings().back(), c.warning) << c.what;
  }

  // an index past the stream's own tokens
  std::string stream = WriteStream("a b");
  stream[stream.size() - 2] = 7;
  kyTestEnv::common.Clear();
  kyLexer lex;
  EXPECT_FALSE(lex.LoadMemoryBinary(Bytes(stream), static_cast<int>(stream.size()), "idx"));
  EXPECT_EQ(Warnings().back(), "kyLexerBinary::ReadFile: index 7 outside the 2 cached tokens of 'idx'");
  EXPECT_TRUE(ReadAll(lex).empty());

  // an unknown token type
  std::string typed = WriteStream("a");
  typed[14 + 4 + 1] = 9;
  kyTestEnv::common.Clear();
  kyLexer lex2;
  EXPECT_FALSE(lex2.LoadMemoryBinary(Bytes(typed), static_cast<int>(typed.size()), "type"));
  EXPECT_EQ(Warnings().back(), "kyTokenCache::Read: token 0 of 'type' has the unknown type 9");
}

TEST_F(LexerBinary, DamagedHashArraysAreRebuilt) {
  std::string stream = WriteStream(" a b a");
  // the first hash table entry (right behind the records and the table size/present fields)
  size_t records = 2 * (4 + 1 + 1 + 4 + 4 + 4 + 1);
  size_t hashAt = 10 + 4 + records + 4 + 1;
  stream[hashAt] = 0x33;
  stream[hashAt + 1] = 0x00;
  kyLexer lex;
  ASSERT_TRUE(lex.LoadMemoryBinary(Bytes(stream), static_cast<int>(stream.size()), "hash"));
  EXPECT_EQ(ReadAll(lex).size(), 3u);
}

TEST_F(LexerBinary, CacheRefusesMoreTokensThanIndexesCanName) {
  kyTokenCache cache;
  kyToken t;
  t.type = TOKEN_NAME;
  // eight letters drawn from a small generator spread the texts over the hash buckets
  unsigned int seed = 1;
  for (int i = 0; i < MAX_TOKEN_CACHE_TOKENS; i++) {
    char name[16];
    for (int k = 0; k < 8; k++) {
      seed = seed * 1103515245u + 12345u;
      name[k] = static_cast<char>('a' + (seed >> 16) % 26);
    }
    std::snprintf(name + 8, 8, "%d", i);
    t = name;
    ASSERT_EQ(cache.FindOrAddToken(t), i);
  }
  t = "one more";
  EXPECT_EQ(cache.FindOrAddToken(t), MAX_TOKEN_CACHE_TOKENS);
  EXPECT_EQ(Warnings().back(), "kyTokenCache::FindOrAddToken: more than 65535 distinct tokens");
  kyLexerBinary binary;
  EXPECT_FALSE(binary.AddToken(t, &cache));
  EXPECT_EQ(binary.NumIndexes(), 0);
}

}  // namespace

namespace {

// The tokens of a stream read through a file or from a buffer, and the warnings given on the way.
struct StreamRead {
  bool ok;
  std::vector<std::string> texts;
  std::vector<std::string> warnings;
};

template <typename Load>
StreamRead ReadStreamWith(Load load) {
  kyTestEnv::common.Clear();
  StreamRead r;
  kyLexerBinary binary;
  r.ok = load(binary);
  kyToken t;
  while (binary.ReadToken(&t)) {
    r.texts.push_back(std::string(t.c_str()) + "|" + std::to_string(t.Length()) + "|" + std::to_string(t.type) + "|" + std::to_string(t.subtype) + "|" +
                      std::to_string(t.linesCrossed) + "|" + std::to_string(t.flags) + "|" + std::to_string(t.WhiteSpaceBeforeToken()));
  }
  r.warnings = kyTestEnv::common.warnings;
  return r;
}

// The first length bytes of the stream read through a memory file, then straight from the buffer.
std::pair<StreamRead, StreamRead> ReadThroughFileAndBuffer(const std::string& stream, size_t length) {
  StreamRead fromFile = ReadStreamWith([&](kyLexerBinary& b) {
    kyFile_Memory f("kyLexerBinary::ReadBuffer", stream.data(), static_cast<int>(length));
    return b.ReadFile(&f);
  });
  StreamRead fromBuffer = ReadStreamWith([&](kyLexerBinary& b) { return b.ReadBuffer(Bytes(stream), static_cast<int>(length)); });
  return {fromFile, fromBuffer};
}

}  // namespace

// Texts past a token's own buffer land in the cache's one text block when read from a buffer; every
// cut of the stream gives the same result and the same message as reading it through a file.
TEST_F(LexerBinary, BufferAndFileReadsAgreeOnEveryCut) {
  const std::string text =
      "textures/base/a_rather_long_path_name_here.tga \"a string that does not fit inline\" short 1.5\n"
      "textures/base/a_rather_long_path_name_here.tga another_name_that_is_long_enough { } 0x1F";
  const std::string stream = WriteStream(text);
  for (size_t cut = 1; cut <= stream.size(); cut++) {
    auto [fromFile, fromBuffer] = ReadThroughFileAndBuffer(stream, cut);
    ASSERT_EQ(fromBuffer.ok, fromFile.ok) << cut;
    ASSERT_EQ(fromBuffer.texts, fromFile.texts) << cut;
    ASSERT_EQ(fromBuffer.warnings, fromFile.warnings) << cut;
    if (cut == stream.size()) {
      EXPECT_TRUE(fromBuffer.ok);
      int longTexts = 0;
      for (const std::string& t : fromBuffer.texts) {
        longTexts += t.find('|') >= static_cast<size_t>(kyStr::INLINE_SIZE);
      }
      EXPECT_EQ(longTexts, 4);  // the path twice, the string and the long name
    }
  }
}

namespace {

// A "LEXB01" stream of name tokens with the given texts (which may hold any byte), one index each,
// and no stored hash arrays.
std::string StreamOfTexts(const std::vector<std::string>& texts) {
  kyFile_Memory out("texts");
  out.WriteString("LEXB01");
  out.WriteInt(static_cast<int>(texts.size()));
  for (const std::string& text : texts) {
    out.WriteInt(static_cast<int>(text.size()));
    out.Write(text.data(), static_cast<int>(text.size()));
    out.WriteChar(TOKEN_NAME);
    out.WriteInt(0);
    out.WriteInt(0);
    out.WriteInt(0);
    out.WriteChar(0);
  }
  // no stored hash arrays: they are built from the tokens
  out.WriteInt(256);
  out.WriteChar(0);
  out.WriteInt(0);
  out.WriteChar(0);
  out.WriteInt(128);
  out.WriteInt(255);
  out.WriteInt(static_cast<int>(texts.size()));
  for (size_t i = 0; i < texts.size(); i++) {
    unsigned short index = static_cast<unsigned short>(i);
    out.Write(&index, 2);
  }
  return std::string(out.GetDataPtr(), out.Length());
}

}  // namespace

// A stored text holding a zero byte ends there, wherever the zero lies relative to the word reads
// and the token's own buffer, and reading from a buffer agrees with reading through a file.
TEST_F(LexerBinary, StoredTextsEndAtTheirFirstZeroByte) {
  std::vector<int> expected;
  std::vector<std::string> texts;
  for (int length = 0; length <= 26; length++) {
    for (int zero = -1; zero < length; zero++) {
      std::string text(static_cast<size_t>(length), 'x');
      if (zero >= 0) {
        text[static_cast<size_t>(zero)] = '\0';
      }
      texts.push_back(text);
      expected.push_back(zero >= 0 ? zero : length);
    }
  }
  const std::string stream = StreamOfTexts(texts);

  auto [fromFile, fromBuffer] = ReadThroughFileAndBuffer(stream, stream.size());
  ASSERT_TRUE(fromBuffer.ok);
  EXPECT_EQ(fromBuffer.texts, fromFile.texts);
  EXPECT_TRUE(fromBuffer.warnings.empty());
  ASSERT_EQ(fromBuffer.texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(fromBuffer.texts[i].substr(0, fromBuffer.texts[i].find('|')).size(), static_cast<size_t>(expected[i])) << i;
  }
}

// Many long texts, and texts larger than any one text block, are all kept whole.
TEST_F(LexerBinary, LongTextsOutgrowingTheirBlocksStayWhole) {
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; i++) {
    texts.push_back("textures/base/long_path_" + std::to_string(i) + std::string(static_cast<size_t>(i % 60), 'p'));
    if (i % 1000 == 0) {
      texts.push_back(std::string(static_cast<size_t>(300000 + i), 'q'));
    }
  }
  const std::string stream = StreamOfTexts(texts);
  auto [fromFile, fromBuffer] = ReadThroughFileAndBuffer(stream, stream.size());
  ASSERT_TRUE(fromBuffer.ok);
  ASSERT_EQ(fromBuffer.texts.size(), texts.size());
  EXPECT_TRUE(fromBuffer.texts == fromFile.texts);
  for (size_t i = 0; i < texts.size(); i++) {
    ASSERT_EQ(fromBuffer.texts[i].substr(0, fromBuffer.texts[i].find('|')), texts[i]) << i;
  }
}

// A token read from a stream lands in whatever storage the caller's token has: its own buffer, a
// small outside buffer or a block from an earlier long text; a token put back comes first.
TEST_F(LexerBinary, ReadsFillTokensOfEveryStorage) {
  const std::string text = "ab textures/base/a_path_longer_than_inline.tga cd \"another text well past twenty\" e";
  const std::string stream = WriteStream(text, nullptr, LEXER_PATH_NAMES);
  kyLexer plain(text.c_str(), static_cast<int>(text.size()), "src", LEXER_PATH_NAMES);
  std::vector<Read> expected = ReadAll(plain);
  ASSERT_EQ(expected.size(), 5u);

  struct Storage {
    const char* what;
    void (*prepare)(kyToken& t, char* outside);
  } storages[] = {
      {"own buffer", [](kyToken&, char*) {}},
      {"small outside buffer", [](kyToken& t, char* outside) { t.UseExternalBuffer(outside, 4); }},
      {"earlier long text", [](kyToken& t, char*) { t = "a text long enough to need a block of its own"; }},
  };
  for (const Storage& s : storages) {
    kyLexer lex;
    ASSERT_TRUE(lex.LoadMemoryBinary(Bytes(stream), static_cast<int>(stream.size()), "bin")) << s.what;
    // exactly four bytes, so that a copy past the buffer is caught
    std::vector<char> outside(4);
    kyToken t;
    s.prepare(t, outside.data());
    std::vector<std::string> got;
    for (int i = 0; lex.ReadToken(&t); i++) {
      got.push_back(t.c_str());
      ASSERT_EQ(t.Length(), static_cast<int>(got.back().size())) << s.what;
      if (i == 1) {
        kyToken back = t;
        lex.UnreadToken(&back);
        ASSERT_TRUE(lex.ReadToken(&t)) << s.what;
        EXPECT_STREQ(t.c_str(), back.c_str()) << s.what;
      }
    }
    ASSERT_EQ(got.size(), expected.size()) << s.what;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i], expected[i].text) << s.what << " " << i;
    }
  }
}

