// The file interface every subsystem reads and writes through, with typed little-endian values,
// and the memory file the file system hands out. The file system implements both.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "corelib/Defines.h"
#include "corelib/text/Str.h"

class kyVec2;
class kyVec3;
class kyVec4;
class kyVec6;
class kyCQuat;
class kyAngles;
class kyMat3;

// Seek origins.
enum fsOrigin_t {
  FS_SEEK_SET = 0,
  FS_SEEK_CUR = 1,
  FS_SEEK_END = 2,
};

// Mode bits of the memory and permanent files.
enum fsMode_t {
  FS_READ = 1,
  FS_WRITE = 2,
  FS_APPEND = 4,
};

// The file float-format writer: a printf-like formatter whose bare float conversions give up to ten
// decimals without trailing zeros. Writes at most FS_FLOAT_STRING_SIZE - 1 characters and a
// terminator into the buffer (which holds FS_FLOAT_STRING_SIZE bytes); returns the characters written.
constexpr int FS_FLOAT_STRING_SIZE = 4096;
int FS_WriteFloatString(char* buffer, const char* fmt, va_list args);

// Every typed value is stored little-endian; typed reads that get fewer bytes than they need raise
// the common error "kyFile::ReadInt: Read() on '%s' did not read sufficient data!" (and the like).
class kyFile {
public:
  virtual ~kyFile() = default;

  virtual const char* GetName() { return ""; }
  virtual const char* GetFullPath() { return ""; }
  // Raw reads and writes return the byte count; the base class cannot do either (fatal error).
  virtual int Read(void* buffer, int len);
  virtual int Write(const void* buffer, int len);
  virtual int Length() { return 0; }
  virtual unsigned int Timestamp() { return 0; }
  virtual int Tell() { return 0; }
  virtual void ForceFlush() {}
  virtual void Flush() {}
  // 0 on success, -1 otherwise.
  virtual int Seek(long offset, fsOrigin_t origin);
  virtual int Rewind() { return Seek(0, FS_SEEK_SET); }

  // Formats with the bounded formatter (at most 4094 characters) and writes the text once.
  virtual int Printf(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  virtual int VPrintf(const char* fmt, va_list args);
  // Formats with the file float-format writer (a bare float conversion gets ten decimals with
  // trailing zeros and point removed) and writes the text; returns what Write returns.
  virtual int WriteFloatString(const char* fmt, ...);

  virtual int ReadInt(int& value);
  virtual int ReadUnsignedInt(unsigned int& value);
  virtual int ReadShort(short& value);
  virtual int ReadUnsignedShort(unsigned short& value);
  virtual int ReadChar(char& value);
  virtual int ReadUnsignedChar(unsigned char& value);
  virtual int ReadFloat(float& value);
  virtual int ReadBool(bool& value);
  // A negative stored length reads nothing and leaves the string as it was.
  virtual int ReadString(kyStr& string);
  virtual int ReadVec2(kyVec2& vec);
  virtual int ReadVec3(kyVec3& vec);
  virtual int ReadCQuat(kyCQuat& quat);
  virtual int ReadAngles(kyAngles& angles);
  virtual int ReadVec4(kyVec4& vec);
  virtual int ReadVec6(kyVec6& vec);
  virtual int ReadMat3(kyMat3& mat);
  // A stored count, then that many floats; the array must hold them all. A count that passes
  // the bytes left is a short read before anything is read.
  virtual int Read1DFloatArray(float* array);
  // The same, refusing (common error) a stored count larger than the array's capacity.
  int Read1DFloatArray(float* array, int capacity);
  virtual int ReadFloatArray(float* array, int count);

  virtual int WriteInt(int value);
  virtual int WriteUnsignedInt(unsigned int value);
  virtual int WriteShort(short value);
  virtual int WriteUnsignedShort(unsigned short value);
  virtual int WriteChar(char value);
  virtual int WriteUnsignedChar(unsigned char value);
  // Infinities, NaNs, denormals and values closer to 0 than 2^-23 are written as +0.
  virtual int WriteFloat(float value);
  virtual int WriteDouble(double value);
  virtual int WriteBool(bool value);
  // The length as WriteInt, then the characters without a terminator; returns the characters written.
  virtual int WriteString(const char* text);
  virtual int WriteVec2(const kyVec2& vec);
  virtual int WriteVec3(const kyVec3& vec);
  virtual int WriteCQuat(const kyCQuat& quat);
  virtual int WriteAngles(const kyAngles& angles);
  virtual int WriteVec4(const kyVec4& vec);
  virtual int WriteVec6(const kyVec6& vec);
  virtual int WriteMat3(const kyMat3& mat);
  // The count, then the floats (each through WriteFloat); returns the bytes of the floats.
  virtual int Write1DFloatArray(int count, const float* array);
  virtual int WriteFloatArray(const float* array, int count);

protected:
  // Bytes left between the position and the end, or -1 when the file cannot tell.
  virtual int Remaining();
};

// A file in memory: a growable buffer it owns, a fixed buffer of the caller written into, or caller
// data that is read (never copied, never freed).
class kyFile_Memory : public kyFile {
public:
  kyFile_Memory();
  explicit kyFile_Memory(const char* name);
  kyFile_Memory(const char* name, char* data, int length);
  kyFile_Memory(const char* name, const char* data, int length);
  ~kyFile_Memory() override;

  const char* GetName() override { return name.c_str(); }
  const char* GetFullPath() override { return name.c_str(); }
  int Read(void* buffer, int len) override;
  int Write(const void* buffer, int len) override;
  int Length() override { return fileSize; }
  unsigned int Timestamp() override { return 0; }
  int Tell() override { return static_cast<int>(curPtr - filePtr); }
  void ForceFlush() override {}
  void Flush() override {}
  int Seek(long offset, fsOrigin_t origin) override;

  virtual void MakeReadOnly();
  virtual void MakeWritable();
  virtual void Clear(bool freeMemory = true);
  // Reads the caller's buffer from its start; the buffer is neither copied nor owned.
  virtual void SetData(const char* data, int length);
  virtual const char* GetDataPtr() const { return filePtr; }

private:
  kyStr name;
  int mode;
  int maxSize;
  int fileSize;
  int allocated;
  int granularity;
  char* filePtr;
  char* curPtr;
};
