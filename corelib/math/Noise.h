// Coherent noise: octave sums of lattice value noise, table-driven gradient noise and the fixed-table
// improved gradient noise.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"

// Octaves of hashed lattice values with cosine interpolation, summed and clamped to [-1, 1].
class kyPerlin {
public:
  kyPerlin(float persistence_, int octaves_, float frequency_) : persistence(persistence_), frequency(frequency_), octaves(octaves_) {}

  // 0 when there are no octaves.
  float Noise(const kyVec3& point) const;
  // One octave at unit frequency.
  static float InterpolatedNoise(float x, float y, float z);
  // The hashed value in (-1, 1] at an integer lattice point.
  static float LatticeValue(int x, int y, int z);

  float persistence;
  float frequency;
  int octaves;
};

// Gradient noise over a random permutation of 256 entries with random unit gradients, filled from the
// process-wide rand() sequence (a zero gradient vector is drawn again). A block must start zeroed (initialised 0); the first noise call fills it
// from a clock seed unless one of the Init operations ran. Not safe for concurrent first use.
struct kyGradientNoise {
  static constexpr int SIZE = 256;
  static constexpr int MASK = 255;
  static constexpr int ENTRIES = SIZE + SIZE + 2;
  static constexpr float OFFSET = 4096.0f;

  void Init();
  void InitSeeded(unsigned seed);
  void InitRandom();

  float Noise1(float x);
  float Noise1(const float* x) { return Noise1(x[0]); }
  float Noise2(float x, float y);
  float Noise2(const float v[2]) { return Noise2(v[0], v[1]); }
  float Noise3(float x, float y, float z);
  float Noise3(const kyVec3& v) { return Noise3(v.x, v.y, v.z); }

  // A zero vector becomes non-finite; Init never passes one.
  static void Normalize2(float v[2]);
  static void Normalize3(float v[3]);

  int32_t initialised;
  int32_t perm[ENTRIES];
  float grad1[ENTRIES];
  float grad2[ENTRIES][2];
  float grad3[ENTRIES][3];
};
static_assert(sizeof(kyGradientNoise) == 3599 * 4, "kyGradientNoise is one block of 3599 words");

// Gradient noise with quintic fading over the fixed reference permutation; 0 at integer points.
float ImprovedNoise(float x, float y, float z);
