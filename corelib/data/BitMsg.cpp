// Bit-level packing and unpacking of messages, delta counters, strings and directions.
#include "corelib/data/BitMsg.h"

#include <cmath>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

bool ValidBitCount(int numBits) { return (numBits >= 1 && numBits <= 32) || (numBits >= -31 && numBits <= -1); }

}  // namespace

bool kyBitMsg::CheckOverflow(int numBits) {
  if (numBits <= static_cast<int64_t>(maxSize) * 8 - writePos) {
    return false;
  }
  if (!allowOverflow) {
    kyLib::Error("kyBitMsg: overflow without allowOverflow set");
  }
  if (numBits > (maxSize << 3)) {
    kyLib::Error("kyBitMsg: %i is > full message size", numBits);
  }
  kyLib::Printf("kyBitMsg: overflow\n");
  writePos = 0;
  overflowed = true;
  return true;
}

void kyBitMsg::WriteBitsGeneral(int value, int numBits) {
  if (!writeData) {
    kyLib::Error("kyBitMsg::WriteBits: cannot write to message");
  }
  if (!ValidBitCount(numBits)) {
    kyLib::Error("kyBitMsg::WriteBits: bad numBits %i", numBits);
  }
  int bits = numBits < 0 ? -numBits : numBits;
  if (writePos < 0) {
    writePos = 0;  // no byte to join: a bit offset set on an empty message would point before the buffer
  }
  if (bits > static_cast<int64_t>(maxSize) * 8 - writePos && CheckOverflow(bits)) {
    return;
  }
  if (numBits != 32) {
    if (numBits > 0) {
      if (value < 0 || static_cast<int64_t>(value) > (int64_t(1) << numBits) - 1) {
        kyLib::Warning("kyBitMsg::WriteBits: value overflow %d %d", value, numBits);
      }
    } else {
      int64_t r = int64_t(1) << (bits - 1);
      if (value < -r || value > r - 1) {
        kyLib::Warning("kyBitMsg::WriteBits: value overflow %d %d", value, numBits);
      }
    }
  }
  // The field and the bits already in its first byte are joined in one 64-bit word (at most 7 + 32
  // bits), then spilled as whole bytes: the same bytes the format's bit-by-bit definition gives.
  uint8_t* out = writeData;
  int64_t pos = writePos;
  int bit = static_cast<int>(pos & 7);
  int64_t start = pos >> 3;
  int total = bit + bits;
  int n = (total + 7) >> 3;
  uint64_t acc = (static_cast<uint64_t>(static_cast<uint32_t>(value)) & ((uint64_t(1) << bits) - 1)) << bit;
  if (bit) {
    acc |= out[start];
  }
  if (kLittleEndian && start + 8 <= maxSize) {
    // Bytes past the field keep whatever the buffer held.
    uint64_t word;
    std::memcpy(&word, out + start, 8);
    uint64_t keep = ~uint64_t(0) << (n << 3);
    word = (word & keep) | acc;
    std::memcpy(out + start, &word, 8);
  } else {
    for (int i = 0; i < n; i++) {
      out[start + i] = static_cast<uint8_t>(acc >> (i << 3));
    }
  }
  writePos = pos + bits;
}

void kyBitMsg::WriteByteAlign() { writePos = BytesOf(writePos) * 8; }

uint8_t* kyBitMsg::GetByteSpace(int length) {
  if (!writeData) {
    kyLib::common->FatalError("kyBitMsg::GetByteSpace: cannot write to message");
  }
  if (length <= 0) {
    kyLib::common->FatalError("kyBitMsg::GetByteSpace: length must be greater than zero ( was %d )", length);
  }
  WriteByteAlign();
  // Counted in 64 bits: a huge length must not wrap into a small bit count.
  int64_t bits = int64_t(length) * 8;
  if (bits > static_cast<int64_t>(maxSize) * 8 - writePos) {
    if (bits > int64_t(maxSize) * 8) {
      if (!allowOverflow) {
        kyLib::Error("kyBitMsg: overflow without allowOverflow set");
      }
      kyLib::Error("kyBitMsg: %i is > full message size", bits > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bits));
    }
    CheckOverflow(static_cast<int>(bits));
  }
  uint8_t* ptr = writeData + (writePos >> 3);
  writePos += bits;
  return ptr;
}

void kyBitMsg::WriteData(const void* data, int length) { std::memcpy(GetByteSpace(length), data, length); }

void kyBitMsg::WriteString(const char* s, int maxLength, bool make7Bit) {
  if (!s) {
    *GetByteSpace(1) = 0;
    return;
  }
  int len = static_cast<int>(std::strlen(s));
  if (maxLength >= 0 && len >= maxLength) {
    len = maxLength - 1;
  }
  uint8_t* dst = GetByteSpace(len + 1);
  for (int i = 0; i < len; i++) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    dst[i] = (make7Bit && c > 127) ? '.' : c;
  }
  dst[len] = 0;
}

