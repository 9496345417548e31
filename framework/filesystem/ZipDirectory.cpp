// Reading a pack's zip directory in one pass; see ZipDirectory.h.
#include "framework/filesystem/ZipDirectory.h"

#include <algorithm>
#include <cstring>

#include "framework/filesystem/PackSource.h"

namespace {

constexpr uint32_t END_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr uint32_t RECORD_SIGNATURE = 0x02014b50;
constexpr uint64_t RECORD_SIZE = 46;
constexpr uint64_t END_SIZE = 22;
constexpr uint64_t ZIP64_LOCATOR_SIZE = 20;
constexpr uint64_t ZIP64_END_SIZE = 56;
constexpr uint16_t ZIP64_EXTRA = 0x0001;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return static_cast<uint32_t>(U16(p)) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return static_cast<uint64_t>(U32(p)) | static_cast<uint64_t>(U32(p + 4)) << 32; }

}  // namespace

// The last position of the signature in the pack's tail, -1 when there is none. A signature at
// the very start of the file counts as none, as it does for the zip reader.
int64_t kyZipDirectory::FindLast(uint32_t signature) const {
  const packSource_t& src = *source;
  if (src.size < 4) {
    return -1;
  }
  const unsigned char sig[4] = {static_cast<unsigned char>(signature), static_cast<unsigned char>(signature >> 8),
                                static_cast<unsigned char>(signature >> 16), static_cast<unsigned char>(signature >> 24)};
  const unsigned char* data = src.tail.data();
  size_t left = src.tail.size() - 3;  // the positions where four bytes fit
  while (const void* hit = memrchr(data, sig[0], left)) {
    size_t at = static_cast<size_t>(static_cast<const unsigned char*>(hit) - data);
    if (std::memcmp(data + at, sig, 4) == 0) {
      uint64_t position = src.tailStart + at;
      return position == 0 ? -1 : static_cast<int64_t>(position);
    }
    left = at;
  }
  return -1;
}

bool kyZipDirectory::Read(const packSource_t& src) {
  source = &src;
  uint64_t central = 0;
  uint64_t size = 0;
  unsigned char end[ZIP64_END_SIZE];
  // A zip64 locator that leads to a zip64 end record decides; any other one is passed over.
  int64_t locator = FindLast(ZIP64_LOCATOR_SIGNATURE);
  uint64_t zip64End = 0;
  unsigned char loc[ZIP64_LOCATOR_SIZE];
  if (locator > 0 && source->Read(static_cast<uint64_t>(locator), sizeof(loc), loc) && U32(loc + 4) == 0 &&
      U32(loc + 16) == 1) {
    unsigned char sig[4];
    uint64_t at = U64(loc + 8);
    if (at != 0 && source->Read(at, 4, sig) && U32(sig) == ZIP64_END_SIGNATURE) {
      zip64End = at;
    }
  }
  if (zip64End) {
    if (!source->Read(zip64End, ZIP64_END_SIZE, end)) {
      return false;
    }
    count = U64(end + 24);
    if (U64(end + 32) != count || U32(end + 16) != 0 || U32(end + 20) != 0) {
      return false;
    }
    size = U64(end + 40);
    offset = U64(end + 48);
    central = zip64End;
  } else {
    int64_t at = FindLast(END_SIGNATURE);
    if (at < 0 || !source->Read(static_cast<uint64_t>(at), END_SIZE, end)) {
      return false;
    }
    count = U16(end + 8);
    if (U16(end + 10) != count || U16(end + 4) != 0 || U16(end + 6) != 0) {
      return false;
    }
    size = U32(end + 12);
    offset = U32(end + 16);
    central = static_cast<uint64_t>(at);
  }
  if (central < offset + size || size > central) {
    return false;
  }
  byteBefore = central - (offset + size);
  bytesStart = central - size;
  bytesLength = src.size - bytesStart;
  bytes.reset(new unsigned char[bytesLength]);  // every byte is read over at once
  if (!source->Read(bytesStart, bytesLength, bytes.get())) {
    return false;
  }
  next = offset;
  ended = false;
  return true;
}

const unsigned char* kyZipDirectory::At(uint64_t at, uint64_t length) const {
  if (at < bytesStart || at - bytesStart > bytesLength || length > bytesLength - (at - bytesStart)) {
    return nullptr;
  }
  return bytes.get() + (at - bytesStart);
}

bool kyZipDirectory::Next(zipRecord_t& record, uint32_t nameLimit) {
  if (ended) {
    return false;
  }
  ended = true;  // until this record reads whole
  uint64_t at = next + byteBefore;
  const unsigned char* h = At(at, RECORD_SIZE);
  if (!h || U32(h) != RECORD_SIGNATURE) {
    return false;
  }
  record.method = U16(h + 10);
  record.crc = U32(h + 16);
  record.compressedSize = U32(h + 20);
  record.uncompressedSize = U32(h + 24);
  record.nameLength = U16(h + 28);
  uint16_t extraLength = U16(h + 30);
  uint16_t commentLength = U16(h + 32);
  uint32_t nameRead = std::min(record.nameLength, nameLimit);
  record.name = reinterpret_cast<const char*>(At(at + RECORD_SIZE, nameRead));
  if (!record.name) {
    return false;
  }
  if (extraLength) {
    // The extra blocks are stepped over as the zip reader steps over them, which fails past the
    // end of the pack. The reader in use takes no sizes from a zip64 block (its test for a deferred
    // size never matches a 32-bit field on this platform) and reads the next block header straight
    // after that block's header, so neither does this walk: an entry with deferred sizes keeps
    // 0xFFFFFFFF and is refused as too large.
    uint64_t p = at + RECORD_SIZE + record.nameLength;
    if (!At(p, 0)) {
      return false;
    }
    for (uint32_t done = 0; done < extraLength;) {
      const unsigned char* block = At(p, 4);
      if (!block) {
        return false;
      }
      uint16_t dataSize = U16(block + 2);
      p += 4;
      if (U16(block) != ZIP64_EXTRA) {
        if (!At(p + dataSize, 0)) {
          return false;
        }
        p += dataSize;
      }
      done += 4u + dataSize;
    }
  }
  record.position = next;
  next += RECORD_SIZE + record.nameLength + extraLength + commentLength;
  ended = false;
  return true;
}
