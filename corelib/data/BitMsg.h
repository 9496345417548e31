// kyBitMsg packs values of 1 to 32 bits into a caller's byte buffer and unpacks them; kyBitMsgDelta
// writes a message as a delta against a base message. Neither owns a buffer or allocates.
#pragma once

#include <cstdint>
#include <cstring>

#include "corelib/host/NetAdr.h"
#include "corelib/math/Vector.h"

class kyDict;

class kyBitMsg {
public:
  kyBitMsg() = default;

  // ---- buffer and positions
  // A writable buffer that is read back from as well.
  void Init(uint8_t* data, int length) {
    writeData = data;
    readData = data;
    maxSize = length;
    writeFastEnd = readFastEnd = FastEndOf(data, length);
  }
  // A read-only buffer: writes are errors.
  void InitRead(const uint8_t* data, int length) {
    writeData = nullptr;
    readData = data;
    maxSize = length;
    writeFastEnd = 0;
    readFastEnd = FastEndOf(data, length);
  }
  uint8_t* GetData() { return writeData; }
  const uint8_t* GetReadData() const { return readData; }
  int GetMaxSize() const { return maxSize; }
  void SetAllowOverflow(bool set) { allowOverflow = set; }
  bool IsOverflowed() const { return overflowed; }
  // Set once a read asked for more than the message held; cleared by BeginReading.
  bool IsReadOverflowed() const { return readOverflowed; }

  int GetSize() const { return static_cast<int>(BytesOf(writePos)); }
  // The length of a received message, before reading it.
  void SetSize(int size) {
    writePos = PositionOf(size < 0 ? 0 : (size > maxSize ? maxSize : size), static_cast<int>(writePos & 7));
  }
  int GetWriteBit() const { return static_cast<int>(writePos & 7); }
  void SetWriteBit(int bit) { writePos = PositionOf(BytesOf(writePos), bit & 7); }
  int GetNumBitsWritten() const { return static_cast<int>(writePos); }
  int GetRemainingSpace() const { return maxSize - GetSize(); }
  int GetRemainingWriteBits() const { return (maxSize << 3) - GetNumBitsWritten(); }
  // The overflow mark stays: once set, no operation of the message clears it.
  void BeginWriting() { writePos = 0; }

  int GetReadCount() const { return static_cast<int>(BytesOf(readPos)); }
  void SetReadCount(int bytes) { readPos = PositionOf(bytes, static_cast<int>(readPos & 7)); }
  int GetReadBit() const { return static_cast<int>(readPos & 7); }
  void SetReadBit(int bit) { readPos = PositionOf(BytesOf(readPos), bit & 7); }
  int GetNumBitsRead() const { return static_cast<int>(readPos); }
  int GetRemainingReadBits() const { return (GetSize() << 3) - GetNumBitsRead(); }
  int GetRemainingData() const { return GetSize() - GetReadCount(); }
  void BeginReading() {
    readPos = 0;
    readOverflowed = false;
  }

  // ---- writing
  inline void WriteBits(int value, int numBits);
  void WriteByteAlign();
  // Aligns, reserves length bytes at the end of the message and returns them for the caller to fill.
  uint8_t* GetByteSpace(int length);
  void WriteData(const void* data, int length);
  // maxLength < 0 means no limit; otherwise at most maxLength - 1 characters are sent. With make7Bit
  // every byte from 128 to 255 goes out as '.'.
  void WriteString(const char* s, int maxLength = -1, bool make7Bit = true);
  // Each character as its low 16 bits, then a 16-bit 0.
  void WriteWideString(const wchar_t* s, int maxLength = -1);
  void WriteNetadr(const netadr_t& adr);

