// Reference loops for the SIMD benchmarks, in their own unit so they are optimised on their own.
#include "bench/BenchSIMDRefs.h"

// Stateless scalar loops over raw float arrays, which write only through their output parameters
// and leave it to the caller to size the buffers.
void RefTriad(float* a, const float* b, const float* c, float scalar, int count) {
  for (int i = 0; i < count; i++) a[i] = b[i] + scalar * c[i];
}

void RefCalculateFacing(uint8_t* facing, const float* planes, int numTriangles, const float light[4]) {
  for (int i = 0; i < numTriangles; i++) {
    const float* p = planes + 4 * i;
    float d = p[0] * light[0] + p[1] * light[1] + p[2] * light[2] + p[3] * light[3];
    if (d > 0.0f) {
      facing[i] = 1;
    } else {
      facing[i] = 0;
    }
  }
  facing[numTriangles] = 1;
}

void RefTracePointCull(uint8_t* cullBits, uint8_t& combined, float radius, const float* planes, const float* positions, int stride,
                       int numVerts) {
  uint8_t all = 0;
  for (int i = 0; i < numVerts; i++) {
    const float* v = positions + i * stride;
    uint8_t bits = 0;
    for (int k = 0; k < 4; k++) {
      const float* p = planes + 4 * k;
      float d = p[0] * v[0] + p[1] * v[1] + p[2] * v[2] + p[3];
      // The low bit means not wholly behind plane k, the high bit not wholly in front. With d =
      // 0.5 and radius 1.5 the sphere straddles the plane and both are set.
      if (d + radius >= 0.0f) bits |= static_cast<uint8_t>(1 << k);
      if (d - radius < 0.0f) bits |= static_cast<uint8_t>(1 << (4 + k));
    }
    cullBits[i] = bits;
    all |= bits;
  }
  combined = all;
}

void RefMixEightSpeakers(float* mix, const float* samples, const float* start, const float* end) {
  for (int i = 0; i < 4096; i++) {
    for (int c = 0; c < 8; c++) {
      // The last frame uses 4095/4096 of the change, so the volume stops just short of end.
      float v = start[c] + static_cast<float>(i) * ((end[c] - start[c]) / 4096.0f);
      mix[i * 8 + c] += samples[i] * v;
    }
  }
}
