// Packs written by minizip's zip writer and by the zip command: directory, name lookups,
// checksums, hostile entries, and reading entries through in-pack files.
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/Pack.h"
#include "framework/filesystem/SafePath.h"
#include "tests/support/PackWriter.h"
#include "tests/support/TestDoubles.h"

namespace {

// An MD4 of our own (RFC 1320), so the pack checksum is checked against an independent digest.
uint32_t TestMD4Fold(const std::vector<uint8_t>& message) {
  // n must be from 1 to 31, since a shift by 32 is undefined; the amounts used here run from 3 to
  // 19.
  auto rotl = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
  std::vector<uint8_t> m = message;
  // The length is taken before padding and counted in bits, so "abc" gives 24.
  uint64_t bits = static_cast<uint64_t>(message.size()) * 8;
  m.push_back(0x80);
  // Pads until 8 bytes are left in the block for the length. A 3-byte message fits one block; a
  // 56-byte one is already at 57 after the 0x80 and runs on to 120, which makes two blocks.
  while (m.size() % 64 != 56) {
    m.push_back(0);
  }
  for (int i = 0; i < 8; i++) {
    m.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) {
      const uint8_t* p = &m[block + 4 * i];
      // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
      // would overflow an int.
      x[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    // One step of the digest. It works on a, b, c and d by reference and rotates their roles, so
    // the steps must run in the order of the loops below; after every four steps each register is
    // back in its own place.
    auto round = [&](int r, int k, int s) {
      uint32_t f = r == 0 ? ((b & c) | (~b & d)) : r == 1 ? ((b & c) | (b & d) | (c & d)) : (b ^ c ^ d);
      uint32_t add = r == 0 ? 0 : r == 1 ? 0x5A827999 : 0x6ED9EBA1;
      uint32_t t = rotl(a + f + x[k] + add, s);
      // t was computed from the old values, and each register is copied before it is overwritten,
      // so this order cannot change.
      a = d, d = c, c = b, b = t;
    };
    static const int s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
    // The second round takes the words column by column from a 4 by 4 grid; the third takes them
    // in bit-reversed order, where index 1 (0001) becomes 8 (1000).
    static const int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static const int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; i++) round(0, i, s1[i % 4]);
    for (int i = 0; i < 16; i++) round(1, k2[i], s2[i % 4]);
    for (int i = 0; i < 16; i++) round(2, k3[i], s3[i % 4]);
    // Adding to the running state chains the blocks, so the order of the input words changes the
    // digest.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d;
  }
  // Folds the 128-bit digest to the 32 bits of a pack checksum.
  return h[0] ^ h[1] ^ h[2] ^ h[3];
}

// Builds the checksum from the source data alone: the CRC of each non-empty entry's uncompressed
// bytes, four bytes little-endian, in pack order, then the folded digest. Names and compression
// play no part.
uint32_t ExpectedChecksum(const std::vector<kyTestPackEntry>& entries) {
  std::vector<uint8_t> words;
  for (const kyTestPackEntry& e : entries) {
    // Folders and empty files add no word. Of the five entries in the lookup test three count, so
    // 12 bytes are digested.
    if (e.data.empty()) {
      continue;
    }
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                               static_cast<uInt>(e.data.size())));
    for (int i = 0; i < 4; i++) {
      words.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    }
  }
  return TestMD4Fold(words);
}


// Reads in binary so that offsets into the string are offsets into the file. A path that cannot be
// opened gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The temporary stream is closed at the end of the statement, so the
// bytes are on disk when this returns.
void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Offset of the n-th central-directory record of a pack.
size_t CentralRecord(const std::string& zip, int n) {
  size_t pos = 0;
  for (int i = 0; i <= n; i++) {
    // The length 4 is spelled out, and each further search starts behind the previous signature.
    // The match is on bytes alone, so n must be below the number of records and the entry data
    // must not contain the signature itself.
    pos = zip.find(std::string("PK\x01\x02", 4), i == 0 ? 0 : pos + 4);
  }
  return pos;
}

// Overwrites in place and never grows the string, so at + bytes must be within it. The lowest byte
// goes first: 0x06054b50 is written as 50 4B 05 06, which reads "PK" and then 5 and 6.
void PutLE(std::string& zip, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) {
    zip[at + i] = static_cast<char>(value >> (8 * i));
  }
}

