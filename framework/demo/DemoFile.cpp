/*
 * Records and replays a stream of typed values, either in the file layer's own encoding or as raw
 * bytes through a Huffman coder. Opening picks the stream and the coder, and the typed reads and
 * writes then branch on whether a coder exists. Values carry no type marks, so a reader must ask
 * for them in the order they were written. Dictionary texts go through a string table that writer
 * and reader grow in step, so a repeated text costs only an index. Close ends a recording with a
 * marker and releases the streams, the coder and the table.
 */
#include "framework/demo/DemoFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/memory/Heap.h"
#include "framework/compressors/Compressor.h"

namespace {

// Without a console-variable system each switch reads as off, so logging, compression and
// preloading are skipped.
bool CVarOn(const char* name) { return kyLib::cvarSystem && kyLib::cvarSystem->GetCVarBool(name); }

// A compressed string arrives in pieces of this size, so a stored length that the stream cannot
// back takes no more memory than the bytes that really came.
constexpr int STRING_CHUNK = 4096;

// Every dictionary pair holds at least two string-table indexes.
constexpr int MIN_PAIR_BYTES = 8;

}  // namespace

// The null pointers matter: both Open calls begin with Close, which tests and frees whatever these
// members hold.
kyDemoFile::kyDemoFile()
    : writing(false),
      dataFile(nullptr),
      preloadBuffer(nullptr),
      fileLength(0),
      logFile(nullptr),
      log(false),
      compressor(nullptr) {
  stringTable.SetGranularity(16);
}

kyDemoFile::~kyDemoFile() {
  Close();
  stringTable.DeleteContents(true);
}

bool kyDemoFile::OpenForWriting(const char* name) {
  Close();
  if (!kyLib::fileSystem || !name) {
    return false;
  }
  // On failure dataFile stays null, and the write calls then return without doing anything.
  dataFile = kyLib::fileSystem->OpenFileWrite(name, "fs_savepath");
  if (!dataFile) {
    return false;
  }
  if (CVarOn("com_logDemos")) {
    logFile = kyLib::fileSystem->OpenFileWrite("demoout.txt", "fs_savepath");
  }
  writing = true;
  fileName = name;
  if (CVarOn("com_compressDemos")) {
    compressor = kyCompressor::AllocHuffman();
    compressor->Init(dataFile, true, 8);
  }
  return true;
}

bool kyDemoFile::OpenForReading(const char* name) {
  Close();
  if (!kyLib::fileSystem || !name) {
    return false;
  }
  dataFile = kyLib::fileSystem->OpenFileReadDefault(name, true, nullptr, true);
  if (!dataFile) {
    return false;
  }
  fileLength = dataFile->Length();
  if (fileLength < 0) {
    fileLength = 0;
  }
  if (CVarOn("com_preloadDemos")) {
    // Mem_Alloc gives null for 0 bytes; an empty image still reads as an empty file.
    preloadBuffer = static_cast<uint8_t*>(Mem_Alloc(fileLength > 0 ? fileLength : 1));
    // The count that really came becomes the memory file's length, so a short read does not expose
    // the unfilled tail of the buffer as demo data.
    int got = fileLength > 0 ? dataFile->Read(preloadBuffer, fileLength) : 0;
    if (got < 0) {
      got = 0;
    }
    kyLib::fileSystem->CloseFile(dataFile);
    kyStr memName;
    memName.Format("preloaded(%s)", name);
    dataFile = new kyFile_Memory(memName.c_str(), reinterpret_cast<const char*>(preloadBuffer), got);
  }
  if (CVarOn("com_logDemos")) {
    logFile = kyLib::fileSystem->OpenFileWrite("demoin.txt", "fs_savepath");
  }
  fileName = name;
  writing = false;
  kyStr ext;
  fileName.ExtractFileExtension(ext);
  // Decoding is chosen by the file's extension, while writing chooses it by com_compressDemos. The
  // coder is set up after preloading because it has to wrap the final stream, memory or disk.
  if (kyStr::CompareNoCase(ext.c_str(), "huff") == 0) {
    compressor = kyCompressor::AllocHuffman();
    compressor->Init(dataFile, false, 8);
  }
  return true;
}

// Demo streams come from the file system when one is bound; the stand-alone tools make their own.
static void CloseDemoStream(kyFile*& file) {
  if (file) {
    if (kyLib::fileSystem) {
      kyLib::fileSystem->CloseFile(file);
    } else {
      delete file;
    }
    file = nullptr;
  }
}

