// Test packs written with minizip's zip writer into scratch folders, and whole-file reads.
#pragma once

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "tests/support/ScratchDir.h"

struct kyTestPackEntry {
  std::string name;  // a name ending in "/" is a folder entry
  std::string data;
  bool deflate = true;
};

// False when the zip writer refuses anything.
inline bool WriteTestPack(const std::string& path, const std::vector<kyTestPackEntry>& entries) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    return false;
  }
  bool ok = true;
  for (const kyTestPackEntry& e : entries) {
    zip_fileinfo info = {};
    int method = e.deflate && !e.data.empty() ? Z_DEFLATED : 0;
    ok = ok && zipOpenNewFileInZip(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && (e.data.empty() || zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
  }
  return zipClose(zf, nullptr) == ZIP_OK && ok;
}

// Bytes that differ from entry to entry and compress a little, like real data.
inline std::string TestPackData(size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>("abcdefgh \n{}0123"[(x >> 16) & 15] ^ ((x >> 28) & 1));
  }
  return s;
}

// Everything a file reads from its position on.
inline std::string ReadToEnd(kyFile* f) {
  std::string out;
  char buf[1000];
  int n;
  while ((n = f->Read(buf, sizeof(buf))) > 0) {
    out.append(buf, n);
  }
  return out;
}