// What the zip reader reports for each record when the directory is walked through it record by
// record, as packs were loaded before: the entries and checksum a pack must still give.
struct walkedEntry_t {
  std::string name;
  // What unzGetOffset returns while this record is the current one; a pack entry's zipPosition has
  // to equal it.
  unsigned long position;
  uint64_t size;
  uint32_t crc;
};
std::vector<walkedEntry_t> ReaderWalk(const std::string& path) {
  std::vector<walkedEntry_t> out;
  unzFile uf = unzOpen64(path.c_str());
  // A pack that cannot be opened gives an empty walk, which the caller notices from the entry
  // count.
  if (!uf) {
    return out;
  }
  unz_global_info64 gi;
  unzGetGlobalInfo64(uf, &gi);
  int status = unzGoToFirstFile(uf);
  // Ends at the stated count or at the first record that cannot be reached, whichever comes first.
  // A directory that states 17 entries and holds 13 gives 13.
  for (uint64_t i = 0; i < gi.number_entry && status == UNZ_OK; i++) {
    unz_file_info64 info;
    char name[2048] = {};
    // One byte is held back from the zeroed buffer because minizip adds no terminator when a name
    // fills it. A name of 2100 characters is cut to 2047.
    if (unzGetCurrentFileInfo64(uf, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
      break;
    }
    // Folds the name as a loaded pack stores it: backslashes become slashes and letters become
    // lower case. The cast keeps bytes above 127 from reaching tolower as negative values. A colon
    // stays as it is.
    for (char* c = name; *c; c++) {
      *c = *c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    // The offset belongs to the reader's current record, so it has to be taken before moving to
    // the next one.
    out.push_back({name, unzGetOffset(uf), info.uncompressed_size, static_cast<uint32_t>(info.crc)});
    status = unzGoToNextFile(uf);
  }
  unzClose(uf);
  return out;
}

// The same digest as ExpectedChecksum, but from the CRCs recorded in the directory, so it also
// works for packs whose contents the test did not write.
uint32_t WalkChecksum(const std::vector<walkedEntry_t>& walk) {
  std::vector<uint8_t> words;
  for (const walkedEntry_t& e : walk) {
    for (int i = 0; e.size != 0 && i < 4; i++) {
      words.push_back(static_cast<uint8_t>(e.crc >> (8 * i)));
    }
  }
  return TestMD4Fold(words);
}

// A pack of stored entries written by hand whose central records defer their sizes to zip64 extra
// blocks, behind an extra block of another kind.
std::string Zip64ExtraPack(const std::vector<std::string>& names) {
  // The two halves grow side by side: local headers with their data in body, central records in
  // directory. They are joined only at the end, when the size of body is known.
  std::string body, directory;
  for (const std::string& name : names) {
    std::string data = "data of " + name;
    uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                               static_cast<uInt>(data.size())));
    // The fixed part of a local header. Fields that are not set stay zero, and method 0 means
    // stored, so both sizes are the data's length.
    std::string local(30, '\0');
    PutLE(local, 0, 0x04034b50, 4);
    PutLE(local, 4, 20, 2);
    PutLE(local, 14, crc, 4);
    PutLE(local, 18, data.size(), 4);
    PutLE(local, 22, data.size(), 4);
    PutLE(local, 26, name.size(), 2);
    // Two blocks, each with a 2-byte id and a 2-byte length in front: 4 + 5 bytes for the first, 4
    // + 16 for the second, which therefore starts at offset 9. A parser has to step over the first
    // by its length.
    std::string extra(9 + 20, '\0');
    PutLE(extra, 0, 0x5455, 2);  // a time stamp block
    PutLE(extra, 2, 5, 2);
    PutLE(extra, 9, 1, 2);
    PutLE(extra, 11, 16, 2);
    // The two 8-byte sizes, uncompressed and compressed, are equal because the data is stored.
    PutLE(extra, 13, data.size(), 8);
    PutLE(extra, 21, data.size(), 8);
    std::string central(46, '\0');
    PutLE(central, 0, 0x02014b50, 4);
    PutLE(central, 4, 45, 2);
    PutLE(central, 6, 45, 2);
    PutLE(central, 16, crc, 4);
    // All ones in a 32-bit size field says that the real value is in the zip64 block.
    PutLE(central, 20, 0xffffffffu, 4);
    PutLE(central, 24, 0xffffffffu, 4);
    PutLE(central, 28, name.size(), 2);
    PutLE(central, 30, extra.size(), 2);
    // The offset of this entry's local header, so it must be taken before body grows. For
    // "one.txt" it is 0; that entry takes 30 + 7 + 15 bytes, so the next one gets 52.
    PutLE(central, 42, body.size(), 4);
    directory += central + name + extra;
    body += local + name + data;
  }
  // The fixed end record. The entry count appears twice, for this disk and in total, and the
  // directory's offset is the size of body because it follows directly. The comment length in the
  // last two bytes stays 0.
  std::string end(22, '\0');
  PutLE(end, 0, 0x06054b50, 4);
  PutLE(end, 8, names.size(), 2);
  PutLE(end, 10, names.size(), 2);
  PutLE(end, 12, directory.size(), 4);
  PutLE(end, 16, body.size(), 4);
  return body + directory + end;
}

// The end record of a pack written without a comment, given one.
std::string WithComment(std::string zip, const std::string& comment) {
  // Without a comment the last two bytes of the file are the comment length. It has to match what
  // is appended, and being two bytes wide it allows at most 65535.
  PutLE(zip, zip.size() - 2, comment.size(), 2);
  return zip + comment;
}

class PackTest : public ::testing::Test {
protected:
  // Several tests compare the number of warnings exactly, so each has to start with empty logs.
  void SetUp() override { kyTestEnv::Reset(); }
  kyScratchDir dir;
};

