// Fuzz entry for the stream compressors: arbitrary bytes decoded as a coded stream of each kind must
// end in a short read or an error, never outside a buffer; the bytes coded and decoded again must
// come back unchanged. The first byte picks the kind, the second the word width and read split.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "framework/compressors/Compressor.h"
#include "tests/support/TestDoubles.h"

namespace {

int fixedTable[256];

kyCompressor* Alloc(int kind) {
  switch (kind) {
    case 0: return kyCompressor::AllocBitStream();
    case 1: return kyCompressor::AllocRunLength();
    case 2: return kyCompressor::AllocRunLength_ZeroBased();
    case 3: return kyCompressor::AllocHuffman();
    case 4: return kyCompressor::AllocArithmetic();
    case 5: return kyCompressor::AllocLZSS();
    case 6: return kyCompressor::AllocLZSS_WordAligned();
    case 7: return kyCompressor::AllocLZW();
    default: {
      for (int i = 0; i < 256; i++) {
        fixedTable[i] = 1 + (i * 7919) % 97;
      }
      return kyCompressor::AllocFixedHuffman(fixedTable);
    }
  }
}

constexpr int KINDS = 9;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce();
  kyTestEnv::Reset();
  if (size < 2 || size > (1 << 20)) {
    return 0;
  }
  const int kind = data[0] % KINDS;
  // The run-length and LZSS kinds also take other word widths.
  const bool wordKind = kind == 1 || kind == 2 || kind == 5 || kind == 6;
  const int wordLength = wordKind && (data[1] & 0x80) ? 1 + (data[1] & 15) : 8;
  const int split = 1 + (data[1] & 0x7F) * 97;
  const uint8_t* body = data + 2;
  const int n = static_cast<int>(size) - 2;
  // One object per kind serves every input: Init resets a compressor completely, and the LZSS
  // kinds are 2 MB objects whose allocation would cost more than the decoding.
  static std::unique_ptr<kyCompressor> compressors[KINDS];
  if (!compressors[kind]) {
    compressors[kind].reset(Alloc(kind));
  }
  kyCompressor* const c = compressors[kind].get();

  // Hostile coded input: ask for more than it can hold, in pieces. Decoders stop where the coded
  // input ends, except the arithmetic coder, which reads zeros past it and walks its whole model
  // for every byte: it gets a short input and request.
  {
    const int coded = kind == 4 && n > 64 ? 64 : n;
    kyFile_Memory in("fuzz", reinterpret_cast<const char*>(body), coded);
    c->Init(&in, false, wordLength);
    const int want = kind == 4 ? coded + 64 : (coded < 512 ? coded * 8 : 4096) + 64;
    std::vector<uint8_t> out(want);
    try {
      for (int got = 0; got < want;) {
        const int piece = want - got < split ? want - got : split;
        const int r = c->Read(out.data() + got, piece);
        if (kind == KINDS - 1) {
          // The fixed-table kind answers coded bytes used; it fills the piece or answers -1 at the
          // end of its input, and never raises an error.
          if (r < 0) {
            break;
          }
          got += piece;
          continue;
        }
        if (r > piece) {
          abort();
        }
        if (r <= 0) {
          break;
        }
        got += piece;
      }
    } catch (const kyException&) {
      if (kind == KINDS - 1) {
        abort();
      }
    }
  }

  // The same bytes as plain data must survive coding. Words never span Write calls, so data of
  // other word widths is written in one piece. The match search of the LZSS kinds visits every
  // earlier word of its window when words are narrow, and the arithmetic coder walks its model
  // for every byte, so they code fewer bytes.
  {
    const bool lz = kind == 5 || kind == 6;
    const int most = lz ? (wordLength < 8 ? 32 * wordLength : 512) : (kind == 4 ? 128 : 1024);
    const int n = static_cast<int>(size) - 2 < most ? static_cast<int>(size) - 2 : most;
    const int writeSplit = wordLength == 8 ? split : (n > 0 ? n : 1);
    kyFile_Memory coded("coded");
    c->Init(&coded, true, wordLength);
    for (int i = 0; i < n; i += writeSplit) {
      c->Write(body + i, n - i < writeSplit ? n - i : writeSplit);
    }
    c->FinishCompress();
    kyFile_Memory in("coded", coded.GetDataPtr(), coded.Length());
    c->Init(&in, false, wordLength);
    std::vector<uint8_t> back(n > 0 ? n : 1);
    if (n > 0) {
      const int r = c->Read(back.data(), n);
      (void)r;
      if (std::memcmp(back.data(), body, n) != 0) {
        abort();
      }
    }
  }
  return 0;
}
