// kyBitMsgDelta: every typed value against the same value in a base message, one bit when unchanged.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/BitMsg.h"

namespace {

// Puts a one-bit flag before each value, data block or string that has a base to compare with: 0
// means take the base's content, 1 means the new content follows. Without a base no flag is sent
// and the content always follows, so writer and reader must agree on whether there is one. Each
// call with a base also reads from it and so moves its read position, which is why both sides must
// make matching calls in the same order. When newBase is set, it receives the resolved content in
// full and can serve as the next base.
void CopyBounded(char* dest, const char* src, int destSize) {
  if (destSize < 1) {
    return;
  }
  // strncpy adds no terminator when the text fills its count, so the last byte is set by hand:
  // destSize 4 turns "hello" into "hel".
  std::strncpy(dest, src, static_cast<size_t>(destSize - 1));
  dest[destSize - 1] = 0;
}

}  // namespace

void kyBitMsgDelta::WriteBits(int value, int numBits) { WriteTypedDelta(DELTA_NONE, 0, value, numBits); }

int kyBitMsgDelta::ReadBits(int numBits) const { return ReadTypedDelta(DELTA_NONE, 0, numBits); }

void kyBitMsgDelta::WriteTypedDelta(counterKind_t kind, int oldValue, int newValue, int numBits) {
  auto writePart = [&]() {
    switch (kind) {
      case DELTA_BYTE: writeDelta->WriteDeltaByteCounter(oldValue, newValue); break;
      case DELTA_SHORT: writeDelta->WriteDeltaShortCounter(oldValue, newValue); break;
      case DELTA_LONG: writeDelta->WriteDeltaLongCounter(oldValue, newValue); break;
      case DELTA_PLAIN: writeDelta->WriteDelta(oldValue, newValue, numBits); break;
      default: writeDelta->WriteBits(newValue, numBits); break;
    }
  };
  if (newBase) {
    newBase->WriteBits(newValue, numBits);
  }
  if (!base) {
    writePart();
    changed = true;
    return;
  }
  // Read in both outcomes, so base stays in step with the fields. The flag is decided against the
  // base message, but the part after it is coded against oldValue: with base 9, oldValue 10 and
  // newValue 11, a byte counter sends flag 1, the count 1 in 3 bits and one low bit, 5 bits in
  // all.
  int baseValue = base->ReadBits(numBits);
  if (baseValue == newValue) {
    writeDelta->WriteBits(0, 1);
  } else {
    writeDelta->WriteBits(1, 1);
    writePart();
    changed = true;
  }
}

int kyBitMsgDelta::ReadTypedDelta(counterKind_t kind, int oldValue, int numBits) const {
  auto readPart = [&]() {
    switch (kind) {
      case DELTA_BYTE: return readDelta->ReadDeltaByteCounter(oldValue);
      case DELTA_SHORT: return readDelta->ReadDeltaShortCounter(oldValue);
      case DELTA_LONG: return readDelta->ReadDeltaLongCounter(oldValue);
      case DELTA_PLAIN: return readDelta->ReadDelta(oldValue, numBits);
      default: return readDelta->ReadBits(numBits);
    }
  };
  int value;
  if (!base) {
    value = readPart();
    changed = true;
  } else {
    int baseValue = base->ReadBits(numBits);
    // With a base but no delta message, the field simply takes the base's value and no flag is
    // looked for.
    if (!readDelta || readDelta->ReadBits(1) == 0) {
      value = baseValue;
    } else {
      value = readPart();
      changed = true;
    }
  }
  if (newBase) {
    // The resolved value goes in, never the delta, so newBase can be read without oldValue.
    newBase->WriteBits(value, numBits);
  }
  return value;
}

