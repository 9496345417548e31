// The typed reads and writes of every file, and the memory and on-disk files.
#include "framework/filesystem/File.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"

// Stored values are little-endian; this build targets little-endian hosts only, where the byte
// order of memory already is the stored one.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "typed file values assume a little-endian host");

int kyFile::Read(void*, int) {
  kyLib::common->FatalError("kyFile::Read: cannot read from kyFile");
  return 0;
}

int kyFile::Write(const void*, int) {
  kyLib::common->FatalError("kyFile::Write: cannot write to kyFile");
  return 0;
}

int kyFile::Seek(long, fsOrigin_t) { return -1; }

int kyFile::Remaining() {
  int length = Length();
  int pos = Tell();
  if (length <= 0 || pos < 0 || pos > length) {
    return -1;
  }
  return length - pos;
}

namespace {

template <typename T>
int ReadValue(kyFile* file, T& value, const char* operation) {
  T v;
  int result = file->Read(&v, sizeof(v));
  if (result != static_cast<int>(sizeof(v))) {
    kyLib::Error("%s: Read() on '%s' did not read sufficient data!", operation, file->GetName());
  }
  value = v;
  return result;
}

}  // namespace

int kyFile::ReadInt(int& value) { return ReadValue(this, value, "kyFile::ReadInt"); }
int kyFile::ReadUnsignedInt(unsigned int& value) { return ReadValue(this, value, "kyFile::ReadUnsignedInt"); }
int kyFile::ReadShort(short& value) { return ReadValue(this, value, "kyFile::ReadShort"); }
int kyFile::ReadUnsignedShort(unsigned short& value) { return ReadValue(this, value, "kyFile::ReadUnsignedShort"); }
int kyFile::ReadChar(char& value) { return ReadValue(this, value, "kyFile::ReadChar"); }
int kyFile::ReadUnsignedChar(unsigned char& value) { return ReadValue(this, value, "kyFile::ReadUnsignedChar"); }
int kyFile::ReadFloat(float& value) { return ReadValue(this, value, "kyFile::ReadFloat"); }

int kyFile::ReadBool(bool& value) {
  unsigned char c;
  int result = ReadUnsignedChar(c);
  value = c != 0;
  return result;
}

int kyFile::ReadString(kyStr& string) {
  int len;
  ReadInt(len);
  if (len < 0) {
    return 0;
  }
  // A stored length is not trusted: one that passes the bytes left is a short read before any
  // memory is taken for it.
  int left = Remaining();
  if (left >= 0 && len > left) {
    kyLib::Error("kyFile::ReadString: Read() on '%s' did not read sufficient data!", GetName());
  }
  // read straight into the string's own buffer
  if (string.Capacity() < len + 1) {
    string.Reallocate(len + 1, false);
  }
  int result = Read(string.Data(), len);
  string.Data()[result > 0 ? result : 0] = '\0';
  string.SetLengthFromText();
  if (result != len) {
    kyLib::Error("kyFile::ReadString: Read() on '%s' did not read sufficient data!", GetName());
  }
  return result;
}

int kyFile::WriteInt(int value) { return Write(&value, sizeof(value)); }
int kyFile::WriteUnsignedInt(unsigned int value) { return Write(&value, sizeof(value)); }
int kyFile::WriteShort(short value) { return Write(&value, sizeof(value)); }
int kyFile::WriteUnsignedShort(unsigned short value) { return Write(&value, sizeof(value)); }
int kyFile::WriteChar(char value) { return Write(&value, sizeof(value)); }
int kyFile::WriteUnsignedChar(unsigned char value) { return Write(&value, sizeof(value)); }

int kyFile::WriteFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  uint32_t exponent = (bits >> 23) & 0xFF;
  if (exponent == 0xFF || (exponent == 0 && (bits & 0x7FFFFF) != 0) || (value > -1.1920929e-07f && value < 1.1920929e-07f)) {
    value = 0.0f;
  }
  return Write(&value, sizeof(value));
}

