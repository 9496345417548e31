// The stream layer under the zip reader: every handle on a pack reads the one descriptor the pack
// keeps open, with a position and a small read-ahead of its own, so opening an entry costs no
// system open and handles never disturb each other. Private to the pack and in-pack file code.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <memory>
#include <vector>

struct packSource_t {
  int fd = -1;
  uint64_t size = 0;
  // The last bytes of the pack, where the zip reader looks for the end of the directory every
  // time a handle opens.
  uint64_t tailStart = 0;
  std::vector<unsigned char> tail;

  ~packSource_t();
  // Null when the file cannot be opened or is not a regular file.
  static std::shared_ptr<packSource_t> Open(const char* osPath);
};

// A zip handle over the source (unzOpen2_64 through the source's stream functions); null when the
// zip reader does not accept it.
unzFile OpenPackHandle(const std::shared_ptr<packSource_t>& source, const char* osPath);