void kyDemoFile::Close() {
  if (writing && dataFile) {
    // The end marker goes through the coder like any value, so it must precede FinishCompress. The
    // writing flag stays set afterwards, but a second Close finds dataFile null and adds no
    // marker.
    WriteInt(DEMO_END);
    if (compressor) {
      compressor->FinishCompress();
    }
  }
  // The compressor only wraps the data file, so it goes first.
  delete compressor;
  compressor = nullptr;
  CloseDemoStream(dataFile);
  CloseDemoStream(logFile);
  Mem_Free(preloadBuffer);
  preloadBuffer = nullptr;
  // Emptying the table restarts the indexes at 0 for the next demo and ends the life of the texts
  // ReadHashString returned.
  stringTable.DeleteContents(true);
}

// Switches only the per-value lines, and those also need a log file opened through com_logDemos;
// Log ignores the switch. A null prefix keeps the previous one.
void kyDemoFile::SetLog(bool on, const char* prefix) {
  log = on;
  if (prefix) {
    logPrefix = prefix;
  }
}

void kyDemoFile::Log(const char* text) {
  if (logFile && text && text[0]) {
    logFile->Write(text, static_cast<int>(std::strlen(text)));
  }
}

// Callers test dataFile first, as Tell is called on it here. The position is that of the stored
// stream, so with the coder it need not advance by the byte counts logged.
void kyDemoFile::LogWrite(int bytes) {
  if (log && logFile) {
    logFile->Printf("%s > Writing %i bytes to %i\n", logPrefix.c_str(), bytes, dataFile->Tell());
  }
}

void kyDemoFile::LogRead(int bytes) {
  if (log && logFile) {
    logFile->Printf("%s > Reading %i bytes from %i\n", logPrefix.c_str(), bytes, dataFile->Tell());
  }
}

// Must not return: readers go on to use dataFile or a checked length straight after it. The
// message is cut at 511 characters and handed on through %s, so a percent sign in a demo's name is
// not taken as a format.
void kyDemoFile::Fail(const char* fmt, ...) {
  // The text log keeps what was read up to the fault.
  CloseDemoStream(logFile);
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  kyLib::Error("%s", text);
}

void kyDemoFile::WriteRaw(const void* data, int length) { compressor->Write(data, length); }

// A short read is an error rather than a result, so the compressed readers can report success once
// this returns.
void kyDemoFile::ReadRaw(void* data, int length, const char* operation) {
  const int got = compressor->Read(data, length);
  if (got != length) {
    Fail("%s: demo '%s' ends inside a value (%d of %d bytes)", operation, fileName.c_str(), got < 0 ? 0 : got, length);
  }
}

// -1 means the amount is unknown, and callers then skip their bound. With the coder it is the only
// answer, since the stored length does not tell how much it decodes to.
int kyDemoFile::BytesLeft() {
  if (!dataFile || compressor) {
    return -1;
  }
  const int length = dataFile->Length();
  const int pos = dataFile->Tell();
  if (length < 0 || pos < 0 || pos > length) {
    return -1;
  }
  return length - pos;
}

// Every plain typed value: the file layer's own encoding without compression, the value's bytes
// through the coder with it.
#define DEMO_WRITE(NAME, TYPE)                \
  void kyDemoFile::NAME(TYPE value) {         \
    if (!dataFile) {                          \
      return;                                 \
    }                                         \
    LogWrite(static_cast<int>(sizeof(value))); \
    if (compressor) {                         \
      WriteRaw(&value, sizeof(value));        \
    } else {                                  \
      dataFile->NAME(value);                  \
    }                                         \
  }

// Writing with no demo open does nothing, unlike reading, which fails. Through the coder a value
// goes as its bytes in memory, so the matching read must have the same size.
DEMO_WRITE(WriteInt, int)
DEMO_WRITE(WriteUnsignedInt, unsigned int)
DEMO_WRITE(WriteShort, short)
DEMO_WRITE(WriteUnsignedShort, unsigned short)
DEMO_WRITE(WriteChar, char)
DEMO_WRITE(WriteUnsignedChar, unsigned char)
DEMO_WRITE(WriteFloat, float)
#undef DEMO_WRITE

void kyDemoFile::WriteBool(bool value) {
  if (!dataFile) {
    return;
  }
  LogWrite(1);
  if (compressor) {
    const uint8_t b = value ? 1 : 0;
    WriteRaw(&b, 1);
  } else {
    dataFile->WriteBool(value);
  }
}

