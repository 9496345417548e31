// A read-only file inside a pack, inflated as it is read. Each one has a zip handle and stream
// position of its own, so several entries of one pack can be read at once.
#pragma once

#include "corelib/text/Str.h"
#include "framework/filesystem/File.h"

struct pakFile_t;
struct pakFileEntry_t;

class kyFile_InZip : public kyFile {
public:
  kyFile_InZip();
  ~kyFile_InZip() override;

  // Opens the entry of the pack under the name the caller asked for. A pack file that cannot be
  // opened again is a fatal error; an entry the zip reader refuses gives null with a warning.
  static kyFile_InZip* Open(pakFile_t* pack, const pakFileEntry_t* entry, const char* relativePath);

  const char* GetName() override { return name.c_str(); }
  const char* GetFullPath() override { return fullPath.c_str(); }
  // Bytes inflated; a damaged entry reads short (with one warning).
  int Read(void* buffer, int len) override;
  int Write(const void* buffer, int len) override;
  int Length() override { return fileSize; }
  unsigned int Timestamp() override { return 0; }
  int Tell() override;
  void ForceFlush() override;
  void Flush() override;
  // Forward seeks read and discard; backward ones start the entry again.
  int Seek(long offset, fsOrigin_t origin) override;
  // True when the entry is stored without compression, so reads need no inflate state.
  bool IsStored() const { return stored; }

private:
  int Skip(long count);
  bool Reopen();

  kyStr name;
  kyStr fullPath;
  unsigned long zipFilePos;
  int fileSize;
  void* z;
  bool warned;
  bool stored = false;
};
