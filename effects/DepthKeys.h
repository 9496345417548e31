// The keys a segment's depth sort orders its particles by.
#pragma once

#include <cstdint>

#include "effects/Particle.h"

// keys[i] = the bits of the squared distance of positions[i] from origin, which rise with
// it (a squared distance is never negative); a NaN's key is 0xffffffff, above every other, so
// that it sorts as the farthest. wide false keeps to the plain loop (the wide one gives the same
// bits where the processor has it).
void BSE_DepthKeys(const woSortPosition* positions, int n, const kyVec3& origin, uint32_t* keys, bool wide = true);
// True when keys[0] >= keys[1] >= ... >= keys[n - 1].
bool BSE_KeysDescend(const uint32_t* keys, int n, bool wide = true);
