// The typed reads and writes of every file, and the memory and on-disk files.
#include "framework/filesystem/File.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstring>

#include "corelib/memory/Heap.h"
#include "corelib/data/BitMsg.h"
#include "corelib/Lib.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Vector.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"

// Stored values are little-endian; this build targets little-endian hosts only, where the byte
// order of memory already is the stored one.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "typed file values assume a little-endian host");

// Reached by a kind of file that does not override reading; it ends in a fatal error rather than a
// short count.
int kyFile::Read(void*, int) {
  kyLib::common->FatalError("kyFile::Read: cannot read from kyFile");
  return 0;
}

int kyFile::Write(const void*, int) {
  kyLib::common->FatalError("kyFile::Write: cannot write to kyFile");
  return 0;
}

int kyFile::Seek(long, fsOrigin_t) { return -1; }

// Returns -1 for "cannot tell", which callers take as leave to skip their length check, while 0
// means the end is reached. A length of 0 or less also counts as unknown.
int kyFile::Remaining() {
  int length = Length();
  int pos = Tell();
  if (length <= 0 || pos < 0 || pos > length) {
    return -1;
  }
  return length - pos;
}

namespace {

// Reads into a local first, so the caller's value is assigned only after the byte count has proved
// right.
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

// A run of floats (vectors, matrices) read with one call.
int ReadFloats(kyFile* file, float* values, int count, const char* operation) {
  // The local array bounds count at 9, the size of a 3x3 matrix, which is the largest run read
  // here. A longer type needs a larger array in both ReadFloats and WriteFloats.
  int want = count * static_cast<int>(sizeof(float));
  float v[9];
  int result = file->Read(v, want);
  if (result != want) {
    kyLib::Error("%s: Read() on '%s' did not read sufficient data!", operation, file->GetName());
  }
  LittleRevBytes(v, 4, count);
  std::memcpy(values, v, want);
  return result;
}

// Stores the floats bit for bit in a single Write. The zeroing of tiny and non-finite values in
// WriteFloat does not apply to vectors and matrices.
int WriteFloats(kyFile* file, const float* values, int count) {
  float v[9];
  std::memcpy(v, values, count * sizeof(float));
  LittleRevBytes(v, 4, count);
  return file->Write(v, count * static_cast<int>(sizeof(float)));
}

}  // namespace

int kyFile::Printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int result = VPrintf(fmt, args);
  va_end(args);
  return result;
}

int kyFile::VPrintf(const char* fmt, va_list args) {
  char buffer[4096];
  // a text past 4094 characters is written cut at that length
  kyStr::FormatBoundedV(buffer, sizeof(buffer) - 1, fmt, args);
  // The terminator is not written, so the file holds only the text.
  return Write(buffer, static_cast<int>(std::strlen(buffer)));
}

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
  // Goes through a byte because a stored value such as 2 is not a valid bool in memory; every
  // nonzero byte reads as true.
  value = c != 0;
  return result;
}

// Reads a 32-bit length, then that many characters with no terminator, as WriteString lays them
// out. A negative length returns 0 and leaves the string as it was.
int kyFile::ReadString(kyStr& string) {
  int len;
  ReadInt(len);
  if (len < 0) {
    return 0;
  }
  // A stored length is not trusted: one that passes the bytes left is a short read before any
  // memory is taken for it.
  int left = Remaining();
  // When the file cannot tell what is left, this test is skipped and the comparison of result with
  // len below catches the short read.
  if (left >= 0 && len > left) {
    kyLib::Error("kyFile::ReadString: Read() on '%s' did not read sufficient data!", GetName());
  }
  // read straight into the string's own buffer
  if (string.Capacity() < len + 1) {
    string.Reallocate(len + 1, false);
  }
  int result = Read(string.Data(), len);
  // Terminated at what really arrived, before the error is raised, so even after a short read the
  // string holds proper text.
  string.Data()[result > 0 ? result : 0] = '\0';
  string.SetLengthFromText();
  if (result != len) {
    kyLib::Error("kyFile::ReadString: Read() on '%s' did not read sufficient data!", GetName());
  }
  return result;
}

