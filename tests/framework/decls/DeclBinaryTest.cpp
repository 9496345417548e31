// Binary declaration files and the global token cache: written in one run, read in the next.
#include <cstdio>
#include <memory>

#include "corelib/host/File.h"
#include "framework/compressors/Compressor.h"
#include "framework/decls/manager/DeclBinaryFormat.h"
#include "tests/framework/decls/DeclTestEnv.h"

namespace {

// Each test first lets one run parse text and write binary forms and the token cache under
// generated/declb, then changes the text, the written bytes or the console variables and starts
// another run to see which source it reads. The joined values of the first run are kept in the
// fixture, so a later run can be compared with them once the text on disk says something else. The
// variables are set before Start in these tests, and each run is stopped before the next begins.
// Two tests stand outside the fixture: one checks how a binary file is named, the other sends
// streams through a reused pair of coders.
class DeclBinaryTest : public DeclTest {
protected:
  // Looking up one and two is what marks them as referenced; unused is never looked up, so the
  // writer skips it. The first Printed() throws away the start-up output, so that written holds
  // only what the writer said. The write flag is cleared again so that later runs in the same test
  // leave the files alone.
  void WriteRun() {
    com_writeBinaryDecls.SetBool(true);
    Start();
    one = Value("one")->Joined();
    two = Value("two")->Joined();
    declManager->FindType(declManager->GetDeclTypeHandles().atmosphere, "sky");
    Printed();
    declManager->WriteBinaryDecls();
    written = Printed();
    Stop();
    com_writeBinaryDecls.SetBool(false);
  }
  void SetUp() override {
    DeclTest::SetUp();
    // The first value mixes a number, a quoted string with a space, a fraction and nested braces,
    // so several kinds of token must survive the round trip.
    files->Write("values/a.val", "value one { 1 \"two words\" 3.5 { in } }\nvalue two { x y }\nvalue unused { z }\n");
    files->Write("atmosphere/sky.atm", "atmosphere sky { sunHaloScale 1 }\n");
  }
  std::string one, two, written;
};

}  // namespace

TEST_F(DeclBinaryTest, WrittenFilesReadBackToTheSameValues) {
  WriteRun();
  EXPECT_NE(written.find("unused not referenced, skipping output\n"), std::string::npos) << written;
  const std::string binary = files->Read("generated/declb/values/a.valb");
  const std::string cache = files->Read("generated/declb/globaltokens.cacheb");
  // These must be ASSERTs: the checks below read up to offset 15, and substr throws when its start
  // lies past the end of the string.
  ASSERT_GE(binary.size(), 16u);
  ASSERT_GE(cache.size(), 16u);
  // The explicit length of 8 keeps the zero bytes, where a plain literal would stop at the first
  // one. The version is stored low byte first, so 03 00 00 00 is 3.
  EXPECT_EQ(binary.substr(0, 8), std::string("DCLB\x03\0\0\0", 8));
  EXPECT_EQ(cache.substr(0, 8), std::string("DBCH\x02\0\0\0", 8));
  EXPECT_EQ(binary.substr(12, 4), std::string("\x02\0\0\0", 4));  // two entries: unused is left out

  // The text changes; the binary form is what the next run reads.
  files->Write("values/a.val", "value one { changed }\n");
  com_useBinaryDecls.SetInteger(1);
  Start();
  EXPECT_NE(Printed().find("Decompressing the global token cache..."), std::string::npos);
  ASSERT_NE(Value("one"), nullptr);
  EXPECT_TRUE(Value("one")->HasBinarySource());
  EXPECT_EQ(Value("one")->Joined(), one);
  EXPECT_EQ(Value("two")->Joined(), two);
  // Neither source holds it now: the writer skipped it and the changed text no longer names it.
  EXPECT_EQ(Value("unused"), nullptr);
  // A type that cannot be stored as a stream travels as its preprocessed text.
  kyDecl* sky = declManager->FindType(declManager->GetDeclTypeHandles().atmosphere, "sky", false);
  ASSERT_NE(sky, nullptr);
  EXPECT_FALSE(sky->HasBinarySource());
  EXPECT_EQ(sky->GetState(), DS_PARSED);

  env.Run("listBinaryDecls values/a.val");
  const std::string listed = Printed();
  EXPECT_NE(listed.find("checksum: "), std::string::npos) << listed;
  EXPECT_NE(listed.find("value one: offset "), std::string::npos) << listed;
}