int kyFile::WriteBool(bool value) { return WriteUnsignedChar(value ? 1 : 0); }

int kyFile::WriteString(const char* text) {
  int len = static_cast<int>(std::strlen(text));
  WriteInt(len);
  return Write(text, len);
}

int kyFile::WriteFloatString(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const char* text = kyStr::WriteFloatStringV(fmt, args);
  va_end(args);
  return Write(text, static_cast<int>(std::strlen(text)));
}

// ---------------------------------------------------------------------------------------------

kyFile_Memory::kyFile_Memory() : kyFile_Memory("*unknown*") {}

kyFile_Memory::kyFile_Memory(const char* name_)
    : name(name_), mode(FS_WRITE), maxSize(0), fileSize(0), allocated(0), granularity(16384), filePtr(nullptr), curPtr(nullptr) {}

kyFile_Memory::kyFile_Memory(const char* name_, char* data, int length)
    : name(name_), mode(FS_WRITE), maxSize(length), fileSize(0), allocated(length), granularity(16384), filePtr(data), curPtr(data) {}

kyFile_Memory::kyFile_Memory(const char* name_, const char* data, int length)
    : name(name_),
      mode(FS_READ),
      maxSize(0),
      fileSize(length),
      allocated(0),
      granularity(16384),
      filePtr(const_cast<char*>(data)),
      curPtr(const_cast<char*>(data)) {}

kyFile_Memory::~kyFile_Memory() {
  if (filePtr && allocated > 0 && maxSize == 0) {
    Mem_Free(filePtr);
  }
}

int kyFile_Memory::Read(void* buffer, int len) {
  if (!(mode & FS_READ)) {
    kyLib::common->FatalError("kyFile_Memory::Read: %s not opened in read mode", name.c_str());
  }
  if (len <= 0) {
    return 0;
  }
  int left = static_cast<int>(filePtr + fileSize - curPtr);
  if (len > left) {
    len = left;
  }
  if (len > 0) {
    std::memcpy(buffer, curPtr, len);
    curPtr += len;
  }
  return len;
}

int kyFile_Memory::Write(const void* buffer, int len) {
  if (!(mode & FS_WRITE)) {
    kyLib::common->FatalError("kyFile_Memory::Write: %s not opened in write mode", name.c_str());
  }
  if (len < 0) {
    return 0;
  }
  int offset = static_cast<int>(curPtr - filePtr);
  int needed = len + offset - allocated + 1;
  if (needed > 0) {
    if (maxSize != 0) {
      kyLib::Error("kyFile_Memory::Write: exceeded maximum size %d", maxSize);
    }
    int increase = granularity * (needed / granularity + 1);
    char* newPtr = static_cast<char*>(Mem_Alloc(allocated + increase));
    if (allocated > 0) {
      std::memcpy(newPtr, filePtr, allocated);
    }
    if (filePtr && allocated > 0) {
      Mem_Free(filePtr);
    }
    allocated += increase;
    filePtr = newPtr;
    curPtr = newPtr + offset;
  }
  if (len > 0) {
    std::memcpy(curPtr, buffer, len);
  }
  curPtr += len;
  if (curPtr - filePtr > fileSize) {
    fileSize = static_cast<int>(curPtr - filePtr);
  }
  filePtr[fileSize] = '\0';
  return len;
}

int kyFile_Memory::Seek(long offset, fsOrigin_t origin) {
  long pos;
  switch (origin) {
    case FS_SEEK_SET:
      pos = offset;
      break;
    case FS_SEEK_CUR:
      pos = (curPtr - filePtr) + offset;
      break;
    case FS_SEEK_END:
      pos = fileSize - offset;
      break;
    default:
      kyLib::common->FatalError("kyFile_Memory::Seek: bad origin for %s\n", name.c_str());
      // FatalError is virtual, so its noreturn does not reach this caller.
      return -1;
  }
  if (pos < 0) {
    curPtr = filePtr;
    return -1;
  }
  if (pos > fileSize) {
    curPtr = filePtr + fileSize;
    return -1;
  }
  curPtr = filePtr + pos;
  return 0;
}