#define DEMO_WRITE_FLOATS(NAME, TYPE, COUNT)         \
  void kyDemoFile::NAME(const TYPE& value) {         \
    if (!dataFile) {                                 \
      return;                                        \
    }                                                \
    LogWrite(COUNT * 4);                             \
    if (compressor) {                                \
      WriteRaw(value.ToFloatPtr(), COUNT * 4);       \
    } else {                                         \
      dataFile->NAME(value);                         \
    }                                                \
  }

// The components go as one block of 4-byte floats, COUNT of them: a kyMat3 is 9 * 4 = 36 bytes.
DEMO_WRITE_FLOATS(WriteVec2, kyVec2, 2)
DEMO_WRITE_FLOATS(WriteVec3, kyVec3, 3)
DEMO_WRITE_FLOATS(WriteVec4, kyVec4, 4)
DEMO_WRITE_FLOATS(WriteVec6, kyVec6, 6)
DEMO_WRITE_FLOATS(WriteMat3, kyMat3, 9)
#undef DEMO_WRITE_FLOATS

void kyDemoFile::WriteString(const char* text) {
  if (!dataFile) {
    return;
  }
  if (!text) {
    text = "";
  }
  const int32_t len = static_cast<int32_t>(std::strlen(text));
  LogWrite(len);
  if (compressor) {
    // A length and then the text without its terminator: "map" takes 4 + 3 bytes before coding.
    WriteRaw(&len, 4);
    WriteRaw(text, len);
  } else {
    dataFile->WriteString(text);
  }
}

void kyDemoFile::WriteHashString(const char* text) {
  if (!dataFile) {
    return;
  }
  if (!text) {
    text = "";
  }
  if (log && logFile) {
    logFile->Printf("%s > Writing hash string\n", logPrefix.c_str());
  }
  // Linear search over the distinct strings so far. Writing a, b, a sends -1 with a, -1 with b,
  // then just 0.
  for (int i = 0; i < stringTable.Num(); i++) {
    if (kyStr::Compare(stringTable[i]->c_str(), text) == 0) {
      WriteInt(i);
      return;
    }
  }
  // The reader appends at the same point in the stream, so both tables give a text the same index.
  stringTable.Append(new kyStr(text));
  WriteInt(-1);
  WriteString(text);
}

void kyDemoFile::WriteDict(const kyDict& dict) {
  if (!dataFile) {
    return;
  }
  const int n = dict.GetNumKeyVals();
  // The count comes first so the reader knows how many pairs follow; each pair is two table
  // strings of at least one 4-byte index.
  WriteInt(n);
  for (int i = 0; i < n; i++) {
    const kyKeyValue* kv = dict.GetKeyVal(i);
    WriteHashString(kv->GetKey().c_str());
    WriteHashString(kv->GetValue().c_str());
  }
}