void kyBitMsg::WriteWideString(const wchar_t* s, int maxLength) {
  int len = 0;
  if (s) {
    while (s[len]) {
      len++;
    }
    if (maxLength >= 0 && len >= maxLength) {
      len = maxLength - 1;
    }
  }
  for (int i = 0; i < len; i++) {
    uint32_t c = static_cast<uint32_t>(s[i]);
    uint8_t* dst = GetByteSpace(2);
    dst[0] = static_cast<uint8_t>(c);
    dst[1] = static_cast<uint8_t>(c >> 8);
  }
  uint8_t* end = GetByteSpace(2);
  end[0] = end[1] = 0;
}

void kyBitMsg::WriteNetadr(const netadr_t& adr) {
  uint8_t* dst = GetByteSpace(4);
  std::memcpy(dst, adr.ip, 4);
  WriteBits(adr.port, 16);
}

void kyBitMsg::WriteDelta(int oldValue, int newValue, int numBits) {
  if (oldValue == newValue) {
    WriteBits(0, 1);
    return;
  }
  WriteBits(1, 1);
  WriteBits(newValue, numBits);
}

void kyBitMsg::WriteDeltaCounter(int oldValue, int newValue, int countBits, const char* who) {
  uint32_t x = static_cast<uint32_t>(oldValue ^ newValue);
  int n = 0;
  while (x) {
    n++;
    x >>= 1;
  }
  if (n > (1 << countBits) - 1) {
    // The count field cannot say this; writing 0 would silently claim "unchanged".
    kyLib::Error("kyBitMsg::%s: change from %d to %d does not fit the counter", who, oldValue, newValue);
  }
  WriteBits(n, countBits);
  if (n) {
    WriteBits(static_cast<int>(static_cast<uint32_t>(newValue) & ((1u << n) - 1)), n);
  }
}

void kyBitMsg::WriteDeltaByteCounter(int oldValue, int newValue) {
  WriteDeltaCounter(oldValue, newValue, 3, "WriteDeltaByteCounter");
}

void kyBitMsg::WriteDeltaShortCounter(int oldValue, int newValue) {
  WriteDeltaCounter(oldValue, newValue, 4, "WriteDeltaShortCounter");
}

void kyBitMsg::WriteDeltaLongCounter(int oldValue, int newValue) {
  WriteDeltaCounter(oldValue, newValue, 5, "WriteDeltaLongCounter");
}

void kyBitMsg::WriteDeltaData(const void* base, const void* data, int length) {
  if (base && std::memcmp(base, data, length) == 0) {
    WriteBits(0, 1);
    return;
  }
  WriteBits(1, 1);
  WriteData(data, length);
}

int kyBitMsg::ReadBitsGeneral(int numBits) const {
  if (!readData) {
    kyLib::common->FatalError("kyBitMsg::ReadBits: cannot read from message");
  }
  if (!ValidBitCount(numBits)) {
    kyLib::common->FatalError("kyBitMsg::ReadBits: bad numBits %i", numBits);
  }
  int bits = numBits < 0 ? -numBits : numBits;
  if (readPos < 0 && readPos >= -7) {
    readPos = 0;  // no byte to continue: a bit offset at the start would point before the buffer
  }
  // A read count set below zero reads nothing.
  int64_t unread = readPos < 0 ? -1 : BytesOf(writePos) * 8 - readPos;
  if (bits > unread) {
    readOverflowed = true;
    return -1;
  }
  // One 64-bit load covers the field and the bits before it in its first byte.
  const uint8_t* in = readData;
  int64_t pos = readPos;
  int bit = static_cast<int>(pos & 7);
  int64_t start = pos >> 3;
  int total = bit + bits;
  int n = (total + 7) >> 3;
  uint64_t word = 0;
  if (kLittleEndian && start + 8 <= maxSize) {
    std::memcpy(&word, in + start, 8);
  } else {
    for (int i = 0; i < n; i++) {
      word |= static_cast<uint64_t>(in[start + i]) << (i << 3);
    }
  }
  uint32_t value = static_cast<uint32_t>((word >> bit) & ((uint64_t(1) << bits) - 1));
  readPos = pos + bits;
  if (numBits < 0 && bits < 32 && (value & (1u << (bits - 1)))) {
    value |= ~((1u << bits) - 1);
  }
  return static_cast<int>(value);
}

int kyBitMsg::ReadData(void* data, int length) const {
  readPos = BytesOf(readPos) * 8;
  // A read count set below zero reads nothing, as ReadBits does: it must not copy from before the buffer.
  int left = readPos < 0 ? 0 : GetSize() - GetReadCount();
  if (left < 0) {
    left = 0;
  }
  int n = length < 0 ? 0 : length;
  if (n > left) {
    n = left;
    readOverflowed = true;
  }
  if (data && n > 0) {
    std::memcpy(data, readData + GetReadCount(), n);
  }
  readPos += int64_t(n) * 8;
  return n;
}

