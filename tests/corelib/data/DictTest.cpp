// Dictionaries: pooled keys and values, lookups, changes, getters, file forms and the checksum.
#include <gtest/gtest.h>

#include <string>

#include "corelib/data/Dict.h"
#include "corelib/host/File.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Random.h"
#include "corelib/math/Vector.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Parser.h"
#include "tests/support/TestDoubles.h"

namespace {

// Checks kyDict from outside: what Set, Delete and the lookups report, and what the two shared
// string pools count as a result. The fixture starts the dictionary system and fetches the key and
// value pools, so a test can compare a dictionary's answers with the user counts behind them.
// Warnings and printed text are read back from kyTestEnv::common, and files live in kyFile_Memory,
// so a test can compare written bytes exactly. Tests that depend on a text having left a pool put
// their dictionaries in an inner scope, whose end releases the references.
class DictTest : public ::testing::Test {
protected:
  // Runs before each test on a new fixture object. The pointers are fetched after Init and not
  // kept from one test to the next.
  void SetUp() override {
    kyDict::Init();
    kyDict::GetStringPools(keys, values);
  }
  // The user count of text in a pool, 0 when it is not pooled.
  static int Users(const kyStrPool* pool, const char* text) {
    // Compares with regard to case. A count of 2 for "k" after one dictionary set "k" and another
    // "K" therefore shows that both use the first spelling's entry.
    for (int i = 0; i < pool->Num(); i++) {
      if (std::string((*pool)[i]->c_str()) == text) return (*pool)[i]->GetUserCount();
    }
    return 0;
  }
  // Passes the length explicitly, because the binary form holds zero bytes that would cut a plain
  // C string short.
  static std::string Bytes(kyFile_Memory& f) { return std::string(f.GetDataPtr(), f.Length()); }

  kyStrPool* keys = nullptr;
  kyStrPool* values = nullptr;
};

}  // namespace

TEST_F(DictTest, KeysAreCaseInsensitiveAndKeepTheirText) {
  kyDict d;
  EXPECT_TRUE(d.Set("Name", "bob"));
  const kyKeyValue* kv = d.FindKey("NAME");
  ASSERT_NE(kv, nullptr);
  EXPECT_STREQ(kv->GetKey().c_str(), "Name");
  // False means nothing changed: the key matches "Name" without regard to case and the value is
  // already "bob".
  EXPECT_FALSE(d.Set("nAmE", "bob"));
  EXPECT_EQ(d.GetNumKeyVals(), 1);
}

TEST_F(DictTest, ValueChangeOfCaseOnlyIsStored) {
  kyDict d;
  d.Set("k", "bob");
  // Keys ignore case but values do not, so "bob" to "Bob" is a real change and must be reported as
  // one.
  EXPECT_TRUE(d.Set("k", "Bob"));
  EXPECT_STREQ(d.GetString("k"), "Bob");
  EXPECT_FALSE(d.Set("k", "Bob"));
  // Changing a value by position must notice a change of case as well.
  EXPECT_TRUE(d.SetValueAt(0, "bob"));
  EXPECT_STREQ(d.GetString("k"), "bob");
}

TEST_F(DictTest, HashMatchesTheStoredFormula) {
  // The numbers fit a sum of each character times 119 plus its position. "a" gives 97 * 119 =
  // 11543, and 11543 & 127 is 23. "ab" adds 98 * 120 for 23303, and 23303 & 127 is 7. With false
  // as second argument, capitals hash like small letters.
  EXPECT_EQ(kyStrPool::Hash("a", false) & 127, 23);
  EXPECT_EQ(kyStrPool::Hash("A", false) & 127, 23);
  EXPECT_EQ(kyStrPool::Hash("ab", false) & 127, 7);
  EXPECT_NE(kyStrPool::Hash("A", true), kyStrPool::Hash("a", true));
  // Bytes above 127 count as negative.
  EXPECT_EQ(kyStrPool::Hash("\xff", true), -119);
}

TEST_F(DictTest, PoolsShareStringsAndCountUsers) {
  {
    // The inner scope makes both destructors run before the last three counts are taken.
    kyDict a, b;
    a.Set("k", "v");
    b.Set("K", "v");
    EXPECT_EQ(Users(keys, "k"), 2);
    EXPECT_EQ(Users(values, "v"), 2);
    // Compares pointers, not texts: both pairs must refer to the same pooled object.
    EXPECT_EQ(a.FindKey("k")->GetValueString(), b.FindKey("k")->GetValueString());
    b.Set("x", "V");
    EXPECT_EQ(Users(values, "V"), 1);  // the value pool keeps v and V apart
    // Gives up only a's reference; b still holds both strings, so each count falls from 2 to 1.
    a.Delete("k");
    EXPECT_EQ(Users(keys, "k"), 1);
    EXPECT_EQ(Users(values, "v"), 1);
    b.Delete("k");
  }
  // "k" and "v" lost their last user through Delete, while "V" was still held by b's pair "x"
  // until b was destroyed.
  EXPECT_EQ(Users(keys, "k"), 0);
  EXPECT_EQ(Users(values, "v"), 0);
  EXPECT_EQ(Users(values, "V"), 0);
}

