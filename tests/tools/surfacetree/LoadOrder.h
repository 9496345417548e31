// What the surface-tree registrations hold after a load, in load order: the class names of the
// type list and the keys of the descriptor list. The registration tests compare both with what a
// test program and what the plug-in itself hold.
#pragma once

#include <string>
#include <vector>

inline const std::vector<std::string>& SurfaceTreeClassesInLoadOrder() {
  static const std::vector<std::string> classes = {
      "zuClass", "zuDictionary", "zuEditable", "zuSerializable", "zuMetaData", "zuNode", "zuRootNode",
      "zuNode_Visual", "zuControlPoint", "zuRoad", "zuStampNode", "zuWindingProjector", "zuImageRenderer",
      "zuImageSource", "zuImageProperties", "zuImage", "zuImage_Generator_Properties", "zuImage_Generator",
      "zuImage_Generator_Rocky_Properties", "zuImage_Generator_Rocky", "zuImage_Generator_RawNoise_Properties",
      "zuImage_Generator_RawNoise", "zuImage_Generator_Marble_Properties", "zuImage_Generator_Marble",
      "zuTextureTGA_Properties", "zuTextureTGA", "zuGeometryBased_Properties", "zuGeometryBased",
      "zuDynamicTexture_Properties", "zuDynamicTexture", "zuVonoStamp", "zuNamed"};
  return classes;
}

// The geometry-based source's four widgets have no key.
inline const std::vector<std::string>& SurfaceTreeDescriptorsInLoadOrder() {
  static const std::vector<std::string> keys = {
      "modelName", "stModelName", "overlayImage", "overlayImageAlpha", "detailTexture0", "detailTexture1",
      "detailTexture2", "detailTexture3", "texScale", "texMaskRotation", "texRotation", "clampToEdge", "color",
      "alpha", "inverseAlpha", "rampWidth", "surfaceType", "surfaceTypeTreshhold", "propagateDistribution",
      "distributionPatternTexScale", "distributionPatternRotation", "blendStr", "blendParms", "detailTextureType",
      "roadTemplateName", "stampFileName", "origin", "parallel", "numSides", "tcFromMesh", "uvType",
      "projectionAngle", "imageSourceType", "clampDistributionToEdge", "resolution", "seed", "bias", "gain",
      "frequency", "octaves", "persistence", "scaleFactor", "frequency", "octaves", "persistence", "scaleFactor",
      "frequency", "octaves", "persistence", "scaleFactor", "fileName", "resolution", "", "", "", "", "name"};
  return keys;
}
