// Cone-direction draws of kyRandom and the shared generator.
#include "corelib/math/Random.h"

#include <cmath>

kyRandom kyRandom::shared(0);

kyVec3 kyRandom::RandomConeDirectionZ(kyRandom& random, float halfAngle) {
  float c = std::cos(halfAngle * kyMath::DEG2RAD);
  float z = c + (1.0f - c) * random.NextFloat();
  float phi = random.NextFloat() * 2.0f * kyMath::PI;
  float r = std::sqrt(std::fmax(0.0f, 1.0f - z * z));
  return kyVec3(r * std::cos(phi), r * std::sin(phi), z);
}

kyVec3 kyRandom::RandomConeDirection(kyRandom& random, kyVec3 direction, float halfAngle) {
  kyVec3 v = RandomConeDirectionZ(random, halfAngle);
  // The frame of kyVec3::ToMat3: row 0 the direction, rows 1 and 2 perpendicular to it.
  kyVec3 row1;
  float d = direction.x * direction.x + direction.y * direction.y;
  if (d != 0.0f) {
    float len = std::sqrt(d);
    row1.Set(-direction.y / len, direction.x / len, 0.0f);
  } else {
    row1.Set(1.0f, 0.0f, 0.0f);
  }
  kyVec3 row2 = direction.Cross(row1);
  return v.z * direction + v.x * row1 + v.y * row2;
}
