// The surface-tree classes as far as their registration and editable properties go: the named
// nodes and the root, the paintable layers, control points, image slots with their image-properties
// twins, the image sources and the stamp.
#pragma once

#include "tools/common/Editable.h"

namespace zuSurfaceTree {

using zuProperties::zuPropertyValue;
using zuUtility::zuClass;
using zuUtility::zuEditable;
using zuUtility::zuNamed;
using zuUtility::zuSerializable;

class zuNode : public zuNamed {
  ZU_DECLARE_CLASS(zuNode)
};

class zuRootNode : public zuNode {
  ZU_DECLARE_CLASS(zuRootNode)
public:
  zuRootNode();

  zuPropertyValue<kyStr> modelName, stModelName, overlayImage;
  zuPropertyValue<float> overlayImageAlpha;
  zuPropertyValue<kyStr> detailTexture[4];
};

// A paintable layer: an editable without a name, owned by a node of the tree.
class zuNode_Visual : public zuEditable {
  ZU_DECLARE_CLASS(zuNode_Visual)
public:
  // The node whose layer this is; null until the tree places it.
  zuNamed* owner = nullptr;

  zuPropertyValue<kyVec3> color;
  zuPropertyValue<kyVec2> texScale;
  zuPropertyValue<bool> inverseAlpha;
  zuPropertyValue<float> rampWidth, alpha, texRotation;
  zuPropertyValue<bool> clampToEdge;
  zuPropertyValue<kyStr> surfaceType;
  zuPropertyValue<float> surfaceTypeThreshold;
  zuPropertyValue<bool> propagateDistribution;
  zuPropertyValue<kyVec2> distributionPatternTexScale;
  zuPropertyValue<float> distributionPatternRotation;
  zuPropertyValue<kyStr> blendStr;
  zuPropertyValue<kyVec4> blendParms;
  zuPropertyValue<int> detailTextureType;
  zuPropertyValue<float> texMaskRotation;

protected:
  // The sixteen layer properties, run by the projector's and the image renderer's constructors.
  void RegisterVisualProperties();
  void OnBlendStrChanged(const kyStr& oldValue, const kyStr& newValue);
};

class zuRoad : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuRoad)
public:
  zuRoad();
  zuPropertyValue<kyStr> roadTemplateName;
};

class zuStampNode : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuStampNode)
public:
  zuStampNode();
  zuPropertyValue<kyStr> stampFileName;
};

class zuWindingProjector : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuWindingProjector)
public:
  zuWindingProjector();
  zuPropertyValue<kyVec3> origin;
  zuPropertyValue<bool> parallel;
  zuPropertyValue<int> numSides;
  zuPropertyValue<bool> tcFromMesh;
};

class zuImageRenderer : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuImageRenderer)
public:
  zuImageRenderer();
  zuPropertyValue<kyStr> uvType;
  zuPropertyValue<float> projectionAngle;
};

class zuControlPoint : public zuSerializable {
  ZU_DECLARE_CLASS(zuControlPoint)
public:
  kyVec3 position = kyVec3(0.0f, 0.0f, 0.0f);
};

class zuImageProperties : public zuEditable {
  ZU_DECLARE_CLASS(zuImageProperties)
public:
  zuImageProperties();
  zuPropertyValue<kyStr> clampToEdge;  // "0" default, "1" repeat, "2" clamp
};

class zuImage_Generator_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuImage_Generator_Properties)
public:
  zuImage_Generator_Properties();
  zuPropertyValue<int> resolution, seed;
  zuPropertyValue<float> bias, gain;
};

class zuImage_Generator_Rocky_Properties : public zuImage_Generator_Properties {
  ZU_DECLARE_CLASS(zuImage_Generator_Rocky_Properties)
public:
  zuImage_Generator_Rocky_Properties();
  zuPropertyValue<float> frequency;
  zuPropertyValue<int> octaves;
  zuPropertyValue<float> persistence, scaleFactor;
};

class zuImage_Generator_RawNoise_Properties : public zuImage_Generator_Properties {
  ZU_DECLARE_CLASS(zuImage_Generator_RawNoise_Properties)
public:
  zuImage_Generator_RawNoise_Properties();
  zuPropertyValue<float> frequency;
  zuPropertyValue<int> octaves;
  zuPropertyValue<float> persistence, scaleFactor;
};

class zuImage_Generator_Marble_Properties : public zuImage_Generator_Properties {
  ZU_DECLARE_CLASS(zuImage_Generator_Marble_Properties)
public:
  zuImage_Generator_Marble_Properties();
  zuPropertyValue<kyVec2> frequency;
  zuPropertyValue<int> octaves;
  zuPropertyValue<float> persistence;
  zuPropertyValue<kyVec3> scaleFactor;
};

class zuTextureTGA_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuTextureTGA_Properties)
public:
  zuTextureTGA_Properties();
  zuPropertyValue<kyStr> fileName;
};

class zuGeometryBased_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuGeometryBased_Properties)
public:
  zuGeometryBased_Properties();
  zuPropertyValue<int> resolution;
  // Lower and upper limits of altitude and slope: enabled, value, fuzziness each.
  struct limit_t {
    zuPropertyValue<bool> enabled;
    zuPropertyValue<float> value, fuzziness;
  };
  limit_t minAltitude, minSlope, maxAltitude, maxSlope;
};

class zuDynamicTexture_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuDynamicTexture_Properties)
};

// An image slot: names its image-properties class by "imageSourceType" and owns that object.
class zuImage : public zuEditable {
  ZU_DECLARE_CLASS(zuImage)
public:
  zuImage();
  ~zuImage() override;
  zuImageProperties* GetProperties() const { return properties; }
  zuPropertyValue<kyStr> imageSourceType;

private:
  void OnSourceTypeChanged(const kyStr& oldValue, const kyStr& newValue);
  zuImageProperties* properties = nullptr;
};

class zuImageSource : public zuClass {
  ZU_DECLARE_CLASS(zuImageSource)
};
class zuImage_Generator : public zuImageSource {
  ZU_DECLARE_CLASS(zuImage_Generator)
};
class zuImage_Generator_Rocky : public zuImage_Generator {
  ZU_DECLARE_CLASS(zuImage_Generator_Rocky)
};
class zuImage_Generator_RawNoise : public zuImage_Generator {
  ZU_DECLARE_CLASS(zuImage_Generator_RawNoise)
};
class zuImage_Generator_Marble : public zuImage_Generator {
  ZU_DECLARE_CLASS(zuImage_Generator_Marble)
};
class zuTextureTGA : public zuImageSource {
  ZU_DECLARE_CLASS(zuTextureTGA)
};
class zuGeometryBased : public zuImageSource {
  ZU_DECLARE_CLASS(zuGeometryBased)
};
class zuDynamicTexture : public zuImageSource {
  ZU_DECLARE_CLASS(zuDynamicTexture)
};

class zuVonoStamp : public zuSerializable {
  ZU_DECLARE_CLASS(zuVonoStamp)
};

}  // namespace zuSurfaceTree
