// The on-disk, bit-message and buffered files the file system hands out.
#pragma once

#include <cstdio>

#include "corelib/host/File.h"
#include "corelib/text/Str.h"

class kyBitMsg;

// A file on disk over a buffered stream, which it owns.
class kyFile_Permanent : public kyFile {
  friend class kyFileSystemLocal;

public:
  kyFile_Permanent();
  ~kyFile_Permanent() override;

  const char* GetName() override { return name.c_str(); }
  const char* GetFullPath() override { return fullPath.c_str(); }
  int Read(void* buffer, int len) override;
  int Write(const void* buffer, int len) override;
  int Length() override { return fileSize; }
  unsigned int Timestamp() override;
  int Tell() override;
  void ForceFlush() override;
  void Flush() override;
  int Seek(long offset, fsOrigin_t origin) override;

private:
  kyStr name;
  kyStr fullPath;
  int mode;
  int fileSize;
  FILE* o;
  bool handleSync;
};

// A file over a network bit message, which stays the caller's: written through a writable
// message, read from a read-only one.
class kyFile_BitMsg : public kyFile {
public:
  explicit kyFile_BitMsg(kyBitMsg& msg);
  explicit kyFile_BitMsg(const kyBitMsg& msg);

  const char* GetName() override { return name.c_str(); }
  const char* GetFullPath() override { return name.c_str(); }
  int Read(void* buffer, int len) override;
  int Write(const void* buffer, int len) override;
  // Both the message's current size.
  int Length() override;
  unsigned int Timestamp() override { return 0; }
  int Tell() override;
  void ForceFlush() override {}
  void Flush() override {}
  int Seek(long offset, fsOrigin_t origin) override;

protected:
  // Length and position are both the message's size: the unread bytes come from the message.
  int Remaining() override;

private:
  kyStr name;
  int mode;
  kyBitMsg* msg;
};

// A read-ahead wrapper that reads another file in large blocks and serves seeks inside the
// buffered window. It owns the wrapped file and closes it through the file system.
class kyFile_Buffered : public kyFile {
public:
  // The buffer is the smaller of size and the file's length.
  kyFile_Buffered(kyFile* file, int size);
  explicit kyFile_Buffered(int size);
  ~kyFile_Buffered() override;

  // Takes a new wrapped file (rewound), keeping the buffer size.
  void SetFile(kyFile* file);
  // Forgets the wrapped file without closing it.
  void DetachFile();

  const char* GetName() override;
  const char* GetFullPath() override;
  int Read(void* buffer, int len) override;
  int Length() override;
  unsigned int Timestamp() override;
  int Tell() override;
  void ForceFlush() override {}
  void Flush() override {}
  int Seek(long offset, fsOrigin_t origin) override;

private:
  bool Refill();

  kyFile* file;
  int bufferSize;
  int available;
  int bufferOffset;
  char* buffer;
  char* readPtr;
};
