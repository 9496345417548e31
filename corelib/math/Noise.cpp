// Lattice value noise, table gradient noise and improved gradient noise.
#include "corelib/math/Noise.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "corelib/math/Math.h"

// ---- lattice value noise

float kyPerlin::LatticeValue(int x, int y, int z) {
  // Unsigned arithmetic lets negative coordinates and the products below wrap modulo 2^32, where
  // signed overflow would be undefined.
  uint32_t n = static_cast<uint32_t>(x) + 57u * static_cast<uint32_t>(y) + 227u * static_cast<uint32_t>(z);
  n = (n << 13) ^ n;
  // The mask leaves 31 bits, and the scale below maps 0 to 1 and 2^30 to 0. At the origin n is 0,
  // so m is 1376312589 and the value is about -0.28.
  const uint32_t m = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
  return 1.0f - static_cast<float>(m) * (1.0f / 1073741824.0f);
}

float kyPerlin::InterpolatedNoise(float x, float y, float z) {
  const float PI_F = 3.1415927f;
  // The cell below the point (floor, not truncation), so that the noise stays continuous where the
  // coordinates change sign.
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const int iz = static_cast<int>(std::floor(z));
  const float fx = x - static_cast<float>(ix);
  const float fy = y - static_cast<float>(iy);
  const float fz = z - static_cast<float>(iz);
  // Fractions 0, 0.5 and 1 become weights of about 0, 0.5 and 1. The curve is flat at both ends,
  // so neighbouring cells join without a kink.
  const float wx = (1.0f - kyMath::Cos16(PI_F * fx)) * 0.5f;
  const float wy = (1.0f - kyMath::Cos16(PI_F * fy)) * 0.5f;
  const float wz = (1.0f - kyMath::Cos16(PI_F * fz)) * 0.5f;

  // Eight corner values shrink to one: c picks the z layer and b the y row. Each row is blended
  // along x, then the rows along y, then the layers along z.
  float m[2];
  for (int c = 0; c < 2; c++) {
    float l[2];
    for (int b = 0; b < 2; b++) {
      l[b] = LatticeValue(ix, iy + b, iz + c) * (1.0f - wx) + LatticeValue(ix + 1, iy + b, iz + c) * wx;
    }
    m[c] = l[0] * (1.0f - wy) + l[1] * wy;
  }
  return m[0] * (1.0f - wz) + m[1] * wz;
}

float kyPerlin::Noise(const kyVec3& point) const {
  if (octaves <= 0) return 0.0f;
  float sum = 0.0f;
  float amplitude = 1.0f;
  float f = frequency;
  for (int i = 0; i < octaves; i++) {
    sum = sum + amplitude * InterpolatedNoise(f * point.x, f * point.y, f * point.z);
    f = 2.0f * f;
    amplitude = amplitude * persistence;
  }
  // The octave amplitudes can add up beyond 1: persistence 0.5 with three octaves allows 1 + 0.5 +
  // 0.25 = 1.75.
  if (sum < -1.0f) return -1.0f;
  if (sum > 1.0f) return 1.0f;
  return sum;
}

// ---- gradient noise over random tables

namespace {

// rand() % 512 is 0 to 511, so the result runs from -1 to 255/256 in steps of 1/256 and can be
// exactly 0.
float RandomGradientComponent() { return static_cast<float>((std::rand() % 512) - 256) * (1.0f / 256.0f); }

// Rises from 0 to 1 with zero slope at both ends, which keeps the noise smooth across cell
// borders.
inline float SCurve(float r) { return r * r * (3.0f - 2.0f * r); }
inline float Lerp(float w, float a, float b) { return a + w * (b - a); }

// One coordinate's place in the lattice: b0 and b1 are the masked indices of the points below and
// above it, r0 in [0, 1) and r1 = r0 - 1 the signed distances from them.
struct latticeCoord_t {
  int b0, b1;
  float r0, r1;
};

inline latticeCoord_t Setup(float c) {
  const float t = c + kyGradientNoise::OFFSET;
  // Floor keeps the noise continuous below -OFFSET too.
  const int it = static_cast<int>(std::floor(t));
  latticeCoord_t l;
  // OFFSET is a multiple of SIZE, so it leaves the index unchanged. For c = -0.25, t is 4095.75,
  // b0 is 255, b1 wraps to 0, r0 is 0.75 and r1 is -0.25.
  l.b0 = it & kyGradientNoise::MASK;
  l.b1 = (l.b0 + 1) & kyGradientNoise::MASK;
  l.r0 = t - static_cast<float>(it);
  l.r1 = l.r0 - 1.0f;
  return l;
}

}  // namespace