TEST_F(DictTest, CopyAssignAndTransferShareReferences) {
  kyDict a;
  a.Set("one", "1");
  a.Set("two", "2");
  kyDict b(a);
  EXPECT_EQ(Users(values, "1"), 2);
  EXPECT_STREQ(b.GetString("two"), "2");

  kyDict c;
  c.Set("two", "old");
  c.Set("three", "3");
  // Copy merges into what is there. "two" gets its new value in place at position 0, "three" stays
  // at 1, and "one" is appended at 2.
  c.Copy(a);
  ASSERT_EQ(c.GetNumKeyVals(), 3);
  EXPECT_STREQ(c.GetKeyVal(0)->GetValue().c_str(), "2");
  EXPECT_STREQ(c.GetKeyVal(1)->GetKey().c_str(), "three");
  EXPECT_STREQ(c.GetKeyVal(2)->GetKey().c_str(), "one");
  // The replaced value lost its only user, so overwriting has to release the old string.
  EXPECT_EQ(Users(values, "old"), 0);

  kyDict d;
  d.Set("three", "x");
  // Adds the missing "one" and "two" and leaves d's own "three" alone.
  d.SetDefaults(a);
  EXPECT_EQ(d.GetNumKeyVals(), 3);
  EXPECT_STREQ(d.GetString("three"), "x");

  // At this point a, b, c and d each hold "1". The transfer hands b's reference to e, so the count
  // must be the same afterwards.
  int before = Users(values, "1");
  kyDict e;
  e.TransferKeyValues(b);
  EXPECT_EQ(b.GetNumKeyVals(), 0);
  // The source's index has to be emptied along with its pairs, or this lookup would return a
  // position that no longer exists.
  EXPECT_EQ(b.FindKeyIndex("one"), -1);
  EXPECT_STREQ(e.GetString("one"), "1");
  EXPECT_EQ(Users(values, "1"), before);
}

TEST_F(DictTest, EmptyKeyIsStoredButNotFound) {
  kyDict d;
  d.Set("", "v");
  EXPECT_EQ(d.GetNumKeyVals(), 1);
  EXPECT_EQ(d.FindKey(""), nullptr);
  // Exactly one warning: storing the empty key was silent, and only the lookup complained.
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyDict::FindKey: empty key");
  // Delete does find the pair under the empty key, although FindKey refuses to look for it.
  d.Delete("");
  EXPECT_EQ(d.GetNumKeyVals(), 0);
}

TEST_F(DictTest, DeleteRenumbersTheIndex) {
  kyDict d;
  // Forty pairs are more than the 16 slots a small dictionary holds, so the list has to grow as
  // well.
  for (int i = 0; i < 40; i++) d.SetInt(kyStr::FormatTemp("key%d", i), i);
  // Removes 0, 3, 6 up to 39, which is 14 keys, and names them in capitals. Each removal moves the
  // later pairs to lower positions, so the index must follow.
  for (int i = 0; i < 40; i += 3) d.Delete(kyStr::FormatTemp("KEY%d", i));
  for (int i = 0; i < 40; i++) {
    int idx = d.FindKeyIndex(kyStr::FormatTemp("key%d", i));
    if (i % 3 == 0) {
      EXPECT_EQ(idx, -1);
    } else {
      ASSERT_GE(idx, 0);
      // Checks the value found at the returned position; an index that was not renumbered would
      // lead to another key's number.
      EXPECT_EQ(d.GetKeyVal(idx)->GetValue(), kyStr(i).c_str());
    }
  }
  d.Clear();
  EXPECT_EQ(d.FindKeyIndex("key1"), -1);
  // True shows that the pair was added anew, so Clear left no trace of the old "key1".
  EXPECT_TRUE(d.Set("key1", "again"));
}

