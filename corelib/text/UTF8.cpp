// The UTF-8 codec of player-visible text: one to three bytes a character, nothing beyond U+FFFF.
#include "corelib/text/UTF8.h"

#include <cstring>


namespace {
// True for a byte of the form 10xxxxxx, the form every byte after a lead byte must have.
inline bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }
}  // namespace

int UTF8_DecodeChar(const uint8_t* bytes, int remaining, kyWChar& out) {
  if (remaining <= 0) {
    return -1;
  }
  uint8_t c = bytes[0];
  if (c < 0x80) {
    out = c;
    return 1;
  }
  // The top bits of the lead byte give the sequence length. remaining is tested before any further
  // byte is read, so a cut-off sequence is never read past its end.
  if ((c & 0xE0) == 0xC0) {
    if (remaining < 2) {
      return -1;
    }
    if (!IsContinuation(bytes[1])) {
      return -2;
    }
    // For C3 A9 this is (3 << 6) | 0x29, U+00E9.
    out = static_cast<kyWChar>(((c & 0x1F) << 6) | (bytes[1] & 0x3F));
    return 2;
  }
  if ((c & 0xF0) == 0xE0) {
    if (remaining < 3) {
      return -1;
    }
    if (!IsContinuation(bytes[1]) || !IsContinuation(bytes[2])) {
      return -2;
    }
    out = static_cast<kyWChar>(((c & 0x0F) << 12) | ((bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3F));
    return 3;
  }
  return -2;
}

kyUTF8Buffer::kyUTF8Buffer(const uint8_t* bytes, int size) : data(nullptr), length(0), allocated(0) {
  if (size < 0) {
    size = 0;
  }
  // The spare byte is allocated but not set, and length leaves it out, so readers must go by
  // length and not look for a terminator.
  data = new uint8_t[static_cast<size_t>(size) + 1];
  allocated = size + 1;
  if (size > 0) {
    std::memcpy(data, bytes, static_cast<size_t>(size));
  }
  length = size;
}

bool kyUTF8Buffer::HasByteOrderMark() const {
  return length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
}

// Must accept the same sequences as UTF8_DecodeChar, since output buffers are sized by this count.
// A byte that fails the tests is counted alone.
int kyUTF8Buffer::DecodedLength() const {
  int count = 0;
  for (int i = 0; i < length;) {
    uint8_t c = data[i];
    int step = 1;
    if ((c & 0xE0) == 0xC0 && i + 1 < length && IsContinuation(data[i + 1])) {
      step = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < length && IsContinuation(data[i + 1]) && IsContinuation(data[i + 2])) {
      step = 3;
    }
    i += step;
    count++;
  }
  return count;
}

int kyUTF8Buffer::DecodeToWide(kyWChar* out) const {
  int n = 0;
  for (int i = 0; i < length;) {
    kyWChar c;
    int used = UTF8_DecodeChar(data + i, length - i, c);
    if (used < 0) {
      break;
    }
    out[n++] = c;
    i += used;
  }
  out[n] = 0;
  return n;
}

int kyUTF8Buffer::DecodeToWideReplacing(kyWChar* out, int start, int& firstBadOffset) const {
  firstBadOffset = -1;
  int n = 0;
  // A negative start is taken as 0; one at or past length yields just the terminator.
  for (int i = start < 0 ? 0 : start; i < length;) {
    kyWChar c;
    int used = UTF8_DecodeChar(data + i, length - i, c);
    if (used < 0) {
      if (firstBadOffset < 0) {
        firstBadOffset = i;
      }
      out[n++] = static_cast<kyWChar>(0xFFFD);
      if (used == -1) {
        break;  // cut off by the end: counted once by DecodedLength
      }
      // Moving on by one byte lets a valid character right after the bad byte still be decoded.
      i++;
      continue;
    }
    out[n++] = c;
    i += used;
  }
  out[n] = 0;
  return n;
}