void kyGradientNoise::Normalize2(float v[2]) {
  const float length = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1]));
  v[0] = v[0] / length;
  v[1] = v[1] / length;
}

void kyGradientNoise::Normalize3(float v[3]) {
  const float length = static_cast<float>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  v[0] = v[0] / length;
  v[1] = v[1] / length;
  v[2] = v[2] / length;
}

// The order of the rand() calls fixes the tables for a given seed: each entry draws grad1, grad2
// and grad3 in turn, and the shuffle follows. Reordering them changes the noise.
void kyGradientNoise::Init() {
  for (int i = 0; i < SIZE; i++) {
    perm[i] = i;
    grad1[i] = RandomGradientComponent();
    // A zero vector has no direction: it is drawn again rather than normalised into NaN.
    do {
      for (int k = 0; k < 2; k++) grad2[i][k] = RandomGradientComponent();
    } while (grad2[i][0] == 0.0f && grad2[i][1] == 0.0f);
    Normalize2(grad2[i]);
    do {
      for (int k = 0; k < 3; k++) grad3[i][k] = RandomGradientComponent();
    } while (grad3[i][0] == 0.0f && grad3[i][1] == 0.0f && grad3[i][2] == 0.0f);
    Normalize3(grad3[i]);
  }
  for (int k = 0; k < SIZE; k++) {
    const int j = std::rand() & MASK;
    const int t = perm[k];
    perm[k] = perm[j];
    perm[j] = t;
  }
  // Repeats the tables behind themselves so that a sum such as i + ly.b0, at most 255 + 255 = 510,
  // needs no mask. The last two rounds read entries 256 and 257, which the first two wrote, so k
  // must ascend.
  for (int k = 0; k < SIZE + 2; k++) {
    perm[SIZE + k] = perm[k];
    grad1[SIZE + k] = grad1[k];
    for (int c = 0; c < 2; c++) grad2[SIZE + k][c] = grad2[k][c];
    for (int c = 0; c < 3; c++) grad3[SIZE + k][c] = grad3[k][c];
  }
  initialised = 1;
}

void kyGradientNoise::InitSeeded(unsigned seed) {
  // Reseeds the sequence of the whole process, so later rand() calls elsewhere are affected too.
  std::srand(seed);
  Init();
}

void kyGradientNoise::InitRandom() {
  std::srand(static_cast<unsigned>(std::time(nullptr) + std::rand()));
  Init();
}

float kyGradientNoise::Noise1(float x) {
  if (initialised == 0) InitRandom();
  const latticeCoord_t l = Setup(x);
  // Each lattice point contributes its gradient times the distance from it. At an integer x both
  // r0 and the weight are 0, so the result is 0.
  const float u = l.r0 * grad1[perm[l.b0]];
  const float v = l.r1 * grad1[perm[l.b1]];
  return Lerp(SCurve(l.r0), u, v);
}

float kyGradientNoise::Noise2(float x, float y) {
  if (initialised == 0) InitRandom();
  const latticeCoord_t lx = Setup(x);
  const latticeCoord_t ly = Setup(y);
  // The x index is hashed first, then the y index is added and the sum hashed again. In b00 to b11
  // the first digit is the x side and the second the y side.
  const int i = perm[lx.b0];
  const int j = perm[lx.b1];
  const int b00 = perm[i + ly.b0];
  const int b10 = perm[j + ly.b0];
  const int b01 = perm[i + ly.b1];
  const int b11 = perm[j + ly.b1];
  const float sx = SCurve(lx.r0);
  const float sy = SCurve(ly.r0);
  auto dot = [this](int g, float a, float b) { return grad2[g][0] * a + grad2[g][1] * b; };
  const float a = Lerp(sx, dot(b00, lx.r0, ly.r0), dot(b10, lx.r1, ly.r0));
  const float b = Lerp(sx, dot(b01, lx.r0, ly.r1), dot(b11, lx.r1, ly.r1));
  return Lerp(sy, a, b);
}

