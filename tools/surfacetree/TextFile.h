// The surface tree's own text files (stamp files, documents) are read whole through the file system.
#pragma once

#include "corelib/Lib.h"
#include "corelib/containers/List.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"

namespace zuSurfaceTree {

// The whole file of the search paths in text, ended by a zero byte, and its length; false when it
// cannot be opened.
inline bool ReadTextFile(const char* path, kyList<char>& text, int& length) {
  kyFile* file = kyLib::fileSystem ? kyLib::fileSystem->OpenFileReadDefault(path, true) : nullptr;
  if (!file) {
    return false;
  }
  const int size = file->Length() > 0 ? file->Length() : 0;
  text.SetNum(size + 1);
  const int got = size > 0 ? file->Read(text.Ptr(), size) : 0;
  length = got > 0 ? got : 0;
  text[length] = '\0';
  kyLib::fileSystem->CloseFile(file);
  return true;
}

}  // namespace zuSurfaceTree
