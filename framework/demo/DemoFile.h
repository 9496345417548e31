// A render demo's stream of typed values: a sequential writer or reader over one file, with an
// optional adaptive Huffman layer, a table that turns repeated strings into small indexes, an
// optional in-memory image of the whole file for playback and an optional text log of every value.
//
// Demos are shared between players, so the reader trusts nothing it reads: a stored length or count
// that the data left cannot hold, a string index outside the table or a short read ends the
// playback with a recoverable error naming the fault, before any memory is taken for it.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyFile;
class kyCompressor;
class kyDict;
class kyVec2;
class kyVec3;
class kyVec4;
class kyVec6;
class kyMat3;

// Stream tokens that open each record; DEMO_END closes the stream.
enum demoToken_t : int32_t { DEMO_END = 0, DEMO_RENDER = 1, DEMO_SOUND = 2 };

class kyDemoFile {
public:
  kyDemoFile();
  ~kyDemoFile();
  kyDemoFile(const kyDemoFile&) = delete;
  kyDemoFile& operator=(const kyDemoFile&) = delete;

  // Opens under the save path; compressed when com_compressDemos is set, whatever the name.
  bool OpenForWriting(const char* name);
  // Read as compressed exactly when the name's extension is "huff" in any letter case; read into
  // memory first when com_preloadDemos is set.
  bool OpenForReading(const char* name);
  // A file being written gets its end token first.
  void Close();

  bool IsOpen() const { return dataFile != nullptr; }
  bool IsWriting() const { return writing; }
  const char* GetName() const { return fileName.c_str(); }
  // The file under the compressor; null when none is open.
  kyFile* GetFile() const { return dataFile; }

  void SetLog(bool on, const char* prefix);
  void Log(const char* text);

  // Writers do nothing on a closed file.
  void WriteInt(int value);
  void WriteUnsignedInt(unsigned int value);
  void WriteShort(short value);
  void WriteUnsignedShort(unsigned short value);
  void WriteChar(char value);
  void WriteUnsignedChar(unsigned char value);
  void WriteFloat(float value);
  void WriteBool(bool value);
  void WriteString(const char* text);
  void WriteVec2(const kyVec2& vec);
  void WriteVec3(const kyVec3& vec);
  void WriteVec4(const kyVec4& vec);
  void WriteVec6(const kyVec6& vec);
  void WriteMat3(const kyMat3& mat);
  void WriteHashString(const char* text);
  void WriteDict(const kyDict& dict);

  // Readers need an open file; a short read is a recoverable error, so they return true.
  bool ReadInt(int& value);
  bool ReadUnsignedInt(unsigned int& value);
  bool ReadShort(short& value);
  bool ReadUnsignedShort(unsigned short& value);
  bool ReadChar(char& value);
  bool ReadUnsignedChar(unsigned char& value);
  bool ReadFloat(float& value);
  bool ReadBool(bool& value);
  bool ReadString(kyStr& text);
  bool ReadVec2(kyVec2& vec);
  bool ReadVec3(kyVec3& vec);
  bool ReadVec4(kyVec4& vec);
  bool ReadVec6(kyVec6& vec);
  bool ReadMat3(kyMat3& mat);
  // The text is owned by the string table and stays valid until Close.
  const char* ReadHashString();
  bool ReadDict(kyDict& dict);
  // Bytes the stream can still deliver at most, or -1 when it cannot tell (a compressed stream):
  // a count read from the stream is checked against it before it sizes anything.
  int BytesLeft();

private:
  void LogWrite(int bytes);
  void LogRead(int bytes);
  // Compressed reads: exactly length bytes or the short-read error.
  void ReadRaw(void* data, int length, const char* operation);
  void WriteRaw(const void* data, int length);
  [[noreturn]] void Fail(const char* fmt, ...);

  bool writing;
  kyStr fileName;
  kyFile* dataFile;
  uint8_t* preloadBuffer;
  int32_t fileLength;
  kyList<kyStr*> stringTable;
  kyFile* logFile;
  bool log;
  kyStr logPrefix;
  kyCompressor* compressor;
};