TEST_F(DictTest, MatchPrefixWalksMatchesInOrder) {
  kyDict d;
  d.Set("a", "0");
  d.Set("ui_one", "1");
  d.Set("x", "2");
  d.Set("UI_two", "3");
  const kyKeyValue* m = d.MatchPrefix("ui_");
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetKey().c_str(), "ui_one");
  // Passing the previous match continues the search behind it; the prefix is compared without
  // regard to case.
  m = d.MatchPrefix("ui_", m);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->GetKey().c_str(), "UI_two");
  EXPECT_EQ(d.MatchPrefix("ui_", m), nullptr);

  // An empty prefix matches any key, so the result below shows only where the scan began.
  kyDict other;
  other.Set("zz", "9");
  // A pair that is not in the dictionary starts the scan at position 1.
  EXPECT_STREQ(d.MatchPrefix("", other.GetKeyVal(0))->GetKey().c_str(), "ui_one");

  kyRandom r(0);
  const char* v = d.RandomPrefixValue("ui_", r);
  // seed 0 -> 1: 1 % 2 picks the second match.
  EXPECT_STREQ(v, "3");
  // Without a match the result is an empty string, not null.
  EXPECT_STREQ(d.RandomPrefixValue("none", r), "");
}

TEST_F(DictTest, TypedGettersWithDefaults) {
  kyDict d;
  // The getter does not know the word "true" and reads it as false; the return value only says
  // that the key exists.
  d.Set("b", "true");
  d.Set("v", "1 2");
  d.Set("f", "2.5xyz");
  int i = 0;
  // The default is text and is converted like a stored value, so i becomes 7 even though the call
  // returns false.
  EXPECT_FALSE(d.GetInt("missing", "7", i));
  EXPECT_EQ(i, 7);
  bool b = true;
  EXPECT_TRUE(d.GetBool("b", "1", b));
  EXPECT_FALSE(b);
  kyVec3 vec;
  // Two numbers for three components: the one left out becomes 0.
  EXPECT_TRUE(d.GetVector("v", nullptr, vec));
  EXPECT_EQ(vec.x, 1.0f);
  EXPECT_EQ(vec.y, 2.0f);
  EXPECT_EQ(vec.z, 0.0f);
  // With a null default, a missing key sets the vector to zero and does not leave the earlier 1 2
  // 0 in place.
  EXPECT_FALSE(d.GetVector("missing", nullptr, vec));
  EXPECT_EQ(vec.x, 0.0f);
  kyVec2 v2;
  d.GetVec2("v", nullptr, v2);
  EXPECT_EQ(v2.y, 2.0f);
  kyVec4 v4;
  d.GetVec4("missing", "1 2 3 4", v4);
  EXPECT_EQ(v4.w, 4.0f);
  EXPECT_FLOAT_EQ(d.GetFloat("f"), 2.5f);
  EXPECT_STREQ(d.GetString("missing", "def"), "def");
  // Filled with 2s so that an element the getter failed to write would show.
  kyMat3 m(2, 2, 2, 2, 2, 2, 2, 2, 2);
  EXPECT_FALSE(d.GetMatrix("missing", nullptr, m));
  EXPECT_EQ(m[0].x, 1.0f);
  EXPECT_EQ(m[0].y, 0.0f);
  EXPECT_EQ(m[2].z, 1.0f);
  // Four of nine numbers: 1 2 3 fill the first row, 4 goes to m[1].x, and m[1].y reads 1, its
  // identity value.
  d.Set("m", "1 2 3 4");
  d.GetMatrix("m", nullptr, m);
  EXPECT_EQ(m[1].x, 4.0f);
  EXPECT_EQ(m[1].y, 1.0f);
  kyAngles ang;
  // The second number lands in yaw.
  d.GetTriple("v", nullptr, ang);
  EXPECT_EQ(ang.yaw, 2.0f);
}

