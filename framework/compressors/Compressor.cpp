// The compressor factories, the pass-through kind and the bit stream with its bit reader and writer.
#include "framework/compressors/Compressor.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "framework/compressors/Compressor_Arithmetic.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "framework/compressors/Compressor_Huffman.h"
#include "framework/compressors/Compressor_LZSS.h"
#include "framework/compressors/Compressor_LZW.h"
#include "framework/compressors/Compressor_RunLength.h"

// Creates the compressors and moves bits between plain data and the wrapped file. In the bit
// stream, Write takes the caller's data as input and the buffer as output, and Read does the
// reverse, so an object has to keep to the direction given to Init. ReadBits and WriteBits refill
// or flush the buffer when they reach its end. Positions on the buffer's side survive from call to
// call, while those on the caller's side restart. After the last Write, FinishCompress must run,
// or what is still buffered never reaches the file.
kyCompressor* kyCompressor::AllocNone() { return new kyCompressor_None(); }
kyCompressor* kyCompressor::AllocBitStream() { return new kyCompressor_BitStream(); }
kyCompressor* kyCompressor::AllocRunLength() { return new kyCompressor_RunLength(); }
kyCompressor* kyCompressor::AllocRunLength_ZeroBased() { return new kyCompressor_RunLength_ZeroBased(); }
kyCompressor* kyCompressor::AllocHuffman() { return new kyCompressor_Huffman(); }
kyCompressor* kyCompressor::AllocArithmetic() { return new kyCompressor_Arithmetic(); }
kyCompressor* kyCompressor::AllocLZSS() { return new kyCompressor_LZSS(); }
kyCompressor* kyCompressor::AllocLZSS_WordAligned() { return new kyCompressor_LZSS_WordAligned(); }
kyCompressor* kyCompressor::AllocLZW() { return new kyCompressor_LZW(); }
kyCompressor* kyCompressor::AllocFixedHuffman(int* frequencies) { return new kyCompressor_FixedHuffman(frequencies); }

// ---- pass-through ----

const char* kyCompressor_None::GetName() { return file ? file->GetName() : ""; }
const char* kyCompressor_None::GetFullPath() { return file ? file->GetFullPath() : ""; }
unsigned int kyCompressor_None::Timestamp() { return file ? file->Timestamp() : 0; }
int kyCompressor_None::Tell() { return file ? file->Tell() : 0; }

void kyCompressor_None::ForceFlush() {
  if (file) {
    file->ForceFlush();
  }
}

// Reaches just the wrapped file; the bit stream inherits this, and bytes in its own buffer stay
// there until it fills up or FinishCompress runs.
void kyCompressor_None::Flush() {
  if (file) {
    file->ForceFlush();
  }
}

int kyCompressor_None::Seek(long offset, fsOrigin_t origin) {
  (void)offset, (void)origin;
  kyLib::common->Error("cannot seek on kyCompressor");
  return -1;
}

void kyCompressor_None::Init(kyFile* f, bool compress_, int wordLength_) {
  (void)wordLength_;
  file = f;
  compress = compress_;
}

int kyCompressor_None::GetWrappedLength() { return file ? file->Length() : 0; }

int kyCompressor_None::Write(const void* inData, int inLength) {
  if (!compress || inLength <= 0 || !file) {
    return 0;
  }
  return file->Write(inData, inLength);
}

int kyCompressor_None::Read(void* outData, int outLength) {
  if (compress || outLength <= 0 || !file) {
    return 0;
  }
  return file->Read(outData, outLength);
}

// ---- bit stream ----

void kyCompressor_BitStream::Init(kyFile* f, bool compress_, int wordLength_) {
  file = f;
  compress = compress_;
  // Word widths outside 1..16 bits would stall the word loops or overflow the run counts.
  wordLength = (wordLength_ >= 1 && wordLength_ <= 16) ? wordLength_ : 8;
  inTotalBytes = inLength = inByte = inBit = 0;
  inData = nullptr;
  inputEnded = false;
  outTotalBytes = outLength = outByte = outBit = 0;
  outData = nullptr;
}

void kyCompressor_BitStream::BeginCompress(const void* data, int length) {
  inLength = length;
  inByte = 0;
  inBit = 0;
  inData = static_cast<const uint8_t*>(data);
  // Output is set up on the first call after Init or FinishCompress. Later calls find outLength
  // set and keep the half-filled byte, so the stream runs on without a gap.
  if (outLength == 0) {
    outLength = BUFFER_SIZE;
    outByte = 0;
    outBit = 0;
    outData = buffer;
  }
}

