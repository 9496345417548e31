// The file interface's typed values and short reads, and the memory and on-disk files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "corelib/data/BitMsg.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "framework/filesystem/File.h"
#include "tests/framework/filesystem/EveryKind.h"
#include "tests/support/PackWriter.h"
#include "tests/support/TestDoubles.h"

namespace {

// Closing deletes, as the real file system does; a buffered file closes what it wraps through it.
struct DeletingFiles : kyFileSystem {
  void CloseFile(kyFile* f) override { delete f; }
};

// Installs the deleting file system for one scope and puts the previous one back at the end.
// Declare it before any buffered file, so that file is destroyed first and can still close what it
// wraps through kyLib::fileSystem.
struct BindDeletingFiles {
  BindDeletingFiles() { kyLib::fileSystem = &files; }
  ~BindDeletingFiles() { kyLib::fileSystem = saved; }
  DeletingFiles files;
  // Initialised before the constructor body runs, so it holds the pointer from before the swap.
  kyFileSystem* saved = kyLib::fileSystem;
};

// Takes the length from the file and not from a terminator, because the contents can hold zero
// bytes.
std::string Bytes(kyFile_Memory& f) { return std::string(f.GetDataPtr(), f.Length()); }

TEST(File, TypedValuesAreLittleEndian) {
  kyFile_Memory f("typed");
  f.WriteInt(0x01020304);
  f.WriteUnsignedShort(0xA0B0);
  f.WriteChar('c');
  f.WriteBool(true);
  f.WriteBool(false);
  EXPECT_EQ(f.WriteString("abc"), 3);
  // 4 + 2 + 1 + 1 + 1 bytes, then a four-byte string length and 3 characters make 16. The literal
  // is split before "c" and "abc" because those letters are hex digits and would join the escape
  // in front of them.
  EXPECT_EQ(Bytes(f), std::string("\x04\x03\x02\x01\xB0\xA0" "c\x01\x00\x03\x00\x00\x00" "abc", 16));

  f.MakeReadOnly();
  int i;
  unsigned short us;
  char c;
  bool b1, b2;
  kyStr s;
  EXPECT_EQ(f.ReadInt(i), 4);
  EXPECT_EQ(f.ReadUnsignedShort(us), 2);
  f.ReadChar(c);
  f.ReadBool(b1);
  f.ReadBool(b2);
  EXPECT_EQ(f.ReadString(s), 3);
  EXPECT_EQ(i, 0x01020304);
  EXPECT_EQ(us, 0xA0B0);
  EXPECT_EQ(c, 'c');
  EXPECT_TRUE(b1);
  EXPECT_FALSE(b2);
  EXPECT_STREQ(s.c_str(), "abc");
}

TEST(File, ShortReadsRaiseTheErrorWithTheFileName) {
  const char three[] = {1, 2, 3};
  struct Case {
    const char* what;
    int (*read)(kyFile&);
    // Each row leaves fewer bytes than its type needs: 3 for an int, 1 for a short read at offset
    // 2, and none for a char at offset 3.
    const char* message;
  } cases[] = {
      {"int", [](kyFile& f) { int v; return f.ReadInt(v); }, "kyFile::ReadInt: Read() on 'short.bin' did not read sufficient data!"},
      {"ushort", [](kyFile& f) { unsigned short v; f.Seek(2, FS_SEEK_SET); return f.ReadUnsignedShort(v); },
       "kyFile::ReadUnsignedShort: Read() on 'short.bin' did not read sufficient data!"},
      {"char", [](kyFile& f) { char v; f.Seek(3, FS_SEEK_SET); return f.ReadChar(v); },
       "kyFile::ReadChar: Read() on 'short.bin' did not read sufficient data!"},
  };
  for (const Case& c : cases) {
    kyFile_Memory f("short.bin", three, 3);
    EXPECT_THROW(c.read(f), kyException) << c.what;
    EXPECT_EQ(kyTestEnv::common.errors.back(), c.message) << c.what;
  }
  // a stored string length is not trusted beyond the bytes left
  const char lying[] = {100, 0, 0, 0, 'a', 'b'};
  // The stored length says 100, while only two characters follow it.
  kyFile_Memory f("lying.bin", lying, sizeof(lying));
  kyStr s = "kept";
  EXPECT_THROW(f.ReadString(s), kyException);
  EXPECT_EQ(kyTestEnv::common.errors.back(), "kyFile::ReadString: Read() on 'lying.bin' did not read sufficient data!");
  const char negative[] = {-1, -1, -1, -1};
  kyFile_Memory n("neg.bin", negative, sizeof(negative));
  kyStr t = "kept";
  // Four 0xFF bytes are a length of -1. That counts as nothing to read: no error is raised and the
  // target keeps its old value.
  EXPECT_EQ(n.ReadString(t), 0);
  EXPECT_STREQ(t.c_str(), "kept");
}

TEST(File, FloatsAreSanitisedWhenWritten) {
  // NaN, both infinities, a denormal, a tiny value and negative zero all have to come out as four
  // zero bytes. The bytes are compared because -0.0f == 0.0f would hide a stored sign bit.
  const float zeroed[] = {__builtin_nanf(""), __builtin_inff(), -__builtin_inff(), 1e-40f, 1e-8f, -0.0f};
  for (float v : zeroed) {
    kyFile_Memory f("f");
    f.WriteFloat(v);
    EXPECT_EQ(Bytes(f), std::string(4, '\0')) << v;
  }
  kyFile_Memory f("f");
  // This is FLT_EPSILON, which is kept bit for bit, so the cutoff lies above 1e-8 and no higher
  // than this value.
  f.WriteFloat(1.1920929e-07f);
  float back;
  std::memcpy(&back, f.GetDataPtr(), 4);
  EXPECT_EQ(back, 1.1920929e-07f);
}

TEST(File_Memory, GrowsByGranularityAndKeepsATerminator) {
  kyFile_Memory f("grow");
  f.WriteChar('x');
  EXPECT_EQ(f.Length(), 1);
  EXPECT_EQ(f.GetDataPtr()[1], '\0');
  // With the first character this makes exactly 16384 bytes, and the terminator at index 16384
  // needs room for one more.
  std::string big(16383, 'y');
  f.Write(big.data(), static_cast<int>(big.size()));
  EXPECT_EQ(f.Length(), 16384);
  EXPECT_EQ(f.GetDataPtr()[16384], '\0');

  char buffer[8];
  // A caller's buffer cannot grow: seven of its eight bytes can be written and the eighth is
  // refused.
  kyFile_Memory fixed("fixed", buffer, sizeof(buffer));
  EXPECT_EQ(fixed.Write("1234567", 7), 7);
  EXPECT_THROW(fixed.Write("8", 1), kyException);
  EXPECT_EQ(kyTestEnv::common.errors.back(), "kyFile_Memory::Write: exceeded maximum size 8");

  const char data[] = "0123456789";
  kyFile_Memory r("seek", data, 10);
  // From the end, a positive offset counts backwards: 10 - 3 = 7. A seek out of range returns -1
  // but still moves to the nearer end, 10 for offset 20 and 0 for offset -1.
  EXPECT_EQ(r.Seek(3, FS_SEEK_END), 0);
  EXPECT_EQ(r.Tell(), 7);
  EXPECT_EQ(r.Seek(20, FS_SEEK_SET), -1);
  EXPECT_EQ(r.Tell(), 10);
  EXPECT_EQ(r.Seek(-1, FS_SEEK_SET), -1);
  EXPECT_EQ(r.Tell(), 0);
  EXPECT_THROW(r.Write("x", 1), kyTestFatalError);
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kyFile_Memory::Write: seek not opened in write mode");

  r.SetData("ab", 2);
  char out[4] = {};
  EXPECT_EQ(r.Read(out, 4), 2);
  EXPECT_STREQ(out, "ab");
  r.Clear(true);
  EXPECT_EQ(r.Length(), 0);
  EXPECT_EQ(r.GetDataPtr(), nullptr);
}

TEST(File, EveryKindRoundTripsThroughMemoryAndABufferedReader) {
  kyFile_Memory mem("kinds");
  WriteEveryKind(mem);
  // The terms add up to 184 bytes, so a value written with another width shows here before
  // anything is read back.
  EXPECT_EQ(mem.Length(), 4 + 4 + 2 + 2 + 1 + 1 + 4 + 8 + 1 + 8 + 8 + 12 + 12 + 12 + 16 + 24 + 36 + 16 + 8 + 5);
  mem.MakeReadOnly();
  ReadEveryKind(mem);
  BindDeletingFiles bind;
  // A window of 7 bytes is smaller than many of the values, so single reads have to span several
  // refills.
  kyFile_Buffered buffered(new kyFile_Memory("inner", mem.GetDataPtr(), mem.Length()), 7);
  ReadEveryKind(buffered);
}

TEST(File, StoredCountsPastTheFileOrTheArrayAreRefusedBeforeAnyRead) {
  kyFile_Memory w("counts");
  // Layout: a count of 1000 at offset 0 with one float behind it, then a count of 3 at offset 8
  // with three floats. The first count would need 4000 bytes where 20 are left.
  w.WriteInt(1000);
  w.WriteFloat(1.0f);
  w.WriteInt(3);
  w.WriteFloat(1.0f);
  w.WriteFloat(2.0f);
  w.WriteFloat(3.0f);
  w.MakeReadOnly();
  float target[2] = {-1, -1};
  EXPECT_THROW(w.Read1DFloatArray(target), kyException);
  EXPECT_EQ(kyTestEnv::common.errors.back(), "kyFile::ReadFloat: Read() on 'counts' did not read sufficient data!");
  EXPECT_EQ(target[0], -1.0f) << "nothing stored before the refusal";
  w.Seek(8, FS_SEEK_SET);
  // The second argument is the array's capacity. All three floats are in the file, so here it is
  // the array that is too small.
  EXPECT_THROW(w.Read1DFloatArray(target, 2), kyException);
  EXPECT_EQ(kyTestEnv::common.errors.back(), "kyFile::Read1DFloatArray: 'counts' stores 3 floats for an array of 2");
  EXPECT_EQ(target[1], -1.0f);
}

TEST(File, PrintfIsBoundedAndFloatStringsDropTrailingZeros) {
  kyFile_Memory f("text");
  std::string big(5000, 'x');
  EXPECT_EQ(f.Printf("%s", big.c_str()), 4094);
  f.Clear();
  // A bare %f loses its trailing zeros, while %1.2f keeps the precision it asks for. The doubled
  // backslash puts a backslash and a t into the format, which come out as one tab.
  f.WriteFloatString("%f %1.2f %g a\\tb", 3.0, 3.0, 0.5);
  EXPECT_EQ(std::string(f.GetDataPtr(), f.Length()), "3 3.00 0.5 a\tb");
}

TEST(File_BitMsg, ReadsAndWritesTheMessage) {
  uint8_t data[64];
  kyBitMsg msg;
  msg.Init(data, sizeof(data));
  kyFile_BitMsg out(msg);
  out.WriteInt(77);
  out.WriteString("hi");
  // 4 bytes for the int, 4 for the string length and 2 for its characters.
  EXPECT_EQ(out.Length(), 10);
  EXPECT_EQ(out.Tell(), 10);
  EXPECT_EQ(out.Seek(0, FS_SEEK_SET), -1);
  kyBitMsg in;
  in.InitRead(data, sizeof(data));
  in.SetSize(msg.GetSize());
  // The const reference picks the constructor for reading, which is why the write at the end is a
  // fatal error.
  const kyBitMsg& readOnly = in;
  kyFile_BitMsg back(readOnly);
  int v;
  kyStr s;
  back.ReadInt(v);
  back.ReadString(s);
  EXPECT_EQ(v, 77);
  EXPECT_STREQ(s.c_str(), "hi");
  EXPECT_THROW(back.WriteInt(1), kyTestFatalError);
}

TEST(File_Buffered, ServesSeeksInsideItsWindowAndCannotWrite) {
  const std::string data = TestPackData(100, 1);
  BindDeletingFiles bind;
  kyFile_Buffered f(new kyFile_Memory("inner", data.data(), 100), 2 * 1024 * 1024);
  std::string all(100, '\0');
  EXPECT_EQ(f.Read(&all[0], 200), 100);
  EXPECT_EQ(all, data);
  // The end itself is a valid position; a read there returns 0.
  EXPECT_EQ(f.Seek(100, FS_SEEK_SET), 0);
  char c;
  EXPECT_EQ(f.Read(&c, 1), 0);
  EXPECT_EQ(f.Seek(10, FS_SEEK_END), 0);
  EXPECT_EQ(f.Tell(), 90);
  f.Read(&c, 1);
  EXPECT_EQ(c, data[90]);
  EXPECT_STREQ(f.GetName(), "inner");
  EXPECT_THROW(f.Write("x", 1), kyTestFatalError);

  // Reads of 7 do not divide a window of 16, so some cross a refill; the last of the 100 bytes
  // arrive as a read of 2. Seeking back to byte 3 afterwards leaves the current window.
  kyFile_Buffered small(new kyFile_Memory("inner", data.data(), 100), 16);
  std::string pieces;
  char buf[7];
  int n;
  while ((n = small.Read(buf, sizeof(buf))) > 0) {
    pieces.append(buf, n);
  }
  EXPECT_EQ(pieces, data);
  EXPECT_EQ(small.Seek(3, FS_SEEK_SET), 0);
  small.Read(&c, 1);
  EXPECT_EQ(c, data[3]);
}

}  // namespace
