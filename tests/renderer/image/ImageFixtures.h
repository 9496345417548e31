// Image files built byte by byte for the image tests, fuzz seeds and benchmarks: TGA, BMP, PCX and
// DDS in the layouts the readers accept, from RGBA pictures with rows from the top.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kyImageFixtures {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // rows from the top
  const unsigned char* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A picture whose texels all differ in every channel, with alpha varying unless opaque.
inline Picture Pattern(int width, int height, bool opaque = false, unsigned seed = 1) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  unsigned x = seed;
  for (size_t i = 0; i < p.rgba.size(); i++) {
    x = x * 1664525u + 1013904223u;
    p.rgba[i] = static_cast<unsigned char>(x >> 24);
    if (opaque && i % 4 == 3) {
      p.rgba[i] = 255;
    }
  }
  return p;
}

inline void Put16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 255);
  s[at + 1] = static_cast<char>((v >> 8) & 255);
}
inline void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) {
    s[at + i] = static_cast<char>((v >> (8 * i)) & 255);
  }
}

struct TGAOptions {
  int type = 2;         // 2 true colour, 3 grey, 10 run-length true colour
  int bits = 32;        // 8, 24 or 32
  bool topDown = false;  // attribute bit 0x20
  int idLength = 0;
  int runLimit = 128;   // longest packet the run-length coder writes
};

// Stored pixel bytes of one texel: B, G, R (, A) or the red byte as grey.
inline void StoredTexel(std::string& out, const unsigned char* t, int bits) {
  if (bits == 8) {
    out += static_cast<char>(t[0]);
    return;
  }
  out += static_cast<char>(t[2]);
  out += static_cast<char>(t[1]);
  out += static_cast<char>(t[0]);
  if (bits == 32) {
    out += static_cast<char>(t[3]);
  }
}

inline std::string TGA(const Picture& p, const TGAOptions& o = {}) {
  std::string s(18, '\0');
  s[0] = static_cast<char>(o.idLength);
  s[2] = static_cast<char>(o.type);
  Put16(s, 12, static_cast<unsigned>(p.width));
  Put16(s, 14, static_cast<unsigned>(p.height));
  s[16] = static_cast<char>(o.bits);
  s[17] = static_cast<char>(o.topDown ? 0x20 : 0);
  for (int i = 0; i < o.idLength; i++) {
    s += static_cast<char>('A' + i);
  }
  // Stored texels in file order, rows bottom-up unless top-down.
  std::vector<const unsigned char*> order;
  for (int r = 0; r < p.height; r++) {
    const int y = o.topDown ? r : p.height - 1 - r;
    for (int x = 0; x < p.width; x++) {
      order.push_back(p.At(x, y));
    }
  }
  const int bytes = o.bits / 8;
  if (o.type != 10) {
    for (const unsigned char* t : order) {
      StoredTexel(s, t, o.bits);
    }
    return s;
  }
  // Run-length: runs of equal texels, raw packets otherwise; packets freely cross row ends.
  auto same = [&](size_t a, size_t b) { return std::equal(order[a], order[a] + (bytes == 3 ? 3 : 4), order[b]); };
  size_t i = 0;
  while (i < order.size()) {
    size_t run = 1;
    while (i + run < order.size() && run < static_cast<size_t>(o.runLimit) && same(i, i + run)) {
      run++;
    }
    if (run > 1) {
      s += static_cast<char>(0x80 | (run - 1));
      StoredTexel(s, order[i], o.bits);
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < order.size() && raw < static_cast<size_t>(o.runLimit) &&
           !(i + raw + 1 < order.size() && same(i + raw, i + raw + 1))) {
      raw++;
    }
    s += static_cast<char>(raw - 1);
    for (size_t k = 0; k < raw; k++) {
      StoredTexel(s, order[i + k], o.bits);
    }
    i += raw;
  }
  return s;
}

