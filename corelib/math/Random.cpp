// Cone-direction draws of kyRandom and the shared generator.
#include "corelib/math/Random.h"

#include <cmath>

#include "corelib/math/Matrix.h"

// Draws unit directions in a cone around +Z, which RandomConeDirection then carries into a frame
// built from the wanted direction.
kyRandom kyRandom::shared(0);

kyVec3 kyRandom::RandomConeDirectionZ(kyRandom& random, float halfAngle) {
  float c = std::cos(halfAngle * kyMath::DEG2RAD);
  // Cap area grows linearly with height, so a uniform z between cos(halfAngle) and 1 spreads
  // directions evenly.
  float z = c + (1.0f - c) * random.NextFloat();
  float phi = random.NextFloat() * 2.0f * kyMath::PI;
  float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return kyVec3(r * std::cos(phi), r * std::sin(phi), z);
}

kyVec3 kyRandom::RandomConeDirection(kyRandom& random, kyVec3 direction, float halfAngle) {
  kyVec3 v = RandomConeDirectionZ(random, halfAngle);
  const kyMat3 frame = direction.ToMat3();
  return v.z * frame[0] + v.x * frame[1] + v.y * frame[2];
}