TEST_F(PackTest, TestDigestIsMD4) {
  std::vector<uint8_t> abc = {'a', 'b', 'c'};
  // a448017aaf21d8525fc10ae87aa6729d folded
  EXPECT_EQ(TestMD4Fold(abc), 0x7a0148a4u ^ 0x52d821afu ^ 0xe80ac15fu ^ 0x9d72a67au);
}

TEST_F(PackTest, DirectoryLookupsAndChecksum) {
  std::vector<kyTestPackEntry> entries = {
      {"textures/", "", false},
      {"Maps\\Area.MAP", "brushes", true},
      {"textures/a.tga", TestPackData(5000, 1), true},
      {"textures/a.dds", TestPackData(300, 2), false},
      {"empty.txt", "", false},
  };
  std::string path = dir.Path("pak000.pk4");
  ASSERT_TRUE(WriteTestPack(path, entries));

  pakFile_t* pack = LoadPackFile(path.c_str());
  ASSERT_NE(pack, nullptr);
  // Folders and empty files are entries too, although they add nothing to the checksum.
  EXPECT_EQ(pack->fileCount, 5);
  EXPECT_EQ(pack->checksum, ExpectedChecksum(entries));
  EXPECT_FALSE(pack->isAddon);
  EXPECT_EQ(pack->fileSize, static_cast<int>(FileBytes(path).size()));

  const pakFileEntry_t* area = pack->Find("maps/area.map");
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->name.c_str(), "maps/area.map");
  // Lookups ignore case and take either slash, and they return the very same entry rather than a
  // copy.
  EXPECT_EQ(pack->Find("MAPS/AREA.MAP"), area);
  EXPECT_EQ(pack->Find("maps\\Area.map"), area);
  EXPECT_EQ(pack->Find("maps/area"), nullptr);
  EXPECT_EQ(pack->Find("textures/a.tga")->size, 5000);
  EXPECT_EQ(pack->Find("textures/"), &pack->entries[0]);
  EXPECT_EQ(pack->Find("nothing.txt"), nullptr);
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());

  // This hash stops at the extension and ignores case and slash style, so files that differ only
  // in extension collide. Equal hashes therefore never prove equal names.
  EXPECT_EQ(PackNameHash("textures/a.tga"), PackNameHash("textures/a.dds"));
  EXPECT_EQ(PackNameHash("textures/a"), PackNameHash("TEXTURES\\A.x"));
  EXPECT_EQ(FS_FilenameCompare("maps\\a:b", "MAPS/A/B"), 0);
  // 0 means equal and 1 means different. It is no sort order: "maps/a" would sort before "maps/ab"
  // and still gives 1.
  EXPECT_EQ(FS_FilenameCompare("maps/a", "maps/ab"), 1);
  FreePackFile(pack);
}

TEST_F(PackTest, ChecksumCoversContentsInOrderOnly) {
  std::vector<kyTestPackEntry> a = {{"one.txt", "1111", true}, {"two.txt", "2222", false}};
  // Other names, swapped compression and an additional empty entry, but the same contents in the
  // same order, so the checksum must equal that of the first pack.
  std::vector<kyTestPackEntry> renamed = {{"x/first", "1111", false}, {"second", "2222", true}, {"e", "", false}};
  std::vector<kyTestPackEntry> swapped = {{"two.txt", "2222", false}, {"one.txt", "1111", true}};
  ASSERT_TRUE(WriteTestPack(dir.Path("a.pk4"), a));
  ASSERT_TRUE(WriteTestPack(dir.Path("b.pk4"), renamed));
  ASSERT_TRUE(WriteTestPack(dir.Path("c.pk4"), swapped));
  ASSERT_TRUE(WriteTestPack(dir.Path("d.pk4"), {{"only/", "", false}, {"empty", "", false}}));
  pakFile_t* pa = LoadPackFile(dir.Path("a.pk4").c_str());
  pakFile_t* pb = LoadPackFile(dir.Path("b.pk4").c_str());
  pakFile_t* pc = LoadPackFile(dir.Path("c.pk4").c_str());
  pakFile_t* pd = LoadPackFile(dir.Path("d.pk4").c_str());
  ASSERT_TRUE(pa && pb && pc && pd);
  EXPECT_EQ(pa->checksum, pb->checksum);
  EXPECT_NE(pa->checksum, pc->checksum);
  // With no contents at all the checksum is the folded digest of an empty message, not zero.
  EXPECT_EQ(pd->checksum, TestMD4Fold({}));
  for (pakFile_t* p : {pa, pb, pc, pd}) {
    FreePackFile(p);
  }
}