// BMP: 8-bit files index the palette (256 entries of R, G, B), 16-bit files keep five bits a
// channel, 24 and 32 store B, G, R (, A); rows bottom-up, each padded to 4 bytes.
inline std::string BMP(const Picture& p, int bits, const std::vector<unsigned char>& indices = {},
                       const std::vector<unsigned char>& palette = {}) {
  const int bytes = bits / 8;
  const size_t stride = (static_cast<size_t>(p.width) * bytes + 3) & ~static_cast<size_t>(3);
  const size_t offset = bits == 8 ? 1078 : 54;
  std::string s(offset + stride * p.height, '\0');
  s[0] = 'B';
  s[1] = 'M';
  Put32(s, 2, static_cast<uint32_t>(s.size()));
  Put32(s, 10, static_cast<uint32_t>(offset));
  Put32(s, 14, 40);
  Put32(s, 18, static_cast<uint32_t>(p.width));
  Put32(s, 22, static_cast<uint32_t>(p.height));
  Put16(s, 26, 1);
  Put16(s, 28, static_cast<unsigned>(bits));
  if (bits == 8) {
    for (int i = 0; i < 256; i++) {
      s[54 + i * 4 + 0] = static_cast<char>(palette[i * 3 + 2]);
      s[54 + i * 4 + 1] = static_cast<char>(palette[i * 3 + 1]);
      s[54 + i * 4 + 2] = static_cast<char>(palette[i * 3 + 0]);
    }
  }
  for (int r = 0; r < p.height; r++) {
    const int y = p.height - 1 - r;
    size_t at = offset + stride * r;
    for (int x = 0; x < p.width; x++) {
      const unsigned char* t = p.At(x, y);
      switch (bits) {
        case 8:
          s[at++] = static_cast<char>(indices[static_cast<size_t>(y) * p.width + x]);
          break;
        case 16: {
          const unsigned v = ((t[0] >> 3) << 10) | ((t[1] >> 3) << 5) | (t[2] >> 3);
          Put16(s, at, v);
          at += 2;
          break;
        }
        default:
          s[at++] = static_cast<char>(t[2]);
          s[at++] = static_cast<char>(t[1]);
          s[at++] = static_cast<char>(t[0]);
          if (bits == 32) {
            s[at++] = static_cast<char>(t[3]);
          }
          break;
      }
    }
  }
  return s;
}

// PCX: indices run-length coded row by row (runs of up to 63, values of 192 and more always as a
// run), then the 768-byte palette.
inline std::string PCX(int width, int height, const std::vector<unsigned char>& indices,
                       const std::vector<unsigned char>& palette) {
  std::string s(128, '\0');
  s[0] = 10;
  s[1] = 5;
  s[2] = 1;
  s[3] = 8;
  Put16(s, 8, static_cast<unsigned>(width - 1));
  Put16(s, 10, static_cast<unsigned>(height - 1));
  for (int y = 0; y < height; y++) {
    int x = 0;
    while (x < width) {
      const unsigned char v = indices[static_cast<size_t>(y) * width + x];
      int run = 1;
      while (x + run < width && run < 63 && indices[static_cast<size_t>(y) * width + x + run] == v) {
        run++;
      }
      if (run > 1 || v >= 192) {
        s += static_cast<char>(0xC0 | run);
      }
      s += static_cast<char>(v);
      x += run;
    }
  }
  s.append(reinterpret_cast<const char*>(palette.data()), 768);
  return s;
}

// A DDS header of the given pixel format: a four-character code ("DXT1" ...) or, when code is
// empty, an uncompressed format of the given bits and pixel-format flags. Levels follow as given.
inline std::string DDS(int width, int height, int mipCount, const std::string& code, uint32_t pfFlags, int bits,
                       const std::string& levels, bool mipCountFlag = true) {
  std::string s(128, '\0');
  Put32(s, 0, 0x20534444);
  Put32(s, 4, 124);
  Put32(s, 8, 0x1007 | (mipCountFlag ? 0x20000u : 0u));
  Put32(s, 12, static_cast<uint32_t>(height));
  Put32(s, 16, static_cast<uint32_t>(width));
  Put32(s, 28, static_cast<uint32_t>(mipCount));
  Put32(s, 76, 32);
  if (!code.empty()) {
    Put32(s, 80, pfFlags | 0x4);
    for (int i = 0; i < 4; i++) {
      s[84 + i] = code[i];
    }
  } else {
    Put32(s, 80, pfFlags);
    Put32(s, 88, static_cast<uint32_t>(bits));
  }
  Put32(s, 108, 0x1000);
  return s + levels;
}

}  // namespace kyImageFixtures
