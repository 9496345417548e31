// Independent pseudo-random generators on a 32-bit seed (seed = 69069 * seed + 1) giving 15-bit values.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"

class kyRandom {
public:
  explicit kyRandom(int32_t seed_ = 0) : seed(seed_) {}

  void SetSeed(int32_t s) { seed = s; }
  int32_t GetSeed() const { return seed; }

  // A value in [0, 32767].
  int NextInt() {
    seed = static_cast<int32_t>(69069u * static_cast<uint32_t>(seed) + 1u);
    return seed & 0x7FFF;
  }
  // [0, 1)
  float NextFloat() { return static_cast<float>(NextInt()) * (1.0f / 32768.0f); }
  // [-1, 1)
  float NextSignedFloat() { return 2.0f * (NextFloat() - 0.5f); }

  // A unit vector uniform over the cap of halfAngle degrees around +Z; always two draws, z first.
  static kyVec3 RandomConeDirectionZ(kyRandom& random, float halfAngle);
  // The same draw turned so the cap is centred on the unit vector direction.
  static kyVec3 RandomConeDirection(kyRandom& random, kyVec3 direction, float halfAngle);

  // Seeded from the clock by the core library's start-up.
  static kyRandom shared;

  int32_t seed;
};