float kyGradientNoise::Noise3(float x, float y, float z) {
  if (initialised == 0) InitRandom();
  const latticeCoord_t lx = Setup(x);
  const latticeCoord_t ly = Setup(y);
  const latticeCoord_t lz = Setup(z);
  const int i = perm[lx.b0];
  const int j = perm[lx.b1];
  const int b00 = perm[i + ly.b0];
  const int b10 = perm[j + ly.b0];
  const int b01 = perm[i + ly.b1];
  const int b11 = perm[j + ly.b1];
  const float sx = SCurve(lx.r0);
  const float sy = SCurve(ly.r0);
  const float sz = SCurve(lz.r0);
  auto dot = [this](int g, float a, float b, float c) { return grad3[g][0] * a + grad3[g][1] * b + grad3[g][2] * c; };
  float layer[2];
  for (int k = 0; k < 2; k++) {
    // The z index is added to the corner hash without another perm lookup; the sum reaches at most
    // 510, inside the repeated part of grad3.
    const int bz = k == 0 ? lz.b0 : lz.b1;
    const float rz = k == 0 ? lz.r0 : lz.r1;
    const float a = Lerp(sx, dot(b00 + bz, lx.r0, ly.r0, rz), dot(b10 + bz, lx.r1, ly.r0, rz));
    const float b = Lerp(sx, dot(b01 + bz, lx.r0, ly.r1, rz), dot(b11 + bz, lx.r1, ly.r1, rz));
    layer[k] = Lerp(sy, a, b);
  }
  return Lerp(sz, layer[0], layer[1]);
}

// ---- improved gradient noise

namespace {

const int improvedPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142, 8,   99,  37,  240,
    21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,
    237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111,
    229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,
    209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217,
    226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,
    223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,
    108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241,
    81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,
    150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

struct improvedTable_t {
  int p[512];
  // Doubling the table spares the masks in ImprovedNoise: its largest index is 255 + 255 + 1 =
  // 511, the last entry.
  improvedTable_t() {
    for (int i = 0; i < 256; i++) p[i] = p[256 + i] = improvedPermutation[i];
  }
};
const improvedTable_t improvedTable;

// First and second derivatives are 0 at t = 0 and t = 1, so curvature also matches across cells. t
// = 0.5 gives 0.125 * 4 = 0.5.
inline float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Bit 0 of the hash is dropped, so the first term keeps its sign: eight directions.
inline float Grad(int hash, float x, float y, float z) {
  const int h = hash & 14;
  const float first = h < 8 ? x : y;
  // h = 0, 2, 4, 6 yield x + y, x - y, x + z, x - z; h = 8, 10, 12, 14 yield y + z, y - z, y + x,
  // y - x.
  const float second = h < 4 ? y : (h == 12 || h == 14 ? x : z);
  return first + ((h & 2) ? -second : second);
}

}  // namespace

float ImprovedNoise(float x, float y, float z) {
  const int* P = improvedTable.p;
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const float fz = std::floor(z);
  // The mask wraps negative cells as well: x = -0.25 lies in cell -1, which becomes index 255, and
  // its fraction is 0.75.
  const int X = static_cast<int>(fx) & 255;
  const int Y = static_cast<int>(fy) & 255;
  const int Z = static_cast<int>(fz) & 255;
  x -= fx;
  y -= fy;
  z -= fz;
  const float u = Fade(x);
  const float v = Fade(y);
  const float w = Fade(z);
  // A and B are the lower and upper x sides, and the second letter is the y side. The upper z
  // layer is reached below by adding 1 to the index.
  const int A = P[X] + Y, AA = P[A] + Z, AB = P[A + 1] + Z;
  const int B = P[X + 1] + Y, BA = P[B] + Z, BB = P[B + 1] + Z;
  return Lerp(w,
              Lerp(v, Lerp(u, Grad(P[AA], x, y, z), Grad(P[BA], x - 1, y, z)),
                   Lerp(u, Grad(P[AB], x, y - 1, z), Grad(P[BB], x - 1, y - 1, z))),
              Lerp(v, Lerp(u, Grad(P[AA + 1], x, y, z - 1), Grad(P[BA + 1], x - 1, y, z - 1)),
                   Lerp(u, Grad(P[AB + 1], x, y - 1, z - 1), Grad(P[BB + 1], x - 1, y - 1, z - 1))));
}