TEST_F(PackTest, PacksFromTheZipCommandLoad) {
  dir.Write("src/scripts/main.script", TestPackData(20000, 7));
  dir.Write("src/Readme.TXT", "hello");
  std::string pack = dir.Path("tool.pk4");
  // Changing into the folder first makes the stored names relative to it. The test needs a shell
  // and the zip command on the path.
  ASSERT_EQ(std::system(("cd '" + dir.Path("src") + "' && zip -q -r '" + pack + "' scripts Readme.TXT").c_str()), 0);
  pakFile_t* p = LoadPackFile(pack.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->Find("scripts/"), nullptr) << "zip -r writes folder entries";
  const pakFileEntry_t* e = p->Find("scripts/main.script");
  ASSERT_NE(e, nullptr);
  kyFile_InZip* f = kyFile_InZip::Open(p, e, "scripts/main.script");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadToEnd(f), TestPackData(20000, 7));
  delete f;
  // The entry is stored as "Readme.TXT" and found by its lower-case name.
  kyFile_InZip* r = kyFile_InZip::Open(p, p->Find("readme.txt"), "readme.txt");
  EXPECT_EQ(ReadToEnd(r), "hello");
  delete r;
  FreePackFile(p);
}

TEST_F(PackTest, HostileEntriesAreUnreadable) {
  std::string longName(2100, 'n');
  std::vector<kyTestPackEntry> entries = {
      {"good.txt", "good", true},         {"../escape.txt", "x", false}, {"/abs.txt", "x", false},
      {"a//b.txt", "x", false},           {"c:/drive.txt", "x", false},  {longName, "x", false},
      {"bigsize.txt", "big", false},      {"nul.txt", "n", false},       {"later.txt", "ok", false},
  };
  std::string path = dir.Path("hostile.pk4");
  ASSERT_TRUE(WriteTestPack(path, entries));
  std::string zip = FileBytes(path);
  // the central record of "bigsize.txt" claims 0xFFFFFFFF bytes; "nul.txt" gets a NUL in its name
  size_t big = CentralRecord(zip, 6);
  // Offset 24 of a central record is the uncompressed size.
  std::memset(&zip[big + 24], 0xFF, 4);
  size_t nul = CentralRecord(zip, 7);
  // The name starts after the 46 fixed bytes, so this replaces its second character and leaves the
  // length field at 7.
  zip[nul + 46 + 1] = '\0';
  WriteBytes(path, zip);

  pakFile_t* p = LoadPackFile(path.c_str());
  ASSERT_NE(p, nullptr);
  // Refused entries stay in the list, so an index still equals the record's place in the
  // directory; they are only marked unreadable and hidden from Find.
  EXPECT_EQ(p->fileCount, 9);
  EXPECT_EQ(kyTestEnv::common.warnings.size(), 7u);
  for (int i : {1, 2, 3, 4, 5, 6, 7}) {
    EXPECT_FALSE(p->entries[i].readable) << i;
    EXPECT_EQ(p->Find(p->entries[i].name.c_str()), nullptr) << i;
  }
  // The 2100-character name is kept cut short, so what is stored is not the full name.
  EXPECT_LT(p->entries[5].name.Length(), 2048);
  EXPECT_NE(p->Find("good.txt"), nullptr);
  EXPECT_NE(p->Find("later.txt"), nullptr);
  EXPECT_NE(kyTestEnv::common.warnings[0].find("unsafe path"), std::string::npos) << kyTestEnv::common.warnings[0];
  FreePackFile(p);
}