  void WriteChar(int c) { WriteBits(c, -8); }
  void WriteByte(int c) { WriteBits(c, 8); }
  void WriteShort(int c) { WriteBits(c, -16); }
  void WriteUShort(int c) { WriteBits(c, 16); }
  void WriteLong(int c) { WriteBits(c, 32); }
  void WriteFloat(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, 4);
    WriteBits(bits, 32);
  }
  void WriteBool(bool b) { WriteBits(b ? 1 : 0, 1); }
  void WriteDir(const kyVec3& dir, int numBits) { WriteBits(PackDirection(dir, numBits), numBits); }

  void WriteDelta(int oldValue, int newValue, int numBits);
  // Counters send only their changed low bits: a 3-, 4- or 5-bit count n, then the low n bits of the
  // new value. A change the count field cannot carry (the top bit of the value) is an error.
  void WriteDeltaByteCounter(int oldValue, int newValue);
  void WriteDeltaShortCounter(int oldValue, int newValue);
  void WriteDeltaLongCounter(int oldValue, int newValue);
  void WriteDeltaData(const void* base, const void* data, int length);
  // True when anything besides the two end markers was written.
  bool WriteDeltaDict(const kyDict& dict, const kyDict* base);

  // ---- reading
  // -1 when fewer bits remain than asked for (also a valid 32-bit or signed value: see IsReadOverflowed).
  inline int ReadBits(int numBits) const;
  // Aligns; copies what is left up to length bytes (none when data is null) and returns that count.
  int ReadData(void* data, int length) const;
  // Returns the number of characters kept; the buffer is always terminated.
  int ReadString(char* buffer, int bufferSize) const;
  int ReadWideString(wchar_t* buffer, int bufferSize) const;
  // Past the end each byte reads 255 and the port 65535.
  void ReadNetadr(netadr_t* adr) const;

  int ReadChar() const { return ReadBits(-8); }
  int ReadByte() const { return ReadBits(8); }
  int ReadShort() const { return ReadBits(-16); }
  int ReadUShort() const { return ReadBits(16); }
  int ReadLong() const { return ReadBits(32); }
  float ReadFloat() const {
    int32_t bits = ReadBits(32);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  bool ReadBool() const { return ReadBits(1) == 1; }
  kyVec3 ReadDir(int numBits) const { return UnpackDirection(ReadBits(numBits), numBits); }

  int ReadDelta(int oldValue, int numBits) const;
  int ReadDeltaByteCounter(int oldValue) const;
  int ReadDeltaShortCounter(int oldValue) const;
  int ReadDeltaLongCounter(int oldValue) const;
  void ReadDeltaData(const void* base, void* data, int length) const;
  // True when the delta held any pair or removal.
  bool ReadDeltaDict(kyDict& dict, const kyDict* base) const;

  // ---- directions
  static int PackDirection(const kyVec3& dir, int numBits);
  static kyVec3 UnpackDirection(int bits, int numBits);

private:
  // Every case of WriteBits and ReadBits: errors, warnings, overflow and the last bytes of the buffer.
  void WriteBitsGeneral(int value, int numBits);
  int ReadBitsGeneral(int numBits) const;
  bool CheckOverflow(int numBits);
  void WriteDeltaCounter(int oldValue, int newValue, int countBits, const char* who);
  int ReadDeltaCounter(int oldValue, int countBits) const;

  // A position is one bit counter: the byte count it stands for counts a partly filled last byte,
  // and its low three bits are the bit offset in that byte (0: the next field starts a new byte).
  // Every (byte count, bit offset) pair, a bit offset on an empty message included, has its own
  // position, so the accessors above keep the two figures' separate setters.
  static int64_t BytesOf(int64_t pos) { return (pos + 7) >> 3; }
  static int64_t PositionOf(int64_t bytes, int bit) { return bytes * 8 - ((8 - bit) & 7); }
  // The inline paths take a field whose position is below this: its first byte lies at least eight
  // bytes before the buffer's end. 0 without a buffer, so one unsigned compare also rejects a null
  // buffer and a negative position.
  static uint64_t FastEndOf(const uint8_t* data, int length) {
    return data != nullptr && length > 7 ? (static_cast<uint64_t>(length) - 7) * 8 : 0;
  }

  uint8_t* writeData = nullptr;
  const uint8_t* readData = nullptr;
  int32_t maxSize = 0;
  int64_t writePos = 0;
  mutable int64_t readPos = 0;
  uint64_t writeFastEnd = 0;
  uint64_t readFastEnd = 0;
  bool allowOverflow = false;
  bool overflowed = false;
  mutable bool readOverflowed = false;
};

// A field of fewer than 33 bits, joined with the bits already in its first byte, spans at most five
// bytes. Away from the buffer's end the common case is inline and its only state is the one bit
// position, so consecutive fields chain through a single load, add and store. Exactly the field's
// bytes are stored, and of the buffer only the first byte is read back: each of its bytes lies
// whole within one earlier store, so the processor can forward it.
inline void kyBitMsg::WriteBits(int value, int numBits) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const int64_t pos = writePos;
  const uint32_t bits = numBits < 0 ? 0u - static_cast<uint32_t>(numBits) : static_cast<uint32_t>(numBits);
  // The value's range as one compare: a signed field is biased by half its range to start at zero, an
  // unsigned one is taken as its 32 bits, and either fits when nothing is left above the field's
  // width. A count of 0 is biased by 2^63 and so never fits. Removing the bias again flips the top
  // bit of the biased field, which leaves exactly the value's low bits.
  const uint64_t half = numBits > 0 ? 0 : uint64_t(1) << ((bits - 1) & 63);
  const uint64_t biased = (numBits > 0 ? static_cast<uint64_t>(static_cast<uint32_t>(value))
                                       : static_cast<uint64_t>(static_cast<int64_t>(value))) +
                          half;
  if (static_cast<uint32_t>(numBits) + 31u < 64u && (biased >> bits) == 0 &&
      static_cast<uint64_t>(pos) < writeFastEnd) {
    const int bit = static_cast<int>(pos & 7);
    const int n = (bit + static_cast<int>(bits) + 7) >> 3;
    const uint64_t acc = (biased ^ half) << bit;
    uint8_t* const p = writeData + (pos >> 3);
    // The first byte keeps its earlier bits and is stored on its own; the rest is stored after it
    // from the field alone. The next field reads the last byte back: it then forwards from a store
    // that did not wait for this field's read of the first byte, unless the field ends in that byte.
    uint8_t first = static_cast<uint8_t>(acc);
    if (bit) {
      first |= *p;
    }
    *p = first;
    // The bytes after the first: m is 0 to 4, and two two-byte stores that may overlap cover 2 to 4.
    const int m = n - 1;
    const uint64_t rest = acc >> 8;
    if (m >= 2) {
      const uint16_t lo = static_cast<uint16_t>(rest);
      const uint16_t hi = static_cast<uint16_t>(rest >> ((m - 2) << 3));
      std::memcpy(p + 1, &lo, 2);
      std::memcpy(p + m - 1, &hi, 2);
    } else if (m == 1) {
      p[1] = static_cast<uint8_t>(rest);
    }
    writePos = pos + bits;
    return;
  }
