// Reading a pack's zip directory in one pass; see ZipDirectory.h.
#include "framework/filesystem/ZipDirectory.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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
// The end records lie within the last 64 KiB, the most a zip comment can push them back.
constexpr uint64_t END_SEARCH = 0xffff;
constexpr uint16_t ZIP64_EXTRA = 0x0001;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return static_cast<uint32_t>(U16(p)) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return static_cast<uint64_t>(U32(p)) | static_cast<uint64_t>(U32(p + 4)) << 32; }

bool PRead(int fd, uint64_t at, uint64_t length, unsigned char* dest) {
  uint64_t done = 0;
  while (done < length) {
    ssize_t n = pread(fd, dest + done, length - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool kyZipDirectory::ReadAt(uint64_t at, uint64_t length, unsigned char* dest) const {
  const packSource_t& src = *source;
  if (at > src.size || length > src.size - at) {
    return false;
  }
  if (at >= src.tailStart) {
    std::memcpy(dest, src.tail.data() + (at - src.tailStart), length);
    return true;
  }
  return PRead(src.fd, at, length, dest);
}

// The last position of the signature in the pack's last 64 KiB, -1 when there is none. A
// signature at the very start of the file counts as none, as it does for the zip reader.
int64_t kyZipDirectory::FindLast(uint32_t signature) const {
  const packSource_t& src = *source;
  if (src.size < 4) {
    return -1;
  }
  uint64_t low = src.size > END_SEARCH ? src.size - END_SEARCH : 0;
  const unsigned char sig[4] = {static_cast<unsigned char>(signature), static_cast<unsigned char>(signature >> 8),
                                static_cast<unsigned char>(signature >> 16), static_cast<unsigned char>(signature >> 24)};
  auto scan = [&](const unsigned char* data, uint64_t start, uint64_t end) -> int64_t {
    // positions start..end-4 of bytes that begin at file offset start, from the last down
    for (uint64_t p = end - 4 + 1; p-- > start;) {
      if (std::memcmp(data + (p - start), sig, 4) == 0) {
        return static_cast<int64_t>(p);
      }
    }
    return -1;
  };
  // the tail the source keeps answers nearly every pack
  uint64_t tailLow = std::max(low, src.tailStart);
  int64_t found = scan(src.tail.data() + (tailLow - src.tailStart), tailLow, src.size);
  if (found < 0 && low < tailLow) {
    uint64_t end = std::min(src.size, tailLow + 3);
    std::vector<unsigned char> earlier(end - low);
    if (!PRead(src.fd, low, earlier.size(), earlier.data())) {
      return -1;
    }
    found = scan(earlier.data(), low, end);
  }
  return found == 0 ? -1 : found;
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
  if (locator > 0 && ReadAt(static_cast<uint64_t>(locator), sizeof(loc), loc) && U32(loc + 4) == 0 &&
      U32(loc + 16) == 1) {
    unsigned char sig[4];
    uint64_t at = U64(loc + 8);
    if (at != 0 && ReadAt(at, 4, sig) && U32(sig) == ZIP64_END_SIGNATURE) {
      zip64End = at;
    }
  }
  if (zip64End) {
    if (!ReadAt(zip64End, ZIP64_END_SIZE, end)) {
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
    if (at < 0 || !ReadAt(static_cast<uint64_t>(at), END_SIZE, end)) {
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
  if (!ReadAt(bytesStart, bytesLength, bytes.get())) {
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