// Packs load with the same entries, positions, sizes and checksum that the zip reader's own walk
// of the directory gives, whatever wrote them.
TEST_F(PackTest, EntriesAndChecksumsAreThoseOfTheReadersOwnWalk) {
  // Besides ordinary files the 13 entries hold a folder, a name given twice, an over-long name,
  // bytes above 127, names of exactly 8 and 16 characters, a colon and dots that are not a parent
  // folder.
  std::vector<kyTestPackEntry> mixed = {
      {"textures/", "", false},          {"Maps\\Area.MAP", "brushes", true}, {"textures/a.tga", TestPackData(5000, 1)},
      {"textures/a.dds", TestPackData(300, 2), false}, {"empty.txt", "", false}, {"twice", "1"}, {"twice", "2"},
      {std::string(2100, 'n'), "long", false}, {"Caf\xc3\xa9/Men\xc3\xbc.TXT", "utf8"}, {"Exactly8", "8"},
      {"SIXTEEN/chars.ab", "16"}, {"A:b\\C", "colon"}, {"Dots..in/na.me", "dots"},
  };
  ASSERT_TRUE(WriteTestPack(dir.Path("mixed.pk4"), mixed));
  std::string plain = FileBytes(dir.Path("mixed.pk4"));
  // a stub ahead of the zip data, as a self-extracting file has
  WriteBytes(dir.Path("stub.pk4"), std::string(1000, 'S') + plain);
  // a comment past the source's tail, holding a zip64 locator signature that leads nowhere
  WriteBytes(dir.Path("comment.pk4"), WithComment(plain, "PK\x06\x07" + std::string(9000, 'c') + "PK\x06\x07xx"));
  std::string more = plain;
  // The end record is the last 22 bytes, with its two counts at offsets 8 and 10. The low byte is
  // enough to turn 13 into 17.
  more[more.size() - 22 + 8] = 17;
  more[more.size() - 22 + 10] = 17;
  WriteBytes(dir.Path("more.pk4"), more);
  WriteBytes(dir.Path("zip64extra.pk4"), Zip64ExtraPack({"one.txt", "Two/Three.txt", "four"}));
  std::vector<kyTestPackEntry> many;
  // 70000 entries are more than a two-byte count can hold. Only every thousandth has contents, so
  // 70 CRCs go into the checksum.
  for (int i = 0; i < 70000; i++) {
    many.push_back({"f/" + std::to_string(i), i % 1000 ? "" : std::to_string(i), false});
  }
  ASSERT_TRUE(WriteTestPack(dir.Path("many.pk4"), many));
  dir.Write("src/scripts/main.script", TestPackData(20000, 7));
  dir.Write("src/Readme.TXT", "hello");
  // The second command reads an archive comment from standard input, which gives a commented end
  // record made by a real tool.
  ASSERT_EQ(std::system(("cd '" + dir.Path("src") + "' && zip -q -r '" + dir.Path("tool.pk4") +
                         "' scripts Readme.TXT && echo a note | zip -q -z '" + dir.Path("tool.pk4") + "'")
                            .c_str()),
            0);

  struct Case {
    const char* file;
    size_t entries;
  } const cases[] = {{"mixed.pk4", 13},  {"stub.pk4", 13},        {"comment.pk4", 13}, {"more.pk4", 13},
                     {"zip64extra.pk4", 3}, {"many.pk4", 70000}, {"tool.pk4", 3}};
  for (const Case& c : cases) {
    std::string path = dir.Path(c.file);
    std::vector<walkedEntry_t> walk = ReaderWalk(path);
    // The walk is held to a known count first; otherwise the loader and the walk could agree on
    // too few entries and still pass.
    ASSERT_EQ(walk.size(), c.entries) << c.file;
    pakFile_t* pack = LoadPackFile(path.c_str());
    ASSERT_NE(pack, nullptr) << c.file;
    ASSERT_EQ(pack->entries.size(), walk.size()) << c.file;
    for (size_t i = 0; i < walk.size(); i++) {
      const pakFileEntry_t& e = pack->entries[i];
      EXPECT_EQ(e.name.c_str(), walk[i].name) << c.file << " " << i;
      EXPECT_EQ(e.zipPosition, walk[i].position) << c.file << " " << i;
      EXPECT_EQ(e.nameHash, PackPathHash(e.name.c_str())) << c.file << " " << i;
      // A size above 0x7ffffffe does not fit what an entry can state and is recorded as 0.
      EXPECT_EQ(static_cast<uint64_t>(e.size), walk[i].size > 0x7ffffffe ? 0 : walk[i].size) << c.file << " " << i;
    }
    EXPECT_EQ(pack->checksum, WalkChecksum(walk)) << c.file;
    // the reader opens entries at the positions the walk recorded
    const pakFileEntry_t& last = pack->entries.back();
    // The last entry of the 70000 is empty and that of the zip64 pack is unreadable, so those two
    // packs have nothing to open here.
    if (last.readable && last.size > 0) {
      kyFile_InZip* f = kyFile_InZip::Open(pack, &last, last.name.c_str());
      ASSERT_NE(f, nullptr) << c.file;
      EXPECT_EQ(static_cast<int>(ReadToEnd(f).size()), last.size) << c.file;
      delete f;
    }
    FreePackFile(pack);
  }
  // the reader takes no sizes from zip64 extra blocks, so such entries cannot be read
  pakFile_t* deferred = LoadPackFile(dir.Path("zip64extra.pk4").c_str());
  ASSERT_NE(deferred, nullptr);
  EXPECT_STREQ(deferred->entries[1].name.c_str(), "two/three.txt");
  EXPECT_FALSE(deferred->entries[1].readable);
  FreePackFile(deferred);
}

// Above 65535 entries the test writer adds the zip64 end records, so other readers take the pack
// as it is and find every entry.
TEST_F(PackTest, LargePacksCarryZip64EndRecords) {
  std::vector<kyTestPackEntry> many;
  for (int i = 0; i < 70000; i++) {
    // The number in the name equals the entry's index, so finding "e69999" at 69999 shows that
    // none was dropped or moved.
    many.push_back({"e" + std::to_string(i), "", false});
  }
  std::string path = dir.Path("many.pk4");
  ASSERT_TRUE(WriteTestPack(path, many));
  int error = 0;
  // ZIP_CHECKCONS makes libzip apply stricter consistency checks and fail on a pack it would
  // otherwise open.
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr) << "libzip error " << error;
  EXPECT_EQ(zip_get_num_entries(z, 0), 70000);
  EXPECT_EQ(zip_name_locate(z, "e69999", 0), 69999);
  zip_close(z);
  pakFile_t* pack = LoadPackFile(path.c_str());
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->fileCount, 70000);
  EXPECT_EQ(pack->Find("E69999"), &pack->entries[69999]);
  FreePackFile(pack);
}