// With mode 2 the text form of one wins while both forms exist. Once the text file is gone,
// registering the binary files must still bring one in, with the value of the first run.
TEST_F(DeclBinaryTest, BinaryOnlyFilesAreFoundWhenTextMayOverrideBinary) {
  WriteRun();
  files->Write("values/a.val", "value one { text wins }\n");
  com_useBinaryDecls.SetInteger(2);
  Start();
  declManager->RegisterBinaryDeclFiles();
  EXPECT_EQ(Value("one")->Joined(), "text wins");
  Stop();
  // Only the text is deleted; generated/declb/values/a.valb stays on disk and is the sole source
  // of one in the next run.
  std::remove(files->Path("values/a.val").c_str());
  Start();
  declManager->RegisterBinaryDeclFiles();
  ASSERT_NE(Value("one"), nullptr);
  EXPECT_EQ(Value("one")->Joined(), one);
}

TEST_F(DeclBinaryTest, ABadTokenCacheFallsBackToText) {
  WriteRun();
  std::string cache = files->Read("generated/declb/globaltokens.cacheb");
  // Offset 4 is the low byte of the version, so 02 00 00 00 becomes 01 00 00 00.
  cache[4] = 1;  // version 1
  files->Write("generated/declb/globaltokens.cacheb", cache);
  files->Write("values/a.val", "value one { from text }\n");
  com_useBinaryDecls.SetInteger(1);
  Start();
  EXPECT_NE(Warnings().find("kyDeclManagerLocal::Init: couldn't load global token cache."), std::string::npos);
  // The binary file of values/a.val is still intact and mode 1 would prefer it, so this shows that
  // losing the cache turns off the binary forms as well, not just the cache.
  EXPECT_EQ(Value("one")->Joined(), "from text");
}

TEST_F(DeclBinaryTest, DamagedBinaryFilesIndexNothing) {
  WriteRun();
  // Every case starts from this copy, so damage from one case does not carry into the next.
  const std::string good = files->Read("generated/declb/values/a.valb");
  struct Case {
    const char* what;
    size_t at;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"magic", 0, "XXXX", "binary decl : unknown fileid"},
      {"version", 4, std::string("\x04\0\0\0", 4), "binary decl : wrong version (4 should be 3)"},
      {"count", 12, std::string("\xff\xff\xff\x0f", 4), "has a directory that does not fit the file"},
      {"name length", 16, std::string("\xff\xff\xff\x7f", 4), "does not fit the file"},
  };
  com_useBinaryDecls.SetInteger(1);
  for (const Case& c : cases) {
    std::string bad = good;
    bad.replace(c.at, c.bytes.size(), c.bytes);
    files->Write("generated/declb/values/a.valb", bad);
    Start();
    EXPECT_NE(Warnings().find(c.warning), std::string::npos) << c.what;
    // The text file from SetUp still defines one, yet nothing is found: in mode 1 a damaged binary
    // file is not replaced by its text.
    EXPECT_EQ(Value("one"), nullptr) << c.what;
    Stop();
  }
  // A text block must end with its zero byte.
  std::string sky = files->Read("generated/declb/atmosphere/sky.atmb");
  ASSERT_EQ(sky.back(), '\0');
  // Overwriting the last byte rather than dropping it keeps the sizes right, so the missing zero
  // is the only fault.
  sky.back() = 'x';
  files->Write("generated/declb/atmosphere/sky.atmb", sky);
  Start();
  EXPECT_NE(Warnings().find("the text of 'sky' in 'generated/declb/atmosphere/sky.atmb' does not end with its zero byte"),
            std::string::npos);
  EXPECT_EQ(declManager->FindType(declManager->GetDeclTypeHandles().atmosphere, "sky", false), nullptr);
  Stop();
  // A block whose sizes run past the end of the file, and a truncated file.
  for (size_t cut : {good.size() - 3, size_t(40)}) {
    files->Write("generated/declb/values/a.valb", good.substr(0, cut));
    Start();
    kyTestValueDecl* found = Value("two");
    // Two outcomes pass: two is not indexed at all, or it is found but holds defaults. What must
    // not happen is a parsed state built from a block that was cut short.
    if (found) {
      EXPECT_EQ(found->GetState(), DS_DEFAULTED) << cut;
    }
    Stop();
  }
}