int kyFile::ReadVec2(kyVec2& vec) { return ReadFloats(this, vec.ToFloatPtr(), 2, "kyFile::ReadVec2"); }
int kyFile::ReadVec3(kyVec3& vec) { return ReadFloats(this, vec.ToFloatPtr(), 3, "kyFile::ReadVec3"); }
int kyFile::ReadCQuat(kyCQuat& quat) { return ReadFloats(this, quat.ToFloatPtr(), 3, "kyFile::ReadCQuat"); }
int kyFile::ReadAngles(kyAngles& angles) { return ReadFloats(this, angles.ToFloatPtr(), 3, "kyFile::ReadAngles"); }
int kyFile::ReadVec4(kyVec4& vec) { return ReadFloats(this, vec.ToFloatPtr(), 4, "kyFile::ReadVec4"); }
int kyFile::ReadVec6(kyVec6& vec) { return ReadFloats(this, vec.ToFloatPtr(), 6, "kyFile::ReadVec6"); }
int kyFile::ReadMat3(kyMat3& mat) { return ReadFloats(this, mat.ToFloatPtr(), 9, "kyFile::ReadMat3"); }

int kyFile::Read1DFloatArray(float* array) { return Read1DFloatArray(array, -1); }

// A negative capacity means the size of the array is not known here, and the caller must make sure
// it has room. The result is the number of bytes of float data, without the four bytes of the
// count; a count of 0 or less returns 0 and stores nothing.
int kyFile::Read1DFloatArray(float* array, int capacity) {
  int count;
  ReadInt(count);
  if (count <= 0) {
    return 0;
  }
  // The stored count is not trusted: one that passes the bytes left is a short read, one that
  // passes the caller's array is refused, both before a single float is stored.
  int left = Remaining();
  // Divides the bytes left instead of multiplying the count, since a huge count times 4 would
  // overflow an int. With 10 bytes left, 2 floats pass and 3 are refused.
  if (left >= 0 && count > left / static_cast<int>(sizeof(float))) {
    kyLib::Error("kyFile::ReadFloat: Read() on '%s' did not read sufficient data!", GetName());
  }
  if (capacity >= 0 && count > capacity) {
    kyLib::Error("kyFile::Read1DFloatArray: '%s' stores %d floats for an array of %d", GetName(), count, capacity);
  }
  return ReadFloatArray(array, count);
}

int kyFile::ReadFloatArray(float* array, int count) {
  int result = 0;
  for (int i = 0; i < count; i++) {
    result += ReadFloat(array[i]);
  }
  return result;
}

int kyFile::WriteInt(int value) { return Write(&value, sizeof(value)); }
int kyFile::WriteUnsignedInt(unsigned int value) { return Write(&value, sizeof(value)); }
int kyFile::WriteShort(short value) { return Write(&value, sizeof(value)); }
int kyFile::WriteUnsignedShort(unsigned short value) { return Write(&value, sizeof(value)); }
int kyFile::WriteChar(char value) { return Write(&value, sizeof(value)); }
int kyFile::WriteUnsignedChar(unsigned char value) { return Write(&value, sizeof(value)); }

// Stores plain zero for infinities and NaN (exponent bits all set), for denormals (exponent 0 with
// a nonzero fraction) and for anything closer to zero than about 1.19e-07. So 1e-8 reads back as
// 0, and negative zero loses its sign.
int kyFile::WriteFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  uint32_t exponent = (bits >> 23) & 0xFF;
  if (exponent == 0xFF || (exponent == 0 && (bits & 0x7FFFFF) != 0) || (value > -1.1920929e-07f && value < 1.1920929e-07f)) {
    value = 0.0f;
  }
  return Write(&value, sizeof(value));
}

int kyFile::WriteDouble(double value) {
  double v = LittleDouble(value);
  return Write(&v, sizeof(v));
}

int kyFile::WriteBool(bool value) { return WriteUnsignedChar(value ? 1 : 0); }

// The text must not be null. The result counts the characters only: "abc" takes 7 bytes in the
// file and returns 3.
int kyFile::WriteString(const char* text) {
  int len = static_cast<int>(std::strlen(text));
  WriteInt(len);
  return Write(text, len);
}

int kyFile::WriteVec2(const kyVec2& vec) { return WriteFloats(this, vec.ToFloatPtr(), 2); }
int kyFile::WriteVec3(const kyVec3& vec) { return WriteFloats(this, vec.ToFloatPtr(), 3); }
int kyFile::WriteCQuat(const kyCQuat& quat) { return WriteFloats(this, quat.ToFloatPtr(), 3); }
int kyFile::WriteAngles(const kyAngles& angles) { return WriteFloats(this, angles.ToFloatPtr(), 3); }
int kyFile::WriteVec4(const kyVec4& vec) { return WriteFloats(this, vec.ToFloatPtr(), 4); }
int kyFile::WriteVec6(const kyVec6& vec) { return WriteFloats(this, vec.ToFloatPtr(), 6); }
int kyFile::WriteMat3(const kyMat3& mat) { return WriteFloats(this, mat.ToFloatPtr(), 9); }