// A stated size is checked against what the pack can hold before anything is allocated for it:
// a stored entry is as long as its stored bytes, a deflated one at most 1032 times them, and no
// entry is past what a whole-file read can hold.
TEST_F(PackTest, StatedSizesThePackCannotHoldAreRefused) {
  // The data must stay above 1040448 bytes when deflated, because 1032 times that is what a stated
  // size of 1 << 30 needs. The 100-byte entry fails the same rule, since 1 << 20 would need 1017
  // compressed bytes.
  std::string noise = TestPackNoise(2200000, 5);
  struct Case {
    const char* name;
    std::string data;
    bool deflate;
    uint64_t statedSize;        // written over the central record's uncompressed size
    uint64_t compressedSize;    // written over its compressed size when not 0
    const char* problem;        // null: readable
  } const cases[] = {
      {"stored_lie.cfg", "echo LIED1G\n", false, 1u << 30, 0, "stored with a size other than its stated size"},
      {"stored_2g.cfg", "echo SIZE2G\n", false, 0x7fffffff, 0, "size too large"},
      {"deflated_lie.txt", TestPackData(100, 1), true, 1 << 20, 0,
       "stated size more than its compressed data can inflate to"},
      {"deflated_2g.bin", noise, true, 0x7fffffff, 0, "size too large"},
      {"deflated_4g.bin", noise, true, 0xffffffffu, 0, "size too large"},
      {"compressed_lie.bin", "abc", false, 3, 0x70000000, "compressed size larger than the pack"},
      {"within_ratio.bin", noise, true, 1u << 30, 0, nullptr},
      {"good.txt", "good", true, 4, 0, nullptr},
  };
  std::vector<kyTestPackEntry> entries;
  for (const Case& c : cases) {
    entries.push_back({c.name, c.data, c.deflate});
  }
  std::string path = dir.Path("sizes.pk4");
  ASSERT_TRUE(WriteTestPack(path, entries));
  for (size_t i = 0; i < std::size(cases); i++) {
    // Offset 24 holds the uncompressed size and offset 20 the compressed one. The case's index is
    // also its record's index, as the entries were written in this order.
    ASSERT_TRUE(PatchEntrySize(path, static_cast<int>(i), 24, static_cast<uint32_t>(cases[i].statedSize)));
    if (cases[i].compressedSize) {
      ASSERT_TRUE(PatchEntrySize(path, static_cast<int>(i), 20, static_cast<uint32_t>(cases[i].compressedSize)));
    }
  }
  pakFile_t* pack = LoadPackFile(path.c_str());
  ASSERT_NE(pack, nullptr);
  std::vector<std::string> warnings = kyTestEnv::common.warnings;
  // Moves on only at cases with a problem, so the warnings must come in entry order; the
  // comparison after the loop rules out any extra one.
  size_t warning = 0;
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    EXPECT_EQ(pack->entries[i].readable, c.problem == nullptr) << c.name;
    if (c.problem) {
      ASSERT_LT(warning, warnings.size());
      EXPECT_EQ(warnings[warning++], path + ": entry " + std::to_string(i) + " (" + c.name + ") cannot be read: " +
                                         c.problem);
    }
  }
  EXPECT_EQ(warning, warnings.size());
  EXPECT_EQ(pack->Find("within_ratio.bin")->size, 1 << 30) << "only reading can find this one out";
  kyFile_InZip* f = kyFile_InZip::Open(pack, pack->Find("good.txt"), "good.txt");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadToEnd(f), "good");
  delete f;
  FreePackFile(pack);
}

// The safe-path rule, and the loader's quick screen of plain names agreeing with it: an entry
// is readable exactly when the rule takes its name (a folder entry without its trailing "/").
TEST_F(PackTest, EntryNamesAreReadableExactlyWhenTheSafePathRuleTakesThem) {
  struct Case {
    const char* name;
    bool safe;
  } const cases[] = {
      {"a", true},                   {"textures/walls/brick_01.tga", true}, {"a/./b", true},
      {"...", true},                 {"a..b/c", true},                      {"folder/", true},
      {".hidden/x", true},           {"abcdefg/", true},                    {"abcdefgh/ijklmnop/q", true},
      {"", false},                   {"/abs", false},                       {"\\abs", false},
      {"..", false},                 {"../x", false},                       {"a/../b", false},
      {"a/..", false},               {"abcdefg/../x", false},               {"abcdefgh/..", false},
      {"a//b", false},               {"abcdefg//b", false},                 {"abcdefgh//", false},
      {"a\\/b", false},              {"a/\\b", false},                      {"c:/x", false},
      {"abcdefghijk:l", false},      {"a\\..\\b", false},                   {"a\\b", true},
  };
  std::vector<kyTestPackEntry> entries;
  for (const Case& c : cases) {
    std::string path = c.name;
    // Drops a single trailing separator, the mark of a folder entry. "abcdefgh//" keeps one and is
    // still refused.
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
      path.pop_back();
    }
    EXPECT_EQ(IsSafeRelativePath(path.c_str()), c.safe) << c.name;
    // The given length must bound the check. "a/.." followed by "tail" reads "a/..tail", which
    // would pass if the rule looked beyond the length.
    EXPECT_EQ(IsSafeRelativePath((path + "tail").c_str(), path.size()), c.safe) << c.name;
    // The empty name is tested against the rule alone and gets no entry in the pack.
    if (c.name[0]) {
      entries.push_back({c.name, "", false});
    }
  }
  ASSERT_TRUE(WriteTestPack(dir.Path("names.pk4"), entries));
  pakFile_t* pack = LoadPackFile(dir.Path("names.pk4").c_str());
  ASSERT_NE(pack, nullptr);
  ASSERT_EQ(pack->entries.size(), entries.size());
  // i counts the cases and e the entries; e falls behind by one because the empty name was left
  // out.
  for (size_t i = 0, e = 0; i < std::size(cases); i++) {
    if (cases[i].name[0]) {
      EXPECT_EQ(pack->entries[e++].readable, cases[i].safe) << cases[i].name;
    }
  }
  FreePackFile(pack);
}

