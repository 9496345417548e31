// The stream layer under the zip reader: every handle on a pack reads the one descriptor the pack
// keeps open, with a position and a small read-ahead of its own, so opening an entry costs no
// system open and handles never disturb each other. Private to the pack and in-pack file code.
#pragma once

#include <minizip/unzip.h>

#include <cstdint>
#include <memory>
#include <vector>

// The zip end records lie within the last 64 KiB of a pack (the most a zip comment can push
// them back), and the zip reader searches all of it for them every time a handle opens.
constexpr uint64_t PACK_END_SEARCH = 0xffff;

struct packSource_t {
  int fd = -1;
  uint64_t size = 0;
  // The last PACK_END_SEARCH bytes of the pack (all of a smaller one), read once.
  uint64_t tailStart = 0;
  std::vector<unsigned char> tail;

  ~packSource_t();
  // The bytes at an offset, from the tail when they lie in it; false when the pack does not hold
  // them all or they cannot be read.
  bool Read(uint64_t at, uint64_t length, unsigned char* dest) const;
  // Null when the file cannot be opened or is not a regular file.
  static std::shared_ptr<packSource_t> Open(const char* osPath);
};

// A zip handle over the source (unzOpen2_64 through the source's stream functions); null when the
// zip reader does not accept it.
unzFile OpenPackHandle(const std::shared_ptr<packSource_t>& source, const char* osPath);
