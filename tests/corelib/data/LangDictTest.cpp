// Language string tables: loading files, duplicate and bad identifiers, lookups and new identifiers.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/LangDict.h"
#include "tests/support/TestDoubles.h"

namespace {

// Serves named files from memory.
class MemoryFiles : public kyFileSystem {
public:
  // Returns null for a path that is not in the map. Otherwise each call makes a new file object,
  // which the caller has to give back through CloseFile.
  kyFile* OpenFileReadDefault(const char* path, bool, const char*, bool) override {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    return new kyFile_Memory(path, static_cast<const char*>(it->second.data()), static_cast<int>(it->second.size()));
  }
  void CloseFile(kyFile* f) override { delete f; }
  std::map<std::string, std::string> files;
};

// Replaces the library's global file system with the in-memory one for the length of a test, so
// Load reads the texts a test puts into fs.files.
class LangDictTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Must come before the assignment below, which overwrites the pointer.
    saved = kyLib::fileSystem;
    kyLib::fileSystem = &fs;
  }
  // Runs before the fixture's members are destroyed, so the global pointer never refers to a dead
  // fs.
  void TearDown() override { kyLib::fileSystem = saved; }

  MemoryFiles fs;
  kyFileSystem* saved = nullptr;
  kyLangDict dict;
};

}  // namespace

TEST_F(LangDictTest, LoadsPairsAndCountsTheWholeTable) {
  fs.files["a.lang"] = "{\n\"#str_00001\" \"Hello\"\n\"#str_00002\" \"caf\xC3\xA9\" // note\n}\n";
  fs.files["b.lang"] = "{ \"#str_00003\" \"Three\" }";
  EXPECT_TRUE(dict.Load("a.lang", true));
  // With false the two strings of a.lang stay, so the message counts 3, the size of the whole
  // table, and not the one string just read.
  EXPECT_TRUE(dict.Load("b.lang", false));
  EXPECT_EQ(kyTestEnv::common.printed, "2 strings read from a.lang\n3 strings read from b.lang\n");
  EXPECT_STREQ(dict.GetString("#str_00002"), L"caf\u00E9");
  EXPECT_STREQ(dict.GetString("#str_00003"), L"Three");
  EXPECT_FALSE(dict.Load("missing.lang", false));
  EXPECT_EQ(dict.GetNumKeyVals(), 3);
}

TEST_F(LangDictTest, DuplicateAndBadIds) {
  fs.files["d.lang"] =
      "{\n\"#str_1\" \"first\"\n\"#str_1\" \"second\"\n\"hello\" \"x\" \"#str_9\" \"lost\"\n\"#str_2\" \"two\"\n}";
  dict.Load("d.lang");
  // Both "#str_1" pairs are kept next to "#str_2"; a lookup finds the later one.
  EXPECT_EQ(dict.GetNumKeyVals(), 3);
  EXPECT_STREQ(dict.GetString("#str_1"), L"second");
  // A bad identifier drops the rest of its line, which takes "#str_9" with it. Reading resumes on
  // the next line with "#str_2".
  EXPECT_EQ(dict.FindKeyValue("#str_9"), nullptr);
  EXPECT_STREQ(dict.GetString("#str_2"), L"two");
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "file d.lang, line 3: Duplicate string id '#str_1' found");
  EXPECT_EQ(kyTestEnv::common.warnings[1], "file d.lang, line 4: Bad string id 'hello' found");
}

TEST_F(LangDictTest, FirstTokenIsConsumedAndBraceEndsTheFile) {
  fs.files["s.lang"] = "\"#str_1\" \"a\" \"#str_2\" } \"#str_3\" \"c\"";
  dict.Load("s.lang");
  // "#str_1" was taken as the opening token; the pairs read shifted by one token.
  EXPECT_EQ(dict.GetNumKeyVals(), 0);
  // Only the first warning matters here; the shifted pairs may add more.
  ASSERT_GE(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "file s.lang, line 1: expected '{' but found '#str_1'");
}

TEST_F(LangDictTest, ByteOrderMarkIsSkippedAndBadBytesAreReported) {
  // The offset counts from the start of the file, mark included: three bytes of mark, then 13
  // characters up to and including the "a" put the bad byte at 16.
  fs.files["bom.lang"] = "\xEF\xBB\xBF{ \"#str_1\" \"a\xFF\" \n\"#str_2\" \"b\" }";
  dict.Load("bom.lang");
  EXPECT_EQ(dict.GetNumKeyVals(), 2);
  // The bad byte becomes U+FFFD and loading carries on, so the second string is intact.
  EXPECT_STREQ(dict.GetString("#str_1"), L"a\uFFFD");
  EXPECT_STREQ(dict.GetString("#str_2"), L"b");
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyLangDict::Load: malformed UTF-8 at offset 16 in bom.lang");
}

TEST_F(LangDictTest, LookupsOfEmptyAndUnknownIds) {
  EXPECT_EQ(dict.FindKeyValue("#str_1"), nullptr);
  // An empty identifier gives empty text without a warning, unlike an unknown one, whose marker
  // text contains the identifier.
  EXPECT_STREQ(dict.GetString(""), L"");
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
  EXPECT_STREQ(dict.GetString("#str_99999"), L"###Bad String #str_99999###");
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "Unknown String ID '#str_99999'");
}

TEST_F(LangDictTest, AddStringReusesAndHandsOutIds) {
  EXPECT_STREQ(dict.AddString(L"Hello"), "#str_00000");
  EXPECT_STREQ(dict.AddString(L"World"), "#str_00001");
  // A text that is already in the table gets its existing identifier back.
  EXPECT_STREQ(dict.AddString(L"Hello"), "#str_00000");
  // One character, a leading dollar sign, a GUI:: name, digits only, an identifier, empty and
  // null: none of them gets an identifier.
  for (const wchar_t* excluded : {L"x", L"$name", L"GUI::Title", L"12345", L"#str_7", L"", (const wchar_t*)nullptr}) {
    EXPECT_STREQ(dict.AddString(excluded), "###Excluded String###");
  }
  kyLangDict numbered;
  EXPECT_EQ(numbered.GetNextId(), 0);
  numbered.SetBaseNumber(100);
  EXPECT_EQ(numbered.GetNextId(), 100);
  numbered.AddKeyVal("#str_7", L"a");
  numbered.AddKeyVal("#str_2", L"b");
  // The next number is the larger of the base and the highest used number plus one: 100 against 8
  // gives 100. With base 0 it is 8, although "#str_2" was added last. Asking does not use the
  // number up.
  EXPECT_EQ(numbered.GetNextId(), 100);
  numbered.SetBaseNumber(0);
  EXPECT_EQ(numbered.GetNextId(), 8);
  EXPECT_STREQ(numbered.GetString("#str_7"), L"a");
}