TEST_F(PackTest, BrokenDirectories) {
  std::vector<kyTestPackEntry> entries = {{"a.txt", "aaaa", true}, {"b.txt", "bbbb", true}, {"c.txt", "cccc", true}};
  std::string path = dir.Path("p.pk4");
  ASSERT_TRUE(WriteTestPack(path, entries));
  std::string zip = FileBytes(path);

  // a directory that claims more entries than it holds keeps only those it could read
  std::string more = zip;
  // Searches from the back, since the end record is the last one in the file.
  size_t end = more.rfind(std::string("PK\x05\x06", 4));
  // Both counts now state 5 where three records exist. The checksum still has to be that of the
  // three.
  more[end + 8] = 5;
  more[end + 10] = 5;
  WriteBytes(dir.Path("more.pk4"), more);
  pakFile_t* p = LoadPackFile(dir.Path("more.pk4").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->fileCount, 3);
  EXPECT_EQ(p->checksum, ExpectedChecksum(entries));
  EXPECT_EQ(kyTestEnv::common.warnings.back(), dir.Path("more.pk4") + ": zip directory ends after 3 of 5 entries");
  FreePackFile(p);

  // An empty file, a piece of the first header, half the pack, and an end record short of its last
  // 10 bytes: in none of them is there a complete end record to load from.
  for (size_t cut : {size_t(0), size_t(10), zip.size() / 2, zip.size() - 10}) {
    WriteBytes(dir.Path("cut.pk4"), zip.substr(0, cut));
    EXPECT_EQ(LoadPackFile(dir.Path("cut.pk4").c_str()), nullptr) << cut;
  }
  EXPECT_EQ(LoadPackFile(dir.Path("missing.pk4").c_str()), nullptr);
  EXPECT_EQ(LoadPackFile(dir.root.c_str()), nullptr) << "a folder is not a pack";
}

