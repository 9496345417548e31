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
  }
  // A read-only buffer: writes are errors.
  void InitRead(const uint8_t* data, int length) {
    writeData = nullptr;
    readData = data;
    maxSize = length;
  }
  uint8_t* GetData() { return writeData; }
  const uint8_t* GetReadData() const { return readData; }
  int GetMaxSize() const { return maxSize; }
  void SetAllowOverflow(bool set) { allowOverflow = set; }
  bool IsOverflowed() const { return overflowed; }
  // Set once a read asked for more than the message held; cleared by BeginReading.
  bool IsReadOverflowed() const { return readOverflowed; }

  int GetSize() const { return curSize; }
  // The length of a received message, before reading it.
  void SetSize(int size) { curSize = size < 0 ? 0 : (size > maxSize ? maxSize : size); }
  int GetWriteBit() const { return writeBit; }
  void SetWriteBit(int bit) { writeBit = bit & 7; }
  int GetNumBitsWritten() const { return ((curSize << 3) - ((8 - writeBit) & 7)); }
  int GetRemainingSpace() const { return maxSize - curSize; }
  int GetRemainingWriteBits() const { return (maxSize << 3) - GetNumBitsWritten(); }
  // The overflow mark stays: once set, no operation of the message clears it.
  void BeginWriting() {
    curSize = 0;
    writeBit = 0;
  }

  int GetReadCount() const { return readCount; }
  void SetReadCount(int bytes) { readCount = bytes; }
  int GetReadBit() const { return readBit; }
  void SetReadBit(int bit) { readBit = bit & 7; }
  int GetNumBitsRead() const { return ((readCount << 3) - ((8 - readBit) & 7)); }
  int GetRemainingReadBits() const { return (curSize << 3) - GetNumBitsRead(); }
  int GetRemainingData() const { return curSize - readCount; }
  void BeginReading() {
    readCount = 0;
    readBit = 0;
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

  uint8_t* writeData = nullptr;
  const uint8_t* readData = nullptr;
  int32_t maxSize = 0;
  int32_t curSize = 0;
  int32_t writeBit = 0;
  mutable int32_t readCount = 0;
  mutable int32_t readBit = 0;
  bool allowOverflow = false;
  bool overflowed = false;
  mutable bool readOverflowed = false;
};

// A field of fewer than 33 bits, joined with the bits already in its first byte, spans at most five
// bytes. Away from the buffer's end the common case is inline: the state is copied to locals (the
// byte stores could alias the members, which would force reloads) and written back once, and exactly
// the field's bytes are stored. Reading back only the first byte, which the previous field's store
// holds whole, lets the processor forward it; a wider read overlapping that store partly could not.
inline void kyBitMsg::WriteBits(int value, int numBits) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint8_t* const out = writeData;
  const int32_t size = curSize;
  const uint32_t bits = numBits < 0 ? 0u - static_cast<uint32_t>(numBits) : static_cast<uint32_t>(numBits);
  // The value's range as one compare: a signed field is biased to start at zero, an unsigned one is
  // taken as its 32 bits, and either fits when nothing is left above the field's width.
  const uint64_t biased = numBits > 0 ? static_cast<uint64_t>(static_cast<uint32_t>(value))
                                      : static_cast<uint64_t>(static_cast<int64_t>(value)) +
                                            (uint64_t(1) << ((bits - 1) & 63));
  if (out != nullptr && numBits != 0 && static_cast<uint32_t>(numBits) + 31u < 64u && (biased >> bits) == 0 &&
      size <= maxSize - 8) {
    const int bit = size ? writeBit : 0;
    const int start = bit ? size - 1 : size;
    const int total = bit + static_cast<int>(bits);
    const int n = (total + 7) >> 3;
    uint64_t acc = (static_cast<uint64_t>(static_cast<uint32_t>(value)) & ((uint64_t(1) << bits) - 1)) << bit;
    uint8_t* const p = out + start;
    if (bit) {
      acc |= *p;  // the first byte's earlier bits stay
    }
    // n is 1 to 5: two stores that may overlap cover exactly n bytes.
    if (n >= 4) {
      const uint32_t lo = static_cast<uint32_t>(acc);
      const uint32_t hi = static_cast<uint32_t>(acc >> ((n - 4) << 3));
      std::memcpy(p, &lo, 4);
      std::memcpy(p + n - 4, &hi, 4);
    } else if (n >= 2) {
      const uint16_t lo = static_cast<uint16_t>(acc);
      const uint16_t hi = static_cast<uint16_t>(acc >> ((n - 2) << 3));
      std::memcpy(p, &lo, 2);
      std::memcpy(p + n - 2, &hi, 2);
    } else {
      *p = static_cast<uint8_t>(acc);
    }
    curSize = start + n;
    writeBit = total & 7;
    return;
  }
#endif
  WriteBitsGeneral(value, numBits);
}

inline int kyBitMsg::ReadBits(int numBits) const {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Negated unsigned so that no count, however wild, overflows before the range check.
  const uint32_t bits = numBits < 0 ? 0u - static_cast<uint32_t>(numBits) : static_cast<uint32_t>(numBits);
  // The state in locals, stored back once; the checks are on the field's first byte and its end.
  const int bit = readBit;
  const int start = bit ? readCount - 1 : readCount;
  const int total = bit + static_cast<int>(bits & 63);
  if (readData != nullptr && numBits != 0 && static_cast<uint32_t>(numBits) + 31u < 64u && start >= 0 &&
      start <= maxSize - 8 && (start << 3) + total <= (curSize << 3)) {
    uint64_t word;
    std::memcpy(&word, readData + start, 8);
    uint32_t value = static_cast<uint32_t>((word >> bit) & ((uint64_t(1) << bits) - 1));
    readCount = start + ((total + 7) >> 3);
    readBit = total & 7;
    if (numBits < 0 && (value & (1u << (bits - 1)))) {
      value |= ~((1u << bits) - 1);
    }
    return static_cast<int>(value);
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