void kyCompressor_BitStream::RefillInput() {
  inLength = file ? file->Read(buffer, BUFFER_SIZE) : 0;
  inByte = 0;
  inBit = 0;
  inData = buffer;
  inputEnded = inLength <= 0;
}

void kyCompressor_BitStream::BeginDecompress(void* data, int length) {
  // Unread coded input is kept from the previous Read. After an end of file inLength is 0 and the
  // file is asked again; after an error it's negative, so there is no refill and Read returns 0.
  if (inLength == 0) {
    RefillInput();
  }
  outLength = length;
  outByte = 0;
  outBit = 0;
  outData = static_cast<uint8_t*>(data);
}

// outByte counts bytes begun, so outData[outByte - 1] is the one being filled, from its low bit
// up. Writing 5 in 3 bits and then 43 in 6 gives the bytes 93 (5 + (11 << 3), 11 being the low
// five bits of 43) and 1.
void kyCompressor_BitStream::WriteBits(int value, int numBits) {
  if (outBit == 0 && numBits == 8 && outByte < outLength) {
    outData[outByte++] = static_cast<uint8_t>(value);
    outTotalBytes++;
    return;
  }
  uint32_t v = static_cast<uint32_t>(value);
  while (numBits > 0) {
    // Past a full caller destination (outByte beyond its end) nothing may be stored any more, even
    // into the byte that a dropped write left partly "begun".
    if (outByte > outLength || (outBit == 0 && outByte >= outLength)) {
      if (outData == buffer) {
        if (file) {
          file->Write(buffer, outByte);
        }
        outByte = 0;
      } else {
        // The caller's destination is full: the remaining bits are dropped but counted.
        const int64_t bits = static_cast<int64_t>(outByte) * 8 - (outBit != 0 ? 8 - outBit : 0) + numBits;
        const int newByte = static_cast<int>((bits + 7) >> 3);
        outTotalBytes += newByte - outByte;
        outByte = newByte;
        outBit = static_cast<int>(bits & 7);
        return;
      }
    }
    if (outBit == 0) {
      // Bits are ORed in, so the byte must start at zero; this also provides the zero padding of a
      // partly filled last byte.
      outData[outByte] = 0;
      outByte++;
      outTotalBytes++;
    }
    const int put = (8 - outBit) < numBits ? (8 - outBit) : numBits;
    outData[outByte - 1] |= static_cast<uint8_t>((v & ((1u << put) - 1)) << outBit);
    numBits -= put;
    v >>= put;
    outBit = (outBit + put) & 7;
  }
}

// Mirror of WriteBits: from the bytes 93 and 1, reading 3 bits gives 5, and 6 more give 11 from
// the first byte plus 1 << 5 from the second, 43.
int kyCompressor_BitStream::ReadBits(int numBits) {
  if (inBit == 0 && numBits == 8 && inByte < inLength) {
    inTotalBytes++;
    return inData[inByte++];
  }
  if (numBits <= 0) {
    return 0;
  }
  uint32_t value = 0;
  int got = 0;
  while (got < numBits) {
    if (inBit == 0) {
      if (inByte >= inLength) {
        if (InputFromBuffer()) {
          inLength = file ? file->Read(buffer, BUFFER_SIZE) : 0;
          inByte = 0;
          inputEnded = inLength <= 0;
          if (inputEnded) {
            // Nothing more to read: the missing bits read as zero; the old buffer is not reused.
            return static_cast<int>(value);
          }
        } else {
          // The caller's data is used up: the missing bits count as read without data.
          const int missing = numBits - got;
          // Positions move on as if the bits existed: at the end of the data, 5 missing bits leave
          // inBit at 5 and inByte one past inLength, and InputBitsLeft returns -5.
          inBit = missing & 7;
          const int whole = (missing >> 3) + (inBit != 0 ? 1 : 0);
          inByte += whole;
          inTotalBytes += whole;
          return static_cast<int>(value);
        }
      }
      inByte++;
      inTotalBytes++;
    }
    const int take = (8 - inBit) < (numBits - got) ? (8 - inBit) : (numBits - got);
    value |= ((static_cast<uint32_t>(inData[inByte - 1]) >> inBit) & ((1u << take) - 1)) << got;
    got += take;
    inBit = (inBit + take) & 7;
  }
  return static_cast<int>(value);
}