#endif
  WriteBitsGeneral(value, numBits);
}

inline int kyBitMsg::ReadBits(int numBits) const {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Negated unsigned so that no count, however wild, overflows before the range check.
  const uint32_t bits = numBits < 0 ? 0u - static_cast<uint32_t>(numBits) : static_cast<uint32_t>(numBits);
  // The position in a local, stored back once; the checks are on the field's first byte and on its
  // end (within the message's bits).
  const int64_t pos = readPos;
  const int64_t end = pos + (bits & 63);
  if (static_cast<uint32_t>(numBits) + 31u < 64u && numBits != 0 && static_cast<uint64_t>(pos) < readFastEnd &&
      end <= BytesOf(writePos) * 8) {
    uint64_t word;
    std::memcpy(&word, readData + (pos >> 3), 8);
    readPos = end;
    // The field moved to the word's top and back: a signed field's top bit spreads on the way down.
    const uint64_t top = (word >> (pos & 7)) << (64 - bits);
    return numBits < 0 ? static_cast<int>(static_cast<int64_t>(top) >> (64 - bits))
                       : static_cast<int>(static_cast<uint32_t>(top >> (64 - bits)));
  }
#endif
  return ReadBitsGeneral(numBits);
}

// Every value costs one bit when it equals the base's; newBase, when set, receives every value in full
// so it becomes the next base. Any pointer may be null where an operation does not need it.
class kyBitMsgDelta {
public:
  static constexpr int MAX_DATA_BUFFER = 1024;

  kyBitMsgDelta() = default;

  void Init(const kyBitMsg* base, kyBitMsg* newBase, kyBitMsg* delta) {
    this->base = base;
    this->newBase = newBase;
    writeDelta = delta;
    readDelta = delta;
    changed = false;
  }
  void InitReading(const kyBitMsg* base, kyBitMsg* newBase, const kyBitMsg* delta) {
    this->base = base;
    this->newBase = newBase;
    writeDelta = nullptr;
    readDelta = delta;
    changed = false;
  }
  bool HasChanged() const { return changed; }

  void WriteBits(int value, int numBits);
  void WriteDelta(int oldValue, int newValue, int numBits);
  void WriteDeltaByteCounter(int oldValue, int newValue);
  void WriteDeltaShortCounter(int oldValue, int newValue);
  void WriteDeltaLongCounter(int oldValue, int newValue);
  // length must not exceed MAX_DATA_BUFFER (an error otherwise).
  void WriteData(const void* data, int length);
  void WriteString(const char* s, int maxLength = -1);
  void WriteDict(const kyDict& dict);

  int ReadBits(int numBits) const;
  int ReadDelta(int oldValue, int numBits) const;
  int ReadDeltaByteCounter(int oldValue) const;
  int ReadDeltaShortCounter(int oldValue) const;
  int ReadDeltaLongCounter(int oldValue) const;
  void ReadData(void* data, int length) const;
  void ReadString(char* buffer, int bufferSize) const;
  void ReadDict(kyDict& dict);

private:
  // DELTA_NONE: the value itself follows a changed bit; the others: its delta against oldValue.
  enum counterKind_t { DELTA_NONE, DELTA_PLAIN, DELTA_BYTE, DELTA_SHORT, DELTA_LONG };
  void WriteTypedDelta(counterKind_t kind, int oldValue, int newValue, int numBits);
  int ReadTypedDelta(counterKind_t kind, int oldValue, int numBits) const;

  const kyBitMsg* base = nullptr;
  kyBitMsg* newBase = nullptr;
  kyBitMsg* writeDelta = nullptr;
  const kyBitMsg* readDelta = nullptr;
  mutable bool changed = false;
};
