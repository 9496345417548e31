// A pack's zip directory in one read: the end records are found by the same rules the zip reader
// applies when it opens the pack, the central directory is read with one system read and its
// records are walked in place, so loading a pack of many thousand entries costs no stream call
// per entry. Private to the pack code.
#pragma once

#include <cstdint>
#include <memory>

struct packSource_t;

// One central-directory record, with the values the zip reader would report for it.
struct zipRecord_t {
  const char* name = nullptr;  // the name's stored bytes, not terminated; see kyZipDirectory::Next
  uint32_t nameLength = 0;     // as stated, which may be more than was read
  uint64_t position = 0;       // the record's offset in the directory, as the reader's get-offset reports it
  uint32_t crc = 0;
  uint16_t method = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
};

class kyZipDirectory {
public:
  // Finds the end records and reads the directory; false when the pack has none that the zip
  // reader would accept.
  bool Read(const packSource_t& source);
  // The entry count the end record states (never trusted for an allocation).
  uint64_t StatedCount() const { return count; }
  // Bytes from the directory's start to the end of the pack: more than all names read take.
  uint64_t Length() const { return bytesLength; }
  // The first record's offset, as the reader's get-offset reports it.
  uint64_t FirstPosition() const { return offset; }
  // The next record, with at most nameLimit bytes of its name read; false from the first record
  // the zip reader would refuse (a bad signature, or fields past the end of the pack).
  bool Next(zipRecord_t& record, uint32_t nameLimit);

private:
  int64_t FindLast(uint32_t signature) const;
  const unsigned char* At(uint64_t at, uint64_t length) const;

  const packSource_t* source = nullptr;
  std::unique_ptr<unsigned char[]> bytes;  // the pack from the directory's start to its end
  uint64_t bytesLength = 0;
  uint64_t bytesStart = 0;
  uint64_t count = 0;
  uint64_t offset = 0;
  uint64_t byteBefore = 0;  // bytes ahead of the zip data, as in a self-extracting file
  uint64_t next = 0;
  bool ended = false;
};
