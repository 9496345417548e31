// Cube maps from six face files or from one half-sphere picture.
#include <cmath>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/text/Str.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/process/ImageProcess.h"
#include "renderer/image/program/ImageProgram.h"

// Maps the pixel's centre to -1..1 on the face, with t flipped so that row 0 is the top, then
// places it on the cube side and normalises. For size 2, pixel (0, 0) gives s = -0.5 and t = 0.5,
// so face 0 yields (1, 0.5, 0.5) before normalising. Any face index outside 0 to 4 is treated as
// face 5.
kyVec3 R_CubeFaceDirection(int face, int x, int y, int size) {
  const float s = (x + 0.5f) / size * 2.0f - 1.0f;
  const float t = 1.0f - (y + 0.5f) / size * 2.0f;
  kyVec3 d;
  switch (face) {
    case 0: d.Set(1.0f, t, -s); break;
    case 1: d.Set(-1.0f, t, s); break;
    case 2: d.Set(s, 1.0f, -t); break;
    case 3: d.Set(s, -1.0f, t); break;
    case 4: d.Set(s, t, 1.0f); break;
    default: d.Set(-s, t, -1.0f); break;
  }
  // One component is always 1 or -1, so the length is at least 1 and the division is sound.
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return kyVec3(d.x / length, d.y / length, d.z / length);
}

namespace {

void FreeFaces(unsigned char* pics[6]) {
  // Calls that ask just for the timestamp pass no array, and the failure path still comes through
  // here.
  if (!pics) {
    return;
  }
  for (int i = 0; i < 6; i++) {
    Mem_Free(pics[i]);
    pics[i] = nullptr;
  }
}

}  // namespace

// With pics null the faces are looked up for their times alone, and the reported size stays 0. On
// success the caller owns six buffers; on failure the faces loaded so far are freed and their
// pointers cleared.
bool R_LoadCubeImages(const char* baseName, int layout, unsigned char* pics[6], int* outSize, unsigned int* timestamp) {
  static const char* const nativeSuffixes[6] = {"_px.tga", "_nx.tga", "_py.tga", "_ny.tga", "_pz.tga", "_nz.tga"};
  static const char* const cameraSuffixes[6] = {"_forward.tga", "_back.tga", "_left.tga",
                                                "_right.tga",   "_up.tga",   "_down.tga"};
  if (pics) {
    for (int i = 0; i < 6; i++) {
      pics[i] = nullptr;
    }
  }
  if (timestamp) {
    *timestamp = 0;
  }
  if (layout == CF_HALFSPHERE) {
    return R_LoadHalfSphereCubeImage(baseName, pics, outSize, timestamp);
  }
  const char* const* suffixes = layout == CF_CAMERA ? cameraSuffixes : nativeSuffixes;
  int size = 0;
  unsigned int newest = 0;
  for (int i = 0; i < 6; i++) {
    char fullName[256];
    kyStr::FormatBounded(fullName, sizeof(fullName), "%s%s", baseName, suffixes[i]);
    int width = 0;
    int height = 0;
    unsigned int faceTime = 0;
    R_LoadImageProgram(fullName, pics ? &pics[i] : nullptr, &width, &height, &faceTime);
    // A time of 0xFFFFFFFF is treated as a missing face. Each break in this loop leads to the
    // clean-up after it.
    if ((pics && !pics[i]) || faceTime == 0xFFFFFFFFu) {
      break;
    }
    if (pics) {
      if (i == 0) {
        size = width;
      }
      // The first face sets the size, and each face must be a square of that size. The transposing
      // below takes a single size and relies on this.
      if (width != size || height != size) {
        common->Warning("Mismatched sizes on cube map '%s'", baseName);
        break;
      }
      // A picture of 0 by 0 passes the comparison above, so it needs its own test.
      if (size == 0) {
        common->Warning("Bad sizes on cube map '%s'", baseName);
        break;
      }
    }
    if (faceTime > newest) {
      newest = faceTime;
    }
    // Turns camera-oriented faces into the native orientation in place. Transposing and then
    // flipping both ways, as for the second face, mirrors it across the other diagonal.
    if (layout == CF_CAMERA && pics) {
      switch (i) {
        case 0: R_TransposeImage(pics[i], size); break;
        case 1:
          R_TransposeImage(pics[i], size);
          R_HorizontalFlip(pics[i], size, size);
          R_VerticalFlip(pics[i], size, size);
          break;
        case 2: R_VerticalFlip(pics[i], size, size); break;
        case 3: R_HorizontalFlip(pics[i], size, size); break;
        default: R_TransposeImage(pics[i], size); break;
      }
    }
    if (i == 5) {
      if (outSize) {
        *outSize = size;
      }
      if (timestamp) {
        *timestamp = newest;
      }
      return true;
    }
  }
  FreeFaces(pics);
  if (timestamp) {
    *timestamp = 0;
  }
  return false;
}

bool R_LoadHalfSphereCubeImage(const char* name, unsigned char* pics[6], int* outSize, unsigned int* timestamp) {
  unsigned char* source = nullptr;
  int width = 0;
  int height = 0;
  unsigned int sourceTime = 0;
  R_LoadImageProgram(name, pics ? &source : nullptr, &width, &height, &sourceTime);
  if (pics && !source) {
    return false;
  }
  if (timestamp) {
    *timestamp = sourceTime;
  }
  if (sourceTime == 0xFFFFFFFFu) {
    Mem_Free(source);
    return false;
  }
  // The smallest power of two not below the picture's height: 300 gives 512, while 256 stays 256.
  int size = 1;
  while (size < height) {
    size <<= 1;
  }
  if (outSize) {
    *outSize = size;
  }
  if (!pics) {
    return true;
  }
  const float pi = 3.14159265358979323846f;
  for (int f = 0; f < 6; f++) {
    unsigned char* face = static_cast<unsigned char*>(Mem_Alloc(size * size * 4));
    pics[f] = face;
    for (int y = 0; y < size; y++) {
      for (int x = 0; x < size; x++) {
        const kyVec3 d = R_CubeFaceDirection(f, x, y, size);
        // The lower hemisphere mirrors the upper one.
        const float z = std::fabs(d.z);
        // Rounding in the normalisation can leave z slightly above 1, where acos would return NaN.
        const float theta = z >= 1.0f ? 0.0f : std::acos(z);
        // The angle around the z axis, -pi to pi, spans the picture's width. Direction (1, 0) lies
        // in the middle: with a width of 1024, 0.5 * 1023 is floored to column 511.
        int column = static_cast<int>(std::floor((std::atan2(d.y, d.x) / pi * 0.5f + 0.5f) * (width - 1))) % width;
        // The angle from the pole, 0 to pi/2, spans the height, with the pole in row 0 and the
        // horizon at the bottom. At 45 degrees and a height of 256, 127.5 is floored to row 127.
        int row = static_cast<int>(std::floor(theta / pi * 2.0f * (height - 1))) % height;
        // The remainder keeps the sign of its left operand, so a negative index is brought back
        // into range here.
        if (column < 0) {
          column += width;
        }
        if (row < 0) {
          row += height;
        }
        // Copies the one chosen texel whole, four bytes, without blending its neighbours.
        std::memcpy(face + (static_cast<size_t>(y) * size + x) * 4,
                    source + (static_cast<size_t>(row) * width + column) * 4, 4);
      }
    }
  }
  Mem_Free(source);
  return true;
}