// Steps the read position back: from inByte 5 and inBit 3, 4 bits lead to inByte 4 and inBit 7.
// The bits must still lie in the current input, as a refill has overwritten earlier ones.
void kyCompressor_BitStream::UngetBits(int numBits) {
  inByte -= numBits >> 3;
  inTotalBytes -= numBits >> 3;
  if (inBit == 0) {
    inBit = 8 - (numBits & 7);
  } else {
    inBit -= numBits & 7;
    if (inBit <= 0) {
      inByte--;
      inTotalBytes--;
      inBit = (inBit + 8) & 7;
    }
  }
  if (inByte < 0) {
    inByte = 0;
    inBit = 0;
  }
}

int kyCompressor_BitStream::EmitRun(int word, int run) {
  // With room for 4 bytes, a run of 10 8-bit words writes 4 and returns 6.
  while (run > 0 && OutputBitsLeft() > 0) {
    WriteBits(word, wordLength);
    run--;
  }
  return run;
}

int kyCompressor_BitStream::CompareBits(const uint8_t* src1, int bitPtr1, const uint8_t* src2, int bitPtr2,
                                        int maxBits) {
  if (maxBits <= 0) {
    return 0;
  }
  int i = 0;
  // Bytes can be compared whole just when both strings start at the same offset within a byte.
  if ((bitPtr1 & 7) == (bitPtr2 & 7) && maxBits > 16) {
    // Same offset within the byte: bits up to the byte boundary, then four and single bytes.
    while (i < maxBits && ((bitPtr1 + i) & 7) != 0) {
      const int p1 = bitPtr1 + i, p2 = bitPtr2 + i;
      if (((src1[p1 >> 3] >> (p1 & 7)) ^ (src2[p2 >> 3] >> (p2 & 7))) & 1) {
        return i;
      }
      i++;
    }
    const uint8_t* a = src1 + ((bitPtr1 + i) >> 3);
    const uint8_t* b = src2 + ((bitPtr2 + i) >> 3);
    while (maxBits - i >= 32) {
      uint32_t x, y;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      // A mismatch is narrowed down by the loops that follow, to a byte and then to the bit. With
      // both offsets at 3 and the first difference at bit 30 of 40, i goes 5, 13, 21, 29 and ends
      // at 30.
      if (x != y) {
        break;
      }
      a += 4;
      b += 4;
      i += 32;
    }
    while (maxBits - i >= 8 && *a == *b) {
      a++;
      b++;
      i += 8;
    }
  }
  while (i < maxBits) {
    const int p1 = bitPtr1 + i, p2 = bitPtr2 + i;
    if (((src1[p1 >> 3] >> (p1 & 7)) ^ (src2[p2 >> 3] >> (p2 & 7))) & 1) {
      break;
    }
    i++;
  }
  return i;
}

int kyCompressor_BitStream::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  BeginCompress(data, length);
  for (int i = 0; i < length; i++) {
    WriteBits(ReadBits(8), 8);
  }
  return length;
}

int kyCompressor_BitStream::Read(void* data, int length) {
  if (compress || length <= 0) {
    return 0;
  }
  BeginDecompress(data, length);
  int i = 0;
  for (; i < length && !InputFailed(); i++) {
    const int byte = ReadBits(8);
    // The zero that ReadBits returns at the end of the input isn't data: a Read of 16 from a
    // 10-byte file has to return 10.
    if (inputEnded) {
      break;
    }
    WriteBits(byte, 8);
  }
  return i;
}

void kyCompressor_BitStream::FinishCompress() {
  if (!compress) {
    return;
  }
  if (outByte > 0 && file) {
    file->Write(buffer, outByte);
  }
  // Clearing outLength makes the next BeginCompress set the buffer up anew, and a second call here
  // writes nothing. The totals are kept for GetCompressionRatio.
  outLength = outByte = outBit = 0;
}

float kyCompressor_BitStream::GetCompressionRatio() const {
  // Input is the plain side when compressing and the coded side when decompressing, so 1000 plain
  // and 250 coded bytes give 75 either way. A stream that grew gives a negative number.
  if (compress) {
    return inTotalBytes > 0 ? (inTotalBytes - outTotalBytes) * 100.0f / inTotalBytes : 0.0f;
  }
  return outTotalBytes > 0 ? (outTotalBytes - inTotalBytes) * 100.0f / outTotalBytes : 0.0f;
}