void kyFile_Memory::MakeReadOnly() {
  mode = FS_READ;
  Rewind();
}

void kyFile_Memory::MakeWritable() {
  mode = FS_WRITE;
  Rewind();
}

void kyFile_Memory::Clear(bool freeMemory) {
  fileSize = 0;
  granularity = 16384;
  if (freeMemory) {
    // Only a buffer the file grew itself is released; caller memory stays the caller's.
    if (filePtr && allocated > 0 && maxSize == 0) {
      Mem_Free(filePtr);
    }
    allocated = 0;
    maxSize = 0;
    filePtr = nullptr;
    curPtr = nullptr;
  } else {
    curPtr = filePtr;
  }
}

void kyFile_Memory::SetData(const char* data, int length) {
  if (filePtr && allocated > 0 && maxSize == 0) {
    Mem_Free(filePtr);
  }
  maxSize = 0;
  allocated = 0;
  granularity = 16384;
  mode = FS_READ;
  fileSize = length;
  filePtr = const_cast<char*>(data);
  curPtr = filePtr;
}

// ---------------------------------------------------------------------------------------------

kyFile_Permanent::kyFile_Permanent() : name("invalid"), mode(0), fileSize(0), o(nullptr), handleSync(false) {}

kyFile_Permanent::~kyFile_Permanent() {
  if (o) {
    std::fclose(o);
  }
}

int kyFile_Permanent::Read(void* buffer, int len) {
  if (!(mode & FS_READ)) {
    kyLib::common->FatalError("kyFile_Permanent::Read: %s not opened in read mode", name.c_str());
  }
  if (!o || len <= 0) {
    return 0;
  }
  char* buf = static_cast<char*>(buffer);
  int remaining = len;
  bool tried = false;
  while (remaining) {
    size_t read = std::fread(buf, 1, remaining, o);
    if (read == 0) {
      if (!tried) {
        tried = true;
        continue;
      }
      break;
    }
    remaining -= static_cast<int>(read);
    buf += read;
  }
  return len - remaining;
}

int kyFile_Permanent::Write(const void* buffer, int len) {
  if (!(mode & FS_WRITE)) {
    kyLib::common->FatalError("kyFile_Permanent::Write: %s not opened in write mode", name.c_str());
  }
  if (!o || len <= 0) {
    return 0;
  }
  const char* buf = static_cast<const char*>(buffer);
  int remaining = len;
  bool tried = false;
  while (remaining) {
    size_t written = std::fwrite(buf, 1, remaining, o);
    if (written == 0) {
      if (!tried) {
        tried = true;
        continue;
      }
      kyLib::Printf("kyFile_Permanent::Write: 0 bytes written to %s\n", name.c_str());
      return 0;
    }
    remaining -= static_cast<int>(written);
    buf += written;
    fileSize += static_cast<int>(written);
  }
  if (handleSync) {
    std::fflush(o);
  }
  return len;
}

unsigned int kyFile_Permanent::Timestamp() {
  struct stat st;
  if (!o || fstat(fileno(o), &st) != 0) {
    return 0;
  }
  return static_cast<unsigned int>(st.st_mtime);
}

int kyFile_Permanent::Tell() { return o ? static_cast<int>(std::ftell(o)) : 0; }

void kyFile_Permanent::ForceFlush() {
  if (o) {
    std::setvbuf(o, nullptr, _IONBF, 0);
  }
}

void kyFile_Permanent::Flush() {
  if (o) {
    std::fflush(o);
  }
}

int kyFile_Permanent::Seek(long offset, fsOrigin_t origin) {
  if (!o) {
    return -1;
  }
  int whence = origin == FS_SEEK_CUR ? SEEK_CUR : origin == FS_SEEK_END ? SEEK_END : SEEK_SET;
  return std::fseek(o, offset, whence) == 0 ? 0 : -1;
}