TEST_F(PackTest, InPackFilesReadSeekAndInterleave) {
  std::string big = TestPackData(100000, 3);
  std::string small = TestPackData(100, 4);
  std::string stored = TestPackData(3000, 5);
  std::string path = dir.Path("read.pk4");
  ASSERT_TRUE(WriteTestPack(path, {{"big.bin", big, true}, {"small.bin", small, true}, {"stored.bin", stored, false}}));
  pakFile_t* p = LoadPackFile(path.c_str());
  ASSERT_NE(p, nullptr);

  kyFile_InZip* f = kyFile_InZip::Open(p, p->Find("big.bin"), "Big.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Length(), 100000);
  EXPECT_STREQ(f->GetName(), "Big.bin");
  EXPECT_EQ(f->GetFullPath(), path + "/Big.bin");
  EXPECT_EQ(f->Tell(), 0);

  // odd-sized pieces interleaved with another entry of the same pack
  kyFile_InZip* g = kyFile_InZip::Open(p, p->Find("stored.bin"), "stored.bin");
  ASSERT_NE(g, nullptr);
  std::string a, b;
  char buf[7919];
  for (int step = 1; a.size() < big.size(); step++) {
    // The size runs from 1 to 7919 and so never exceeds the buffer: the first step asks for 978
    // bytes, the second for 1955. Reading 13 bytes of the other entry in between would disturb
    // this one if the two shared a position.
    int n = f->Read(buf, static_cast<int>(1 + (step * 977) % sizeof(buf)));
    ASSERT_GT(n, 0);
    a.append(buf, n);
    int m = g->Read(buf, 13);
    b.append(buf, m);
  }
  EXPECT_EQ(a, big);
  // The short reads took only the start of the stored entry; the rest must continue exactly where
  // they stopped.
  EXPECT_EQ(b + ReadToEnd(g), stored);
  EXPECT_EQ(f->Read(buf, 10), 0);

  // forward, backward and end-relative seeks
  struct Case {
    long offset;
    fsOrigin_t origin;
    int result;
    int tell;
  } cases[] = {
      {0, FS_SEEK_SET, 0, 0},        {40000, FS_SEEK_CUR, 0, 40000}, {-100, FS_SEEK_CUR, 0, 39900},
      {10, FS_SEEK_END, 0, 99990},   {5, FS_SEEK_SET, 0, 5},         {200000, FS_SEEK_SET, -1, 100000},
      {-10, FS_SEEK_SET, 0, 0},      {-50, FS_SEEK_CUR, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f->Seek(c.offset, c.origin), c.result) << c.offset << " " << c.origin;
    EXPECT_EQ(f->Tell(), c.tell) << c.offset << " " << c.origin;
    // At the end there is no byte to read, and the position stays at 100000 for the next row.
    if (c.tell < 100000) {
      char ch;
      ASSERT_EQ(f->Read(&ch, 1), 1);
      EXPECT_EQ(ch, big[c.tell]);
      // Takes back the byte just read, so the next row starts from the position listed in this
      // one.
      f->Seek(-1, FS_SEEK_CUR);
    }
  }
  delete f;
  delete g;

  // an entry read after the pack record is gone still reads: the file keeps the pack's stream
  kyFile_InZip* s = kyFile_InZip::Open(p, p->Find("small.bin"), "small.bin");
  FreePackFile(p);
  EXPECT_EQ(ReadToEnd(s), small);
  EXPECT_THROW(s->Write("x", 1), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kyFile_InZip::Write: cannot write to the zipped file small.bin");
  delete s;
}

TEST_F(PackTest, TheIndexOfSeveralPacksKeepsTheirOrder) {
  ASSERT_TRUE(WriteTestPack(dir.Path("a.pk4"), {{"Shared.txt", "a"}, {"only_a.txt", "a"}, {"twice", "1"}, {"twice", "2"}}));
  ASSERT_TRUE(WriteTestPack(dir.Path("b.pk4"), {{"shared.TXT", "b"}, {"only_b.txt", "b"}}));
  pakFile_t* a = LoadPackFile(dir.Path("a.pk4").c_str());
  pakFile_t* b = LoadPackFile(dir.Path("b.pk4").c_str());
  ASSERT_TRUE(a && b);
  kyPackIndex index;
  // The order of Add is the search order, and b goes first although a was loaded first.
  index.Add(b);
  index.Add(a);
  int hit = index.First("SHARED.txt", PackPathHash("SHARED.txt"));
  ASSERT_GE(hit, 0);
  EXPECT_EQ(index.Hit(hit).pack, b) << "the pack added first comes first";
  // Starting from the first hit, EntryIn finds the entry of a given pack, or null when that pack
  // lacks the name.
  EXPECT_EQ(index.EntryIn(hit, a), a->Find("shared.txt"));
  EXPECT_EQ(index.EntryIn(hit, b), b->Find("shared.txt"));
  EXPECT_EQ(index.Hit(index.Hit(hit).next).pack, a);
  // -1 marks the end of a chain. The -2 stands for a missing second hit, so that failure cannot
  // pass for a proper end.
  EXPECT_EQ(index.Hit(hit).next >= 0 ? index.Hit(index.Hit(hit).next).next : -2, -1);
  int only = index.First("only_a.txt", PackPathHash("only_a.txt"));
  EXPECT_EQ(index.EntryIn(only, b), nullptr);
  EXPECT_NE(index.EntryIn(only, a), nullptr);
  int twice = index.First("twice", PackPathHash("twice"));
  // For a name stored twice in one pack the index has to agree with Find on which entry is meant.
  EXPECT_EQ(index.EntryIn(twice, a), a->Find("twice"));
  EXPECT_EQ(index.Hit(twice).next, -1) << "a name twice in one pack is one hit";
  EXPECT_EQ(index.First("none", PackPathHash("none")), -1);
  // Hits hold pointers to their packs, so the index is emptied before the packs are freed.
  index.Clear();
  EXPECT_EQ(index.First("only_a.txt", PackPathHash("only_a.txt")), -1);
  FreePackFile(a);
  FreePackFile(b);
}

TEST_F(PackTest, DamagedEntryDataReadsShort) {
  std::string data = TestPackData(50000, 9);
  std::string path = dir.Path("bad.pk4");
  ASSERT_TRUE(WriteTestPack(path, {{"d.bin", data, true}}));
  std::string zip = FileBytes(path);
  // These 300 bytes lie behind the local header, inside the deflated data. The directory at the
  // end is untouched, so the pack still loads and the damage shows only on reading.
  for (size_t i = 100; i < 400; i++) {
    zip[i] = static_cast<char>(zip[i] ^ 0x5A);
  }
  WriteBytes(path, zip);
  pakFile_t* p = LoadPackFile(path.c_str());
  ASSERT_NE(p, nullptr);
  kyFile_InZip* f = kyFile_InZip::Open(p, p->Find("d.bin"), "d.bin");
  ASSERT_NE(f, nullptr);
  EXPECT_LT(ReadToEnd(f).size(), data.size());
  EXPECT_EQ(kyTestEnv::common.warnings.size(), 1u);
  int v;
  // Going back to the start must work even after a read has failed.
  f->Rewind();
  f->ReadInt(v);  // whatever inflates before the damage is still served
  delete f;
  FreePackFile(p);
}

}  // namespace