int kyBitMsg::ReadString(char* buffer, int bufferSize) const {
  readPos = BytesOf(readPos) * 8;
  int l = 0;
  for (;;) {
    if (GetRemainingReadBits() < 8) {
      readOverflowed = true;
      break;
    }
    int c = ReadBits(8);
    if (c == 0 || c == 255) {
      break;
    }
    if (l < bufferSize - 1) {
      buffer[l++] = static_cast<char>(c);
    }
  }
  if (bufferSize > 0) {
    buffer[l] = 0;
  }
  return l;
}

int kyBitMsg::ReadWideString(wchar_t* buffer, int bufferSize) const {
  readPos = BytesOf(readPos) * 8;
  int l = 0;
  for (;;) {
    if (GetRemainingReadBits() < 16) {
      readOverflowed = true;
      break;
    }
    int c = ReadBits(16);
    if (c == 0) {
      break;
    }
    if (l < bufferSize - 1) {
      buffer[l++] = static_cast<wchar_t>(c);
    }
  }
  if (bufferSize > 0) {
    buffer[l] = 0;
  }
  return l;
}

void kyBitMsg::ReadNetadr(netadr_t* adr) const {
  readPos = BytesOf(readPos) * 8;
  adr->type = NA_IP;
  for (int i = 0; i < 4; i++) {
    adr->ip[i] = static_cast<uint8_t>(ReadBits(8));
  }
  adr->port = static_cast<uint16_t>(ReadBits(16));
}

int kyBitMsg::ReadDelta(int oldValue, int numBits) const {
  if (ReadBits(1)) {
    return ReadBits(numBits);
  }
  return oldValue;
}

int kyBitMsg::ReadDeltaCounter(int oldValue, int countBits) const {
  int n = ReadBits(countBits);
  if (n < 0) {
    return -1;
  }
  if (n == 0) {
    return oldValue;
  }
  int low = ReadBits(n);
  if (low == -1 && readOverflowed) {
    return -1;
  }
  uint32_t mask = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1);
  return static_cast<int>((static_cast<uint32_t>(oldValue) & ~mask) | (static_cast<uint32_t>(low) & mask));
}

int kyBitMsg::ReadDeltaByteCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 3); }

int kyBitMsg::ReadDeltaShortCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 4); }

int kyBitMsg::ReadDeltaLongCounter(int oldValue) const { return ReadDeltaCounter(oldValue, 5); }

void kyBitMsg::ReadDeltaData(const void* base, void* data, int length) const {
  if (ReadBits(1) == 0) {
    if (base && length > 0) {
      std::memcpy(data, base, length);
    }
    return;
  }
  ReadData(data, length);
}

int kyBitMsg::PackDirection(const kyVec3& dir, int numBits) {
  int b = numBits / 3;
  if (b < 2) {
    return 0;
  }
  int max = (1 << (b - 1)) - 1;
  float bias = 0.5f / static_cast<float>(max);
  uint32_t result = 0;
  for (int i = 0; i < 3; i++) {
    float c = dir[i];
    uint32_t sign = std::signbit(c) ? 1u : 0u;
    float scaled = (std::fabs(c) + bias) * static_cast<float>(max);
    uint32_t m = static_cast<uint32_t>(scaled);
    if (m > static_cast<uint32_t>(max)) {
      m = static_cast<uint32_t>(max);  // a vector longer than one must not spill into the sign bit
    }
    int shift = (2 - i) * b;
    result |= ((sign << (b - 1)) | m) << shift;
  }
  return static_cast<int>(result);
}

kyVec3 kyBitMsg::UnpackDirection(int bits, int numBits) {
  int b = numBits / 3;
  if (b < 2) {
    return kyVec3(0.0f, 0.0f, 0.0f);
  }
  uint32_t max = (1u << (b - 1)) - 1;
  uint32_t u = static_cast<uint32_t>(bits);
  kyVec3 v;
  for (int i = 0; i < 3; i++) {
    uint32_t field = u >> ((2 - i) * b);
    float c = static_cast<float>(field & max) / static_cast<float>(max);
    v[i] = (field & (1u << (b - 1))) ? -c : c;
  }
  float l = v.x * v.x + v.y * v.y + v.z * v.z;
  int32_t li;
  std::memcpy(&li, &l, 4);
  int32_t ri = 1597463007 - (li >> 1);
  float r;
  std::memcpy(&r, &ri, 4);
  r = r * (1.5f - 0.5f * l * r * r);
  v.x *= r;
  v.y *= r;
  v.z *= r;
  return v;
}