TEST_F(DictTest, BinaryFormByteForByte) {
  kyDict d;
  d.Set("a", "1");
  kyFile_Memory out("dict.bin");
  d.WriteToFileHandle(&out);
  // Four bytes of pair count, lowest byte first, then key and value, each with its closing zero: 4
  // + 2 + 2 = 8. The literal is split because "\x00a" and "\01" would each be read as one longer
  // escape. The length is given because of the zeros.
  EXPECT_EQ(Bytes(out), std::string("\x01\x00\x00\x00" "a\0" "1\0", 8));

  std::string bytes = Bytes(out);
  kyFile_Memory in("dict.bin", static_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
  kyDict back;
  // Reading replaces the contents; this pair must be gone afterwards.
  back.Set("stale", "x");
  back.ReadFromFileHandle(&in);
  EXPECT_EQ(back.GetNumKeyVals(), 1);
  EXPECT_STREQ(back.GetString("a"), "1");
}

TEST_F(DictTest, BinaryFormStringLimits) {
  kyDict d;
  // The writer already refuses 1023 characters, a length that the reader below still accepts.
  d.Set("long", std::string(1023, 'x').c_str());
  kyFile_Memory out("dict.bin");
  try {
    d.WriteToFileHandle(&out);
    ADD_FAILURE() << "expected an error";
  } catch (const kyException& e) {
    EXPECT_STREQ(e.GetError(), "kyDict::WriteToFileHandle: bad string");
  }

  // 1023 characters read back; 1024 do not; a cut-off string is an error, not a silent stop.
  struct Case {
    int valueLength;
    bool terminated;
    // Null means that the read must succeed.
    const char* error;
  } cases[] = {
      {1023, true, nullptr},
      {1024, true, "kyDict::ReadFromFileHandle: bad string"},
      {10, false, "kyDict::ReadFromFileHandle: unexpected end of file in 'in.bin'"},
  };
  for (const Case& c : cases) {
    // Count 1 in four bytes, then "k" and its zero: six bytes, with the length given because of
    // the zeros inside.
    std::string bytes("\x01\x00\x00\x00k\0", 6);
    bytes += std::string(c.valueLength, 'y');
    if (c.terminated) bytes += '\0';
    kyFile_Memory in("in.bin", static_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    kyDict back;
    try {
      back.ReadFromFileHandle(&in);
      // Reached only when nothing was thrown, so a case that names an error fails here.
      EXPECT_EQ(c.error, nullptr) << c.valueLength;
      EXPECT_EQ(std::string(back.GetString("k")).size(), static_cast<size_t>(c.valueLength));
    } catch (const kyException& e) {
      ASSERT_NE(c.error, nullptr) << e.GetError();
      EXPECT_STREQ(e.GetError(), c.error);
    }
  }
}

TEST_F(DictTest, TextFormIsIndentedAndRefusesInjectingValues) {
  kyDict d;
  d.Set("a", "1");
  d.Set("b", "say \"x\"");
  d.Set("c", "two\nlines");
  // Far beyond the limit of the binary form, to show that the text form does not cut long values.
  d.Set("long", std::string(20000, 'z').c_str());
  // A closing backslash would escape the closing quote for a reader that resolves escapes.
  d.Set("dir", "C:\\games\\");
  // A backslash inside the value is accepted; only one at the end is refused.
  d.Set("inner", "C:\\games\\x");
  kyFile_Memory out("dict.txt");
  // False reports that pairs were left out, yet the remaining ones and both braces are still
  // written.
  EXPECT_FALSE(d.WriteToTextFile(&out, true));
  EXPECT_EQ(Bytes(out), "{\n\t\"a\"\t\"1\"\n\t\"long\"\t\"" + std::string(20000, 'z') +
                            "\"\n\t\"inner\"\t\"C:\\games\\x\"\n}\n");
  // One warning each for "b", "c" and "dir", in the order of the pairs.
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 3u);
  EXPECT_EQ(kyTestEnv::common.warnings[0],
            "kyDict::WriteToTextFile: 'b' holds a quote, a line break or a closing backslash and is not written");
  EXPECT_EQ(kyTestEnv::common.warnings[2],
            "kyDict::WriteToTextFile: 'dir' holds a quote, a line break or a closing backslash and is not written");
}

TEST_F(DictTest, ChecksumIgnoresOrderButNotCase) {
  unsigned int lowerKeys;
  {
    // The scope ends before c is filled, so that the pooled key "x" has no user left by then.
    kyDict a, b, e;
    a.Set("x", "1");
    a.Set("y", "2");
    b.Set("y", "2");
    b.Set("x", "1");
    e.Set("x", "1");
    e.Set("y", "Two");
    // The same pairs set in opposite order; the sum is taken in key order, over keys and values
    // with nothing between them.
    EXPECT_EQ(a.Checksum(), b.Checksum());
    // The CRC-32 of "x1y2".
    EXPECT_EQ(a.Checksum(), 0x9C4C4BF7u);
    // The copy differs from e only in "Two" against "two".
    kyDict f(e);
    f.Set("y", "two");
    EXPECT_NE(e.Checksum(), f.Checksum());
    lowerKeys = a.Checksum();
  }
  // The key pool holds one text per key without regard to case, so a key of other case only
  // checksums differently once the first spelling has left the pool.
  kyDict c;
  c.Set("X", "1");
  c.Set("y", "2");
  EXPECT_NE(c.Checksum(), lowerKeys);
}

TEST_F(DictTest, MemoryReportsAndListings) {
  kyTestEnv::common.Clear();
  kyDict d;
  d.Set("zebra", "1");
  d.Set("Apple", "2");
  // 128 buckets and 16 chain entries, 16 pair slots, and per pair the pair once more and its two
  // pooled strings (short texts live inside them).
  EXPECT_EQ(d.Allocated(), 128 * sizeof(int) + 16 * sizeof(int) + 16 * sizeof(kyKeyValue) +
                               2 * (sizeof(kyKeyValue) + 2 * sizeof(kyPoolStr)));
  d.Set("long", "a value that is longer than the inline buffer of a string");
  const kyPoolStr* longValue = d.FindKey("long")->GetValueString();
  // Makes sure that this value really has memory outside the object, or the sum below would prove
  // nothing.
  EXPECT_GT(longValue->Allocated(), 0);
  EXPECT_EQ(d.Allocated(), 128 * sizeof(int) + 16 * sizeof(int) + 16 * sizeof(kyKeyValue) +
                               3 * (sizeof(kyKeyValue) + 2 * sizeof(kyPoolStr)) + longValue->Allocated());
  d.Delete("long");
  kyCmdArgs none;
  // Lists the shared key pool, not one dictionary, and in sorted order: "zebra" was added first
  // but comes last.
  kyDict::ListKeys_f(none);
  std::string printed = kyTestEnv::common.printed;
  size_t apple = printed.find("Apple\n"), zebra = printed.find("zebra\n");
  ASSERT_NE(apple, std::string::npos);
  ASSERT_NE(zebra, std::string::npos);
  EXPECT_LT(apple, zebra);
  EXPECT_NE(printed.find(kyStr::FormatTemp("%5d keys\n", keys->Num())), std::string::npos);
  kyTestEnv::common.Clear();
  kyDict::ShowMemoryUsage_f(none);
  // Whole kilobytes, rounded down: a pool of 1023 bytes prints as 0 KB.
  EXPECT_EQ(kyTestEnv::common.printed,
            std::string(kyStr::FormatTemp("%5d KB in %d keys\n", static_cast<int>(keys->Size() / 1024), keys->Num())) +
                kyStr::FormatTemp("%5d KB in %d values\n", static_cast<int>(values->Size() / 1024), values->Num()));
}

TEST_F(DictTest, ParseTextWithDuplicatesAndErrors) {
  const char text[] = "{ \"a\" \"1\" \"b\" 2.5 \"a\" \"2\" }";
  kyLexer lexer(text, static_cast<int>(sizeof(text) - 1), "dict.txt", LEXER_SEPARATE_STRINGS);
  kyDict d;
  // False reports the duplicate, but parsing went on to the closing brace and the later value won.
  EXPECT_FALSE(d.Parse(lexer));
  EXPECT_STREQ(d.GetString("a"), "2");
  EXPECT_STREQ(d.GetString("b"), "2.5");  // a value is taken as its text whatever its type
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "file dict.txt, line 1: 'a' already defined");

  kyTestEnv::common.Clear();
  const char bad[] = "{ a \"1\" }";
  kyParser parser(bad, static_cast<int>(sizeof(bad) - 1), "bad.txt", LEXER_SOFT_ERRORS | LEXER_SEPARATE_STRINGS);
  kyDict e;
  // The result is true although reading stopped at the unquoted key; only the warning and the
  // empty dictionary show it.
  EXPECT_TRUE(e.Parse(parser));
  EXPECT_EQ(e.GetNumKeyVals(), 0);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "file bad.txt, line 1: Expected quoted string, but found 'a'");

  // Without an opening brace nothing is read.
  kyTestEnv::common.Clear();
  const char noBrace[] = "\"a\" \"1\"";
  kyLexer nb(noBrace, static_cast<int>(sizeof(noBrace) - 1), "nb.txt", LEXER_SOFT_ERRORS | LEXER_SEPARATE_STRINGS);
  kyDict n;
  EXPECT_FALSE(n.Parse(nb));
  EXPECT_EQ(n.GetNumKeyVals(), 0);
  EXPECT_EQ(kyTestEnv::common.warnings.size(), 1u);

  // A written dictionary reads back.
  kyDict w;
  w.Set("path", "a/b c");
  w.Set("n", "1");
  kyFile_Memory out("w.txt");
  w.WriteToTextFile(&out, false);
  std::string written = Bytes(out);
  kyLexer back(written.c_str(), static_cast<int>(written.size()), "w.txt", LEXER_SEPARATE_STRINGS);
  kyDict r;
  EXPECT_TRUE(r.Parse(back));
  // Equal checksums stand for equal keys and values, whatever the order of the pairs.
  EXPECT_EQ(r.Checksum(), w.Checksum());
}
