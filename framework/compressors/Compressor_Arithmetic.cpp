// Arithmetic coding with underflow handling; the model restarts every 16384 plain bytes.
#include "framework/compressors/Compressor_Arithmetic.h"

void kyCompressor_Arithmetic::Init(kyFile* f, bool compress_, int wordLength_) {
  kyCompressor_BitStream::Init(f, compress_, wordLength_);
  symbolBuffer = 0;
  symbolBit = 0;
}

void kyCompressor_Arithmetic::InitProbabilities() {
  high = 0xFFFF;
  low = 0;
  underflowBits = 0;
  code = 0;
  for (int i = 0; i < 256; i++) {
    probabilities[i].low = i;
    probabilities[i].high = i + 1;
  }
  scale = 256;
}

void kyCompressor_Arithmetic::UpdateProbabilities(int symbol) {
  probabilities[symbol].high++;
  for (int i = symbol + 1; i < 256; i++) {
    probabilities[i].low++;
    probabilities[i].high++;
  }
  scale++;
  // After normalising the coder keeps a range of more than 0x4000 steps; a total above that could
  // give a rare value an empty interval, and the stream would decode wrong from there on.
  if (scale > MAX_TOTAL) {
    HalveProbabilities();
  }
}

void kyCompressor_Arithmetic::HalveProbabilities() {
  int low_ = 0;
  for (int i = 0; i < 256; i++) {
    const int count = probabilities[i].high - probabilities[i].low;
    probabilities[i].low = low_;
    low_ += (count + 1) >> 1;  // every value keeps a count of at least 1
    probabilities[i].high = low_;
  }
  scale = low_;
}

void kyCompressor_Arithmetic::Narrow(int symbol) {
  const uint32_t range = static_cast<uint32_t>(high) - low + 1;
  const uint32_t oldLow = low;
  high = static_cast<uint16_t>(oldLow - 1 + range * static_cast<uint32_t>(probabilities[symbol].high) / scale);
  low = static_cast<uint16_t>(oldLow + range * static_cast<uint32_t>(probabilities[symbol].low) / scale);
}

void kyCompressor_Arithmetic::EncodeSymbol(int symbol) {
  Narrow(symbol);
  for (;;) {
    if ((high & 0x8000) == (low & 0x8000)) {
      WriteBits((high >> 15) & 1, 1);
      const int inverse = ((high >> 15) & 1) ^ 1;
      for (; underflowBits > 0; underflowBits--) {
        WriteBits(inverse, 1);
      }
    } else if ((low & 0x4000) && !(high & 0x4000)) {
      underflowBits++;
      low &= 0x3FFF;
      high |= 0x4000;
    } else {
      UpdateProbabilities(symbol);
      return;
    }
    low = static_cast<uint16_t>(low << 1);
    high = static_cast<uint16_t>((high << 1) | 1);
  }
}

void kyCompressor_Arithmetic::PutBitsEnd() {
  const int bit = (low >> 14) & 1;
  WriteBits(bit, 1);
  for (int i = 0; i < underflowBits + 1; i++) {
    WriteBits(bit ^ 1, 1);
  }
}

int kyCompressor_Arithmetic::DecodeSymbol() {
  uint32_t range = static_cast<uint32_t>(high) - low + 1;
  if (range == 0) {
    // Registers that crossed over, only possible from a corrupt or pathological stream.
    range = 0x10000;
  }
  const uint32_t count = ((static_cast<uint32_t>(code) - low + 1) * static_cast<uint32_t>(scale) - 1) / range;
  int symbol = 255;
  if (count < static_cast<uint32_t>(scale)) {
    int lo = 0, hi = 255;
    while (lo < hi) {
      const int mid = (lo + hi) >> 1;
      if (static_cast<uint32_t>(probabilities[mid].high) <= count) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    symbol = lo;
  }
  Narrow(symbol);
  for (;;) {
    if ((high & 0x8000) == (low & 0x8000)) {
      // shift only
    } else if ((low & 0x4000) && !(high & 0x4000)) {
      code ^= 0x4000;
      low &= 0x3FFF;
      high |= 0x4000;
    } else {
      break;
    }
    low = static_cast<uint16_t>(low << 1);
    high = static_cast<uint16_t>((high << 1) | 1);
    code = static_cast<uint16_t>((code << 1) | GetBit());
  }
  UpdateProbabilities(symbol);
  return symbol;
}

int kyCompressor_Arithmetic::Write(const void* data, int length) {
  if (!compress || length <= 0) {
    return 0;
  }
  BeginCompress(data, length);
  for (int i = 0; i < length; i++) {
    if ((inTotalBytes % BLOCK_SIZE) == 0) {
      if (inTotalBytes != 0) {
        PutBitsEnd();
        WriteBits(0, 15);
        while (outBit != 0) {
          WriteBits(0, 1);
        }
        WriteBits(255, 8);
      }
      InitProbabilities();
    }
    for (int b = 0; b < 8; b++) {
      symbolBuffer |= GetBit() << symbolBit;
      if (++symbolBit == 8) {
        EncodeSymbol(symbolBuffer);
        symbolBuffer = 0;
        symbolBit = 0;
      }
    }
  }
  return length;
}

void kyCompressor_Arithmetic::FinishCompress() {
  if (!compress) {
    return;
  }
  // A stream with no Write still gets its end bits: the output side is set up here.
  BeginCompress(nullptr, 0);
  PutBitsEnd();
  kyCompressor_BitStream::FinishCompress();
}

int kyCompressor_Arithmetic::Read(void* data, int length) {
  if (compress || length <= 0) {
    return 0;
  }
  BeginDecompress(data, length);
  while (outByte < length && !InputFailed()) {
    if (symbolBit == 0 && (outTotalBytes % BLOCK_SIZE) == 0) {
      if (outTotalBytes != 0) {
        while (inBit != 0) {
          GetBit();
        }
        // Zero padding up to the marker byte; a failing or exhausted input ends the search.
        while (ReadBits(8) == 0 && inLength > 0) {
        }
      }
      InitProbabilities();
      for (int i = 0; i < 16; i++) {
        code = static_cast<uint16_t>((code << 1) | GetBit());
      }
    }
    if (symbolBit == 0) {
      symbolBuffer = DecodeSymbol();
      symbolBit = 8;
    }
    for (; symbolBit > 0; symbolBit--) {
      WriteBits((symbolBuffer >> (8 - symbolBit)) & 1, 1);
    }
  }
  return outByte < length ? outByte : length;
}