// The letter is added to the extension, so .mtr becomes .mtrb; a name without a dot counts as
// having an empty extension and ends in .b.
TEST(DeclBinaryName, ExtensionGetsAB) {
  EXPECT_STREQ(Decl_BinaryName("materials/base/walls.mtr").c_str(), "generated/declb/materials/base/walls.mtrb");
  EXPECT_STREQ(Decl_BinaryName("materials/noext").c_str(), "generated/declb/materials/noext.b");
}

// One packer and one unpacker serve every declaration in turn: a long stream after short ones
// (and the other way) must not see what the earlier model left behind.
TEST(DeclBinaryStreams, OneCoderPairPacksStreamsOfEverySizeInTurn) {
  std::unique_ptr<kyCompressor> packer(kyCompressor::AllocHuffman());
  std::unique_ptr<kyCompressor> unpacker(kyCompressor::AllocHuffman());
  // A fixed seed gives the same bytes on every run. It is not reset between sizes, so the two
  // streams of 20000 bytes differ. The unsigned arithmetic wraps by definition.
  unsigned seed = 7;
  for (int size : {20000, 3, 40, 1, 5000, 0, 300, 20000}) {
    std::string plain;
    for (int i = 0; i < size; i++) {
      seed = seed * 1103515245u + 12345u;
      // Every seventh byte can have any value, zero included, while the rest are letters from a to
      // e. That gives an uneven spread of symbols that still reaches the rare ones.
      plain += static_cast<char>(i % 7 == 0 ? (seed >> 16) & 0xff : 'a' + (seed >> 24) % 5);
    }
    kyFile_Memory packed("packed");
    packer->Init(&packed, true, 16);
    packer->Write(plain.data(), size);
    // Finishing must come before MakeReadOnly, while the file can still take whatever the packer
    // has left to write.
    packer->FinishCompress();
    packed.MakeReadOnly();
    // The buffer has its full size beforehand because Read fills it in place. For size 0, &back[0]
    // is the string's own terminator, a valid address, and Read must return 0.
    std::string back(static_cast<size_t>(size), '\0');
    unpacker->Init(&packed, false, 16);
    EXPECT_EQ(unpacker->Read(&back[0], size), size) << size;
    EXPECT_EQ(back, plain) << size;
  }
}

TEST_F(DeclBinaryTest, MakingAReleaseCandidateReadsOnlyBinaryForms) {
  WriteRun();
  files->Write("values/b.val", "value textOnly { 1 }\n");
  files->Write("values/a.val", "value one { changed }\n");
  com_useBinaryDecls.SetInteger(2);
  com_makingRC.SetBool(true);
  Start();
  EXPECT_EQ(Value("one")->Joined(), one);  // binary form read although text may override binary
  EXPECT_EQ(Value("textOnly"), nullptr);  // no binary form and text is not read
  Stop();
  // A build run reads neither the cache nor the binary forms.
  com_makingRC.SetBool(false);
  com_useBinaryDecls.SetInteger(1);
  com_makingBuild.SetBool(true);
  // Drops the output of the runs before, which may hold the very cache line searched for below.
  Printed();
  Start();
  EXPECT_EQ(Printed().find("Decompressing the global token cache"), std::string::npos);
  // Mode 1 alone would give the binary value, as in the first test, so the changed text shows that
  // the build flag overrides it.
  EXPECT_EQ(Value("one")->Joined(), "changed");
}
