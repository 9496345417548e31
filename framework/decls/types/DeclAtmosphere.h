// Atmospheres: a map's sky, sun, fog, wind, post-process colours, precipitation and cloud layers,
// which the render world reads and the atmosphere editor edits and saves.
#pragma once

#include "corelib/containers/List.h"
#include "framework/decls/DeclManager.h"

class kyFile;
class kyImage;
class kyMaterial;
class kyParser;
class kyRenderModel;
class woDeclEffect;
class zuDeclAmbientCubeMap;

struct zuPostProcessParms {
  float tint[3] = {1.0f, 1.0f, 1.0f};
  float saturation = 1.0f;
  float contrast = 1.0f;
  float glareParms[4] = {0.84f, 1.0f, 0.0f, 1.0f};
  float glareBases[4] = {0.3f, 0.3f, 0.0f, 1.0f};
};

struct zuCloudLayer {
  const kyMaterial* material = nullptr;
  int32_t style = 0;  // 0 "old", 1 "skybox"
  float parms[12] = {};
};

// Rain, snow, splashes or model-borne precipitation.
struct zuPrecipitationParameters {
  enum { PT_NONE, PT_RAIN, PT_SNOW, PT_SPLASH, PT_MODEL_RAIN, PT_MODEL_SNOW, PT_NUM_TYPES };

  int32_t type = PT_NONE;
  int32_t maxParticles = 0;
  float heightMin = 0, heightMax = 0;
  float weightMin = 0, weightMax = 0;  // for splashes: how fast a splash grows
  float windScale = 0, gustWindScale = 0;
  float fallMin = 0, fallMax = 0;
  float timeMin = 0, timeMax = 0;
  float tumbleStrength = 0;
  float precipitationDistance = 0;
  const kyMaterial* material = nullptr;
  kyRenderModel* model = nullptr;
  const woDeclEffect* effect = nullptr;

  // The defaults of the layer's current type (a type outside the table counts as none).
  void SetDefaults();
  bool Parse(kyParser& src);
  void Write(kyFile* f) const;
};

class zuDeclAtmosphere : public kyDecl {
public:
  static constexpr int MAX_PRECIPITATION_LAYERS = 2;

  zuDeclAtmosphere();
  ~zuDeclAtmosphere() override = default;
  const char* DefaultDefinition() const override { return "{\n}"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(*this); }

  // The editor's operations.
  void Write(kyFile* f) const;
  void Save();
  bool SetSkyGradientImage(const char* imageName);
  void UpdateSunDirection();
  // Both the block and the copy the renderer reads; marks the atmosphere modified.
  void SetPostProcessParms(const zuPostProcessParms& parms);
  // Appends a layer and returns its index; marks the atmosphere modified.
  int AddCloudLayer(const zuCloudLayer& layer);
  // Removes the layer at index (the later ones move up); any index marks the atmosphere modified.
  void RemoveCloudLayer(int index);

  bool modified = false;
  const kyMaterial* sunMaterial = nullptr;
  float sunDir[3] = {};
  float sunAzimuth = 0.0f;
  float sunZenith = 0.0f;
  float sunColor[3] = {};
  float sunHaloScale = 0.4f;
  float sunHaloBias = 0.0f;
  const kyMaterial* sunSpriteMaterial = nullptr;
  float sunSpriteSize = 12600.0f;
  const kyMaterial* sunFlareMaterial = nullptr;
  float sunFlareSize = 0.0f;
  float sunFlareTime = 0.0f;
  bool enableSunFlareAziZen = false;
  float sunFlareAzi = 0.0f;
  float sunFlareZen = 0.0f;
  zuPostProcessParms postProcessParms;
  zuPostProcessParms currentPostProcessParms;
  float fogDistHalf = 8000.0f;
  float fogHeightHalf = 400.0f;
  float fogHeightOffset = 1000.0f;
  float fogColor[3] = {};
  float fogStart = 30000.0f;
  float fogEnd = 40000.0f;
  const kyMaterial* atmosphereMaterial = nullptr;
  const zuDeclAmbientCubeMap* ambientCubeMap = nullptr;
  kyImage* skyGradientImage = nullptr;
  float farClip = 0.0f;
  bool isNight = false;
  bool drawAtmosphereLast = true;
  float minSpecShadowColor[3] = {0.75f, 0.75f, 0.75f};
  float windAngle = 0.0f;
  float windAngleDev = 10.0f;
  float windStrength = 100.0f;
  float windStrengthDev = 20.0f;
  kyList<zuCloudLayer> cloudLayers{16};
  int32_t numPrecipitationLayers = 0;
  zuPrecipitationParameters precipitationLayers[MAX_PRECIPITATION_LAYERS];

private:
  bool ParsePostProcessParms(kyParser& src);
  bool ParseCloudLayer(kyParser& src);
  // The sun's azimuth and zenith from a freshly read direction.
  void SunAnglesFromDirection();
};
