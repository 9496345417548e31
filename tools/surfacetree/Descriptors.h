// The static property descriptors the surface-tree classes publish; built in the registration
// unit in load order.
#pragma once

#include "tools/common/PropertyInfo.h"

namespace zuSurfaceTree {
namespace desc {

using zuUtility::zuPropertyInfo;

extern zuPropertyInfo modelName, stModelName, overlayImage, overlayImageAlpha, detailTexture[4];
extern zuPropertyInfo texScale, texMaskRotation, texRotation, clampToEdge, color, alpha, inverseAlpha, rampWidth,
    surfaceType, surfaceTypeThreshold, propagateDistribution, distributionPatternTexScale,
    distributionPatternRotation, blendStr, blendParms, detailTextureType;
extern zuPropertyInfo roadTemplateName, stampFileName;
extern zuPropertyInfo origin, parallel, numSides, tcFromMesh;
extern zuPropertyInfo uvType, projectionAngle;
extern zuPropertyInfo imageSourceType, clampDistributionToEdge;
extern zuPropertyInfo resolution, seed, bias, gain;
// One set each of Rocky, RawNoise and Marble.
struct generatorSet_t {
  zuPropertyInfo frequency, octaves, persistence, scaleFactor;
};
extern generatorSet_t rocky, rawNoise, marble;
extern zuPropertyInfo fileName;
extern zuPropertyInfo geometryResolution, altitudeLower, slopeLower, altitudeUpper, slopeUpper;

}  // namespace desc
}  // namespace zuSurfaceTree