#define DEMO_READ(NAME, TYPE)                                          \
  bool kyDemoFile::NAME(TYPE& value) {                                 \
    if (!dataFile) {                                                   \
      Fail("kyDemoFile::" #NAME ": no demo is open");                  \
    }                                                                  \
    LogRead(static_cast<int>(sizeof(value)));                          \
    if (compressor) {                                                  \
      ReadRaw(&value, sizeof(value), "kyDemoFile::" #NAME);            \
      return true;                                                     \
    }                                                                  \
    return dataFile->NAME(value) == static_cast<int>(sizeof(value));   \
  }

// Uncompressed, a short read gives false; compressed, it raises through Fail and true is the only
// result.
DEMO_READ(ReadInt, int)
DEMO_READ(ReadUnsignedInt, unsigned int)
DEMO_READ(ReadShort, short)
DEMO_READ(ReadUnsignedShort, unsigned short)
DEMO_READ(ReadChar, char)
DEMO_READ(ReadUnsignedChar, unsigned char)
DEMO_READ(ReadFloat, float)
#undef DEMO_READ

bool kyDemoFile::ReadBool(bool& value) {
  if (!dataFile) {
    Fail("kyDemoFile::ReadBool: no demo is open");
  }
  LogRead(1);
  if (compressor) {
    uint8_t b = 0;
    ReadRaw(&b, 1, "kyDemoFile::ReadBool");
    value = b != 0;
    return true;
  }
  return dataFile->ReadBool(value) == 1;
}

#define DEMO_READ_FLOATS(NAME, TYPE, COUNT)                          \
  bool kyDemoFile::NAME(TYPE& value) {                               \
    if (!dataFile) {                                                 \
      Fail("kyDemoFile::" #NAME ": no demo is open");                \
    }                                                                \
    LogRead(COUNT * 4);                                              \
    if (compressor) {                                                \
      ReadRaw(value.ToFloatPtr(), COUNT * 4, "kyDemoFile::" #NAME);  \
      return true;                                                   \
    }                                                                \
    return dataFile->NAME(value) == COUNT * 4;                       \
  }

DEMO_READ_FLOATS(ReadVec2, kyVec2, 2)
DEMO_READ_FLOATS(ReadVec3, kyVec3, 3)
DEMO_READ_FLOATS(ReadVec4, kyVec4, 4)
DEMO_READ_FLOATS(ReadVec6, kyVec6, 6)
DEMO_READ_FLOATS(ReadMat3, kyMat3, 9)
#undef DEMO_READ_FLOATS

bool kyDemoFile::ReadString(kyStr& text) {
  if (!dataFile) {
    Fail("kyDemoFile::ReadString: no demo is open");
  }
  LogRead(32);
  int32_t len = 0;
  if (compressor) {
    ReadRaw(&len, 4, "kyDemoFile::ReadString");
  } else {
    int v = 0;
    dataFile->ReadInt(v);
    len = v;
  }
  if (len < 0) {
    Fail("demo string length %d out of range in '%s'", len, fileName.c_str());
  }
  text.Clear();
  if (!compressor) {
    // The whole string must lie in the bytes left before its buffer is sized.
    const int left = BytesLeft();
    if (left >= 0 && len > left) {
      Fail("demo string length %d out of range in '%s' (%d bytes left)", len, fileName.c_str(), left);
    }
    if (len == 0) {
      return true;
    }
    text.Reallocate(len + 1, false);
    const int got = dataFile->Read(text.Data(), len);
    // Terminated at the bytes that came, before the length is taken, so the string is well formed
    // even when the next test fails.
    text.Data()[got > 0 ? got : 0] = '\0';
    text.SetLengthFromText();
    if (got != len) {
      Fail("kyDemoFile::ReadString: demo '%s' ends inside a string", fileName.c_str());
    }
    return true;
  }
  // The coder cannot say how much it still holds, so the text grows only by what it delivers.
  char chunk[STRING_CHUNK];
  int remaining = len;
  while (remaining > 0) {
    // A length of 10000 is read as 4096, 4096 and 1808 bytes.
    const int want = remaining < STRING_CHUNK ? remaining : STRING_CHUNK;
    ReadRaw(chunk, want, "kyDemoFile::ReadString");
    text.Append(chunk, want);
    remaining -= want;
  }
  return true;
}

const char* kyDemoFile::ReadHashString() {
  if (!dataFile) {
    Fail("kyDemoFile::ReadHashString: no demo is open");
  }
  if (log && logFile) {
    logFile->Printf("%s > Reading hash string\n", logPrefix.c_str());
  }
  const bool wasLogging = log;
  // The index is read without its own log line; the line above already stands for it.
  log = false;
  int index = 0;
  ReadInt(index);
  log = wasLogging;
  if (index == -1) {
    kyStr* text = new kyStr();
    // Until the append nothing else owns the string, so it is freed when ReadString raises, and
    // the table does not receive a half-read entry.
    try {
      ReadString(*text);
    } catch (...) {
      delete text;
      throw;
    }
    stringTable.Append(text);
    return text->c_str();
  }
  if (index >= 0 && index < stringTable.Num()) {
    return stringTable[index]->c_str();
  }
  Fail("demo hash index out of range");
}

bool kyDemoFile::ReadDict(kyDict& dict) {
  dict.Clear();
  int n = 0;
  ReadInt(n);
  if (n < 0) {
    Fail("demo dictionary count %d out of range in '%s'", n, fileName.c_str());
  }
  const int left = BytesLeft();
  // Dividing the bytes left avoids the overflow that n * 8 could have: with 100 bytes left at most
  // 12 pairs are accepted.
  if (left >= 0 && n > left / MIN_PAIR_BYTES) {
    Fail("demo dictionary count %d out of range in '%s' (%d bytes left)", n, fileName.c_str(), left);
  }
  for (int i = 0; i < n; i++) {
    // Both texts stay in the table until Close, however it grows.
    const char* key = ReadHashString();
    const char* value = ReadHashString();
    dict.Set(key, value);
  }
  return true;
}
