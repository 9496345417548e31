// The on-disk file the file system hands out.
#pragma once

#include <cstdio>

#include "corelib/host/File.h"
#include "corelib/text/Str.h"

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