void kyBitMsgDelta::WriteDelta(int oldValue, int newValue, int numBits) {
  WriteTypedDelta(DELTA_PLAIN, oldValue, newValue, numBits);
}
void kyBitMsgDelta::WriteDeltaByteCounter(int oldValue, int newValue) {
  WriteTypedDelta(DELTA_BYTE, oldValue, newValue, 8);
}
void kyBitMsgDelta::WriteDeltaShortCounter(int oldValue, int newValue) {
  WriteTypedDelta(DELTA_SHORT, oldValue, newValue, 16);
}
void kyBitMsgDelta::WriteDeltaLongCounter(int oldValue, int newValue) {
  WriteTypedDelta(DELTA_LONG, oldValue, newValue, 32);
}
int kyBitMsgDelta::ReadDelta(int oldValue, int numBits) const { return ReadTypedDelta(DELTA_PLAIN, oldValue, numBits); }
int kyBitMsgDelta::ReadDeltaByteCounter(int oldValue) const { return ReadTypedDelta(DELTA_BYTE, oldValue, 8); }
int kyBitMsgDelta::ReadDeltaShortCounter(int oldValue) const { return ReadTypedDelta(DELTA_SHORT, oldValue, 16); }
int kyBitMsgDelta::ReadDeltaLongCounter(int oldValue) const { return ReadTypedDelta(DELTA_LONG, oldValue, 32); }

void kyBitMsgDelta::WriteData(const void* data, int length) {
  if (length < 0 || length > MAX_DATA_BUFFER) {
    kyLib::Error("kyBitMsgDelta::WriteData: length %d is not within 0 to %d", length, MAX_DATA_BUFFER);
  }
  if (newBase) {
    newBase->WriteData(data, length);
  }
  if (!base) {
    writeDelta->WriteData(data, length);
    changed = true;
    return;
  }
  // Zeroed so that bytes the base runs short of compare as 0 here and are filled in as 0 by
  // ReadData.
  uint8_t baseData[MAX_DATA_BUFFER] = {};
  base->ReadData(baseData, length);
  if (std::memcmp(data, baseData, length) == 0) {
    writeDelta->WriteBits(0, 1);
  } else {
    writeDelta->WriteBits(1, 1);
    writeDelta->WriteData(data, length);
    changed = true;
  }
}

void kyBitMsgDelta::ReadData(void* data, int length) const {
  if (length < 0 || length > MAX_DATA_BUFFER) {
    kyLib::Error("kyBitMsgDelta::ReadData: length %d is not within 0 to %d", length, MAX_DATA_BUFFER);
  }
  if (!base) {
    readDelta->ReadData(data, length);
    changed = true;
  } else {
    uint8_t baseData[MAX_DATA_BUFFER] = {};
    base->ReadData(baseData, length);
    if (!readDelta || readDelta->ReadBits(1) == 0) {
      std::memcpy(data, baseData, length);
    } else {
      readDelta->ReadData(data, length);
      changed = true;
    }
  }
  if (newBase) {
    newBase->WriteData(data, length);
  }
}

void kyBitMsgDelta::WriteString(const char* s, int maxLength) {
  if (newBase) {
    newBase->WriteString(s, maxLength, true);
  }
  if (!base) {
    writeDelta->WriteString(s, maxLength, true);
    changed = true;
    return;
  }
  char baseString[MAX_DATA_BUFFER];
  base->ReadString(baseString, sizeof(baseString));
  // A null s counts as empty text: against an empty base string it costs one bit.
  if (std::strcmp(s ? s : "", baseString) == 0) {
    writeDelta->WriteBits(0, 1);
  } else {
    writeDelta->WriteBits(1, 1);
    writeDelta->WriteString(s, maxLength, true);
    changed = true;
  }
}

void kyBitMsgDelta::ReadString(char* buffer, int bufferSize) const {
  if (!base) {
    readDelta->ReadString(buffer, bufferSize);
    changed = true;
  } else {
    char baseString[MAX_DATA_BUFFER];
    base->ReadString(baseString, sizeof(baseString));
    if (!readDelta || readDelta->ReadBits(1) == 0) {
      CopyBounded(buffer, baseString, bufferSize);
    } else {
      readDelta->ReadString(buffer, bufferSize);
      changed = true;
    }
  }
  if (newBase) {
    // Written from buffer, so newBase holds the text as the caller got it, including any cut to
    // bufferSize.
    newBase->WriteString(buffer, -1, true);
  }
}
