// Reference loops the SIMD benchmarks measure against: a STREAM-style triad and straightforward branchy loops.
#pragma once

#include <cstdint>

void RefTriad(float* a, const float* b, const float* c, float scalar, int count);
// facing[i] = 1 when plane i (four floats) has the light in front of it; branches per triangle.
void RefCalculateFacing(uint8_t* facing, const float* planes, int numTriangles, const float light[4]);
// Sphere-against-four-planes bits with one compare and branch per plane and side.
void RefTracePointCull(uint8_t* cullBits, uint8_t& combined, float radius, const float* planes, const float* positions, int stride,
                       int numVerts);
// Mixes one mono voice into eight speakers, the volume taken as start + frame * step for each sample.
void RefMixEightSpeakers(float* mix, const float* samples, const float* start, const float* end);