int kyFile::Write1DFloatArray(int count, const float* array) {
  WriteInt(count);
  return WriteFloatArray(array, count);
}

// Goes value by value through WriteFloat, so its zeroing rule holds for arrays. The result is in
// bytes, not in floats.
int kyFile::WriteFloatArray(const float* array, int count) {
  int result = 0;
  for (int i = 0; i < count; i++) {
    result += WriteFloat(array[i]);
  }
  return result;
}

// The buffer must have room for FS_FLOAT_STRING_SIZE characters. Longer text is cut to leave space
// for the terminator, and the returned length is that of the cut text.
int FS_WriteFloatString(char* buffer, const char* fmt, va_list args) {
  const char* text = kyStr::WriteFloatStringV(fmt, args);
  int length = static_cast<int>(std::strlen(text));
  if (length > FS_FLOAT_STRING_SIZE - 1) {
    length = FS_FLOAT_STRING_SIZE - 1;
  }
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

int kyFile::WriteFloatString(const char* fmt, ...) {
  char buffer[FS_FLOAT_STRING_SIZE];
  va_list args;
  va_start(args, fmt);
  int length = FS_WriteFloatString(buffer, fmt, args);
  va_end(args);
  return Write(buffer, length);
}

// ---------------------------------------------------------------------------------------------

kyFile_Memory::kyFile_Memory() : kyFile_Memory("*unknown*") {}

// An empty file that grows on demand. Ownership of the buffer is read from two fields: allocated
// above 0 with maxSize 0 means the file allocated it and must free it.
kyFile_Memory::kyFile_Memory(const char* name_)
    : name(name_), mode(FS_WRITE), maxSize(0), fileSize(0), allocated(0), granularity(16384), filePtr(nullptr), curPtr(nullptr) {}

// Writes into the caller's buffer. The nonzero maxSize forbids growth and keeps the destructor
// from freeing it; fileSize starts at 0, so whatever the buffer holds does not count as content.
kyFile_Memory::kyFile_Memory(const char* name_, char* data, int length)
    : name(name_), mode(FS_WRITE), maxSize(length), fileSize(0), allocated(length), granularity(16384), filePtr(data), curPtr(data) {}

// Reads the caller's data in place, so it must outlive its use here. With allocated at 0 it is
// never freed, and FS_READ makes Write refuse it despite the cast.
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
  // A read past the end is cut to what is left and returns that count, 0 at the end; it is not an
  // error.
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
  // Kept as an offset because curPtr points into the old block, which is freed when the buffer
  // grows.
  int offset = static_cast<int>(curPtr - filePtr);
  // The extra byte is for the terminator, so a fixed buffer of 64 bytes takes at most 63 bytes of
  // content.
  int needed = len + offset - allocated + 1;
  if (needed > 0) {
    if (maxSize != 0) {
      kyLib::Error("kyFile_Memory::Write: exceeded maximum size %d", maxSize);
    }
    // Grows in whole steps of granularity. From an empty file, 100 bytes need 101 and allocate
    // 16384; 16383 bytes need 16384 and allocate 32768.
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
  // The size changes only when the cursor passes the old end, so overwriting in the middle after a
  // Seek keeps the tail.
  if (curPtr - filePtr > fileSize) {
    fileSize = static_cast<int>(curPtr - filePtr);
  }
  // Keeps the content usable as a C string. The terminator lies outside fileSize, and the next
  // write at the end replaces it.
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
      // From the end the offset counts backwards: with 100 bytes, an offset of 10 lands on 90.
      pos = fileSize - offset;
      break;
    default:
      kyLib::common->FatalError("kyFile_Memory::Seek: bad origin for %s\n", name.c_str());
      // FatalError is virtual, so its noreturn does not reach this caller.
      return -1;
  }
  // An out-of-range target returns -1 but still moves the cursor, to the start or the end.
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

// Switches the mode and keeps the buffer, so what was written can be read back through the same
// object.
void kyFile_Memory::MakeReadOnly() {
  mode = FS_READ;
  Rewind();
}

void kyFile_Memory::MakeWritable() {
  mode = FS_WRITE;
  Rewind();
}

// With freeMemory false the buffer and its limit stay for reuse and only the content is dropped.
// With true the file becomes an empty growing one, even if it started on a caller's fixed buffer.
void kyFile_Memory::Clear(bool freeMemory) {
  fileSize = 0;
  granularity = 16384;
  if (freeMemory) {
    // Only a buffer the file grew itself is released; caller memory stays the caller's.
    if (filePtr && allocated > 0 && maxSize == 0) {
      Mem_Free(filePtr);
    }
    // Reset only after the test above, which needs both old values to tell who owns the buffer.
    allocated = 0;
    maxSize = 0;
    filePtr = nullptr;
    curPtr = nullptr;
  } else {
    curPtr = filePtr;
  }
}

// Frees a buffer the file grew itself, then reads the caller's data in place. The data is not
// copied and must stay valid while the file uses it.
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
      // One empty fread is retried, once per call. Asking for 100 bytes with 60 left gets 60, then
      // two empty reads, and returns 60.
      if (!tried) {
        tried = true;
        continue;
      }
      break;
    }
    remaining -= static_cast<int>(read);
    buf += read;
  }
  if (kyLib::fileSystem) {
    // Counts the bytes delivered, not the bytes asked for.
    kyLib::fileSystem->AddToReadCount(len - remaining);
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
      // As in Read, a single empty write is forgiven; the second gives up with a message and
      // returns 0, so the result is either the full length or 0.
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
  // Hands the data to the system after each write instead of leaving it in the C library's buffer.
  if (handleSync) {
    std::fflush(o);
  }
  return len;
}

