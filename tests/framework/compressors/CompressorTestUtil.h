// Helpers of the compressor tests: coding a buffer through a compressor into memory and back, and
// demo-like sample data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/compressors/Compressor.h"

using Bytes = std::vector<uint8_t>;
using kyCompressorFactory = kyCompressor* (*)();

inline Bytes MemoryBytes(kyFile_Memory& f) {
  return Bytes(reinterpret_cast<const uint8_t*>(f.GetDataPtr()),
               reinterpret_cast<const uint8_t*>(f.GetDataPtr()) + f.Length());
}

// Writes plain in pieces of at most split bytes (0 = one piece), then FinishCompress.
inline Bytes Compress(kyCompressor* c, const Bytes& plain, int wordLength = 8, int split = 0) {
  kyFile_Memory out("coded");
  c->Init(&out, true, wordLength);
  const int n = static_cast<int>(plain.size());
  const int step = split > 0 ? split : (n > 0 ? n : 1);
  for (int i = 0; i < n; i += step) {
    const int len = n - i < step ? n - i : step;
    c->Write(plain.data() + i, len);
  }
  c->FinishCompress();
  return MemoryBytes(out);
}

// Reads length plain bytes in pieces of at most split bytes; stops at the first short read.
inline Bytes Decompress(kyCompressor* c, const Bytes& coded, int length, int wordLength = 8, int split = 0) {
  kyFile_Memory in("coded", reinterpret_cast<const char*>(coded.data()), static_cast<int>(coded.size()));
  c->Init(&in, false, wordLength);
  Bytes plain(length);
  const int step = split > 0 ? split : (length > 0 ? length : 1);
  int got = 0;
  while (got < length) {
    const int want = length - got < step ? length - got : step;
    const int r = c->Read(plain.data() + got, want);
    if (r <= 0) {
      break;
    }
    got += r < want ? r : want;
    if (r < want) {
      break;
    }
  }
  plain.resize(got);
  return plain;
}

// Records of a few fields that change slowly, names, and stretches of zeros, like a demo stream.
inline Bytes DemoLikeData(int size, uint32_t seed = 1) {
  Bytes d;
  d.reserve(size);
  uint32_t s = seed;
  auto rnd = [&s]() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  float pos[3] = {100.0f, -20.0f, 64.0f};
  static const char* names[] = {"models/weapons/rifle", "textures/base/floor", "sound/steps/metal", "player"};
  while (static_cast<int>(d.size()) < size) {
    const uint32_t kind = rnd() % 8;
    if (kind < 5) {
      for (float& p : pos) {
        p += static_cast<float>(static_cast<int>(rnd() % 9) - 4) * 0.25f;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&p);
        d.insert(d.end(), b, b + 4);
      }
      const uint32_t id = rnd() % 64;
      d.insert(d.end(), {static_cast<uint8_t>(id), 0, 0, 0});
    } else if (kind < 7) {
      const char* n = names[rnd() % 4];
      d.insert(d.end(), n, n + std::char_traits<char>::length(n));
    } else {
      d.insert(d.end(), rnd() % 48, 0);
    }
  }
  d.resize(size);
  return d;
}

inline Bytes RandomData(int size, uint32_t seed) {
  Bytes d(size);
  uint32_t s = seed;
  for (auto& b : d) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  return d;
}

// A small deterministic generator for the randomised tests (the same numbers on every platform).
struct TestRandom {
  uint32_t s;
  explicit TestRandom(uint32_t seed) : s(seed) {}
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // 0 .. n - 1
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// Writes plain in pieces of random lengths (1 .. maxPiece), then FinishCompress.
inline Bytes CompressRandomSplits(kyCompressor* c, const Bytes& plain, TestRandom& rnd, int maxPiece) {
  kyFile_Memory out("coded");
  c->Init(&out, true, 8);
  const int n = static_cast<int>(plain.size());
  for (int i = 0; i < n;) {
    const int len = std::min(n - i, 1 + rnd.Below(maxPiece));
    c->Write(plain.data() + i, len);
    i += len;
  }
  c->FinishCompress();
  return MemoryBytes(out);
}

// Reads length plain bytes in pieces of random lengths; stops at the first short read. The fixed
// Huffman kind answers coded bytes rather than plain ones (plainCounts = false): only its end-of-input
// signal stops it.
inline Bytes DecompressRandomSplits(kyCompressor* c, const Bytes& coded, int length, TestRandom& rnd, int maxPiece,
                                    bool plainCounts = true) {
  kyFile_Memory in("coded", reinterpret_cast<const char*>(coded.data()), static_cast<int>(coded.size()));
  c->Init(&in, false, 8);
  Bytes plain(length);
  int got = 0;
  while (got < length) {
    const int want = std::min(length - got, 1 + rnd.Below(maxPiece));
    const int r = c->Read(plain.data() + got, want);
    if (r < 0) {
      break;
    }
    if (plainCounts && r < want) {
      got += r;
      break;
    }
    got += want;
  }
  plain.resize(got);
  return plain;
}