// Modification time in seconds, or 0 when no file is open or the system cannot report it.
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
  // Any origin other than the current position or the end counts as the start.
  int whence = origin == FS_SEEK_CUR ? SEEK_CUR : origin == FS_SEEK_END ? SEEK_END : SEEK_SET;
  return std::fseek(o, offset, whence) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------------

kyFile_BitMsg::kyFile_BitMsg(kyBitMsg& message) : name("*unknown*"), mode(FS_WRITE), msg(&message) {}

// The cast lets both constructors share one pointer, and FS_READ keeps Write away from a const
// message. The file holds only the pointer, so the message must outlive it.
kyFile_BitMsg::kyFile_BitMsg(const kyBitMsg& message)
    : name("*unknown*"), mode(FS_READ), msg(const_cast<kyBitMsg*>(&message)) {}

int kyFile_BitMsg::Read(void* buffer, int len) {
  if (!(mode & FS_READ)) {
    kyLib::common->FatalError("kyFile_BitMsg::Read: %s not opened in read mode", name.c_str());
    return 0;
  }
  return len > 0 ? msg->ReadData(buffer, len) : 0;
}

int kyFile_BitMsg::Write(const void* buffer, int len) {
  if (!(mode & FS_WRITE)) {
    kyLib::common->FatalError("kyFile_BitMsg::Write: %s not opened in write mode", name.c_str());
    return 0;
  }
  if (len > 0) {
    msg->WriteData(buffer, len);
  }
  return len;
}

int kyFile_BitMsg::Length() { return msg->GetSize(); }

int kyFile_BitMsg::Tell() { return msg->GetSize(); }

int kyFile_BitMsg::Seek(long, fsOrigin_t) { return -1; }

// Length and Tell both give the message size, so the base version could never see unread data.
// Asking the message itself lets the length checks in ReadString and Read1DFloatArray work.
int kyFile_BitMsg::Remaining() { return (mode & FS_READ) ? msg->GetRemainingData() : -1; }

// ---------------------------------------------------------------------------------------------

kyFile_Buffered::kyFile_Buffered(kyFile* wrapped, int size)
    : file(wrapped), bufferSize(size), available(0), bufferOffset(0), buffer(nullptr), readPtr(nullptr) {
  int length = wrapped->Length();
  // A file shorter than the buffer needs no more than its own length: 300 bytes with a size of
  // 4096 allocate 300. At least one byte is kept so that Refill can make progress.
  if (length < bufferSize) {
    bufferSize = length > 0 ? length : 1;
  }
  buffer = static_cast<char*>(Mem_Alloc(bufferSize));
  readPtr = buffer;
  // bufferOffset starts at 0, so the wrapped file has to stand at its start too.
  if (file->Tell() != 0) {
    file->Seek(0, FS_SEEK_SET);
  }
}

// Has no file yet: reads return 0 until SetFile supplies one.
kyFile_Buffered::kyFile_Buffered(int size)
    : file(nullptr), bufferSize(size > 0 ? size : 1), available(0), bufferOffset(0), buffer(nullptr), readPtr(nullptr) {
  buffer = static_cast<char*>(Mem_Alloc(bufferSize));
  readPtr = buffer;
}

// The wrapped file is owned and closed here. Call DetachFile first to keep it open.
kyFile_Buffered::~kyFile_Buffered() {
  if (file) {
    if (kyLib::fileSystem) {
      kyLib::fileSystem->CloseFile(file);
    } else {
      delete file;
    }
  }
  Mem_Free(buffer);
}

void kyFile_Buffered::SetFile(kyFile* wrapped) {
  file = wrapped;
  if (file && file->Tell() != 0) {
    file->Seek(0, FS_SEEK_SET);
  }
  // The buffered bytes came from the previous file, so they are dropped and the next Read refills.
  bufferOffset = 0;
  available = 0;
  readPtr = buffer;
}

void kyFile_Buffered::DetachFile() {
  file = nullptr;
  bufferOffset = 0;
  available = 0;
  readPtr = buffer;
}

const char* kyFile_Buffered::GetName() { return file ? file->GetName() : ""; }
const char* kyFile_Buffered::GetFullPath() { return file ? file->GetFullPath() : ""; }
int kyFile_Buffered::Length() { return file ? file->Length() : 0; }
unsigned int kyFile_Buffered::Timestamp() { return file ? file->Timestamp() : 0; }
// bufferOffset is the file position of the first buffered byte. With 4096 there and 10 bytes
// consumed, the position is 4106, whatever the wrapped file's own position is.
int kyFile_Buffered::Tell() { return bufferOffset + static_cast<int>(readPtr - buffer); }

bool kyFile_Buffered::Refill() {
  if (!file) {
    return false;
  }
  // Taken before the read, which moves the wrapped file past the block. Refill overwrites the
  // buffer, so Read calls it only when nothing is available.
  bufferOffset = file->Tell();
  available = file->Read(buffer, bufferSize);
  readPtr = buffer;
  if (available < 0) {
    available = 0;
  }
  return available > 0;
}

int kyFile_Buffered::Read(void* destination, int len) {
  if (len <= 0) {
    return 0;
  }
  char* dest = static_cast<char*>(destination);
  int copied = 0;
  while (copied < len) {
    if (available == 0 && !Refill()) {
      return copied;
    }
    // Copies the smaller of what is wanted and what is buffered. With 100 bytes buffered and a
    // 200-byte buffer, a read of 250 takes 100, refills, takes 150 and leaves 50. If a refill
    // brings nothing, the bytes copied so far are returned.
    int n = len - copied < available ? len - copied : available;
    std::memcpy(dest + copied, readPtr, n);
    readPtr += n;
    available -= n;
    copied += n;
  }
  return len;
}

int kyFile_Buffered::Seek(long offset, fsOrigin_t origin) {
  long target;
  switch (origin) {
    case FS_SEEK_CUR:
      target = Tell() + offset;
      break;
    case FS_SEEK_END:
      // Counts back from the end, as the memory file does.
      target = Length() - offset;
      break;
    case FS_SEEK_SET:
      target = offset;
      break;
    default:
      kyLib::common->FatalError("kyFile_Buffered::Seek: bad origin for %s\n", GetName());
      return -1;
  }
  // File position just past the buffered bytes. With bufferOffset 1000, 50 bytes consumed and 150
  // available it is 1200, and a seek to 1020 only moves readPtr to 20 and sets available to 180.
  long validEnd = bufferOffset + (readPtr - buffer) + available;
  if (target >= bufferOffset && target <= validEnd) {
    readPtr = buffer + (target - bufferOffset);
    available = static_cast<int>(validEnd - target);
    return 0;
  }
  // Outside the block the wrapped file is moved and the buffer marked empty, so the next Read
  // refills from there.
  if (file) {
    file->Seek(target, FS_SEEK_SET);
  }
  bufferOffset = static_cast<int>(target);
  available = 0;
  readPtr = buffer;
  return 0;
}
