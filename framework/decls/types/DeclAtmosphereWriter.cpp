// Atmospheres: the editing operations and the text writer, which the atmosphere editor plug-in
// runs on the engine's own objects too.
#include <cmath>

#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "effects/DeclEffect.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclAtmosphereLookups.h"
#include "framework/decls/types/DeclTypeCommon.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"

namespace {

// Holds the edits made to an atmosphere in memory and turns the result back into declaration text.
// Edits that set the modified flag let Save run; it has Write print the fields into a memory file,
// takes the text from there and puts it in place of the old source. The keys and their layout must
// stay in step with the Parse methods, as the text is read back by them. References equal to the
// defaults are left out, so reading relies on FreeData and SetDefaults having put the same
// defaults in place.
constexpr float DEG2RAD = 0.017453292f;

using zuAtmosphereLookups::FindMaterial;
using zuAtmosphereLookups::Usable;

// A reference is written only when reading it back finds the same usable declaration: a default
// reference, or one to a declaration that does not exist, is left to the defaults.
bool Writable(const kyDecl* decl, const kyDecl* defaultDecl) { return Usable(decl) && decl != defaultDecl; }

}  // namespace

//===================== precipitation =====================

void zuPrecipitationParameters::SetDefaults() {
  model = nullptr;
  effect = nullptr;
  material = FindMaterial("_default", true);
  // The type indexes the table below, so a number outside the enum, such as 9 or -1, is turned
  // into PT_NONE first.
  if (type < PT_NONE || type >= PT_NUM_TYPES) {
    type = PT_NONE;
  }
  struct defaults_t {
    int32_t maxParticles;
    float heightMin, heightMax, weightMin, weightMax, windScale, gustWindScale, fallMin, fallMax, tumble;
  };
  // The rows stand in the order of the enum, and a new type needs its row at the same place. Type
  // 1, PT_RAIN, takes the second row: 4000 particles, heights 50 to 250, weights 1.5 to 2.5, wind
  // 70 with gusts 100, fall 700 to 900 and no tumbling.
  static const defaults_t table[PT_NUM_TYPES] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          {4000, 50, 250, 1.5f, 2.5f, 70, 100, 700, 900, 0},
      {4000, 3, 5, 1.5f, 2.5f, 36, 40, 55, 105, 24}, {4000, 2, 3, 15, 20, 0, 0, 5, 10, 0},
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  const defaults_t& d = table[type];
  maxParticles = d.maxParticles;
  heightMin = d.heightMin, heightMax = d.heightMax;
  weightMin = d.weightMin, weightMax = d.weightMax;
  windScale = d.windScale, gustWindScale = d.gustWindScale;
  fallMin = d.fallMin, fallMax = d.fallMax;
  // The times and the distance are the same for every type and so have no column in the table.
  timeMin = 0.0f, timeMax = 500.0f;
  tumbleStrength = d.tumble;
  precipitationDistance = 1000.0f;
  // Only the two model types get a model; for the others, or without a model manager, it stays
  // null as set at the top.
  if (renderModelManager && type == PT_MODEL_RAIN) {
    model = renderModelManager->FindModel("models/effects/rain.obj");
  } else if (renderModelManager && type == PT_MODEL_SNOW) {
    model = renderModelManager->FindModel("models/effects/snow.obj");
  }
}

// Prints the numbers even where they equal the defaults, because Parse does not apply a type's
// defaults after reading the type. Each key must be one that Parse knows, since an unknown one
// fails the layer.
void zuPrecipitationParameters::Write(kyFile* f) const {
  f->WriteFloatString("\tprecipitationLayer {\n");
  f->WriteFloatString("\t\ttype %i\n", type);
  f->WriteFloatString("\t\tmaxParticles %i\n", maxParticles);
  f->WriteFloatString("\t\theightMin %f\n", heightMin);
  f->WriteFloatString("\t\theightMax %f\n", heightMax);
  f->WriteFloatString("\t\tweightMin %f\n", weightMin);
  f->WriteFloatString("\t\tweightMax %f\n", weightMax);
  f->WriteFloatString("\t\ttimeMin %f\n", timeMin);
  f->WriteFloatString("\t\ttimeMax %f\n", timeMax);
  f->WriteFloatString("\t\twindScale %f\n", windScale);
  f->WriteFloatString("\t\tgustWindScale %f\n", gustWindScale);
  f->WriteFloatString("\t\tfallMin %f\n", fallMin);
  f->WriteFloatString("\t\tfallMax %f\n", fallMax);
  f->WriteFloatString("\t\ttumbleStrength %f\n", tumbleStrength);
  f->WriteFloatString("\t\tprecipitationDistance %f\n", precipitationDistance);
  // The default material ("_default") reads back through the lenient defaults; naming it would
  // make the strict read fail when it is not a real material.
  if (Writable(material, FindMaterial("_default", true))) {
    f->WriteFloatString("\t\tmaterial \"%s\"\n", material->GetName());
  }
  if (effect) {
    f->WriteFloatString("\t\teffect \"%s\"\n", effect->GetName());
  }
  // The model is named even when it is the type's own default: on reading, SetDefaults has run
  // before the type is known, so this line is what brings it back.
  if (model) {
    f->WriteFloatString("\t\tmodel \"%s\"\n", model->Name());
  }
  f->WriteFloatString("\t}\n");
}

//===================== the atmosphere =====================

void zuDeclAtmosphere::UpdateSunDirection() {
  // The inverse of SunAnglesFromDirection, for angles in degrees. Azimuth 90 and zenith 30 give
  // (0.866, 0, 0.5), and the result has unit length by construction. The modified flag is not
  // touched here, so the caller has to set it for Save to act.
  const float a = sunAzimuth * DEG2RAD, e = sunZenith * DEG2RAD;
  sunDir[0] = std::sin(a) * std::cos(e);
  sunDir[1] = std::cos(a) * std::cos(e);
  sunDir[2] = std::sin(e);
}

bool zuDeclAtmosphere::SetSkyGradientImage(const char* imageName) {
  // The new image replaces the old one even if loading failed, and the atmosphere is marked
  // modified either way. Write leaves out a null or defaulted image.
  skyGradientImage = zuAtmosphereLookups::LoadSkyGradient(imageName);
  modified = true;
  return skyGradientImage && !skyGradientImage->defaulted;
}

void zuDeclAtmosphere::SetPostProcessParms(const zuPostProcessParms& parms) {
  postProcessParms = parms;
  currentPostProcessParms = parms;
  modified = true;
}

int zuDeclAtmosphere::AddCloudLayer(const zuCloudLayer& layer) {
  modified = true;
  return cloudLayers.Append(layer);
}

void zuDeclAtmosphere::RemoveCloudLayer(int index) {
  modified = true;
  // An index outside the list removes nothing: with three layers, -1 and 3 are both ignored.
  if (index >= 0 && index < cloudLayers.Num()) {
    cloudLayers.RemoveIndex(index);
  }
}

void zuDeclAtmosphere::Write(kyFile* f) const {
  // Looked up by the same names as in FreeData, so that an untouched field holds the same pointer
  // and Writable can recognise it.
  const kyMaterial* defaultSun = FindMaterial("atmospheres/lights/default", true);
  const kyMaterial* defaultSprite = FindMaterial("atmospheres/sprites/sundisc", true);
  const kyMaterial* defaultFlare = FindMaterial("atmospheres/sprites/sundisk_flare", true);
  const kyMaterial* defaultAtmosphere = FindMaterial("atmospheres/default", true);
  const kyDecl* defaultCubeMap =
      declManager ? declManager->FindType(declManager->GetDeclTypeHandles().ambientCubeMap, "_default", true) : nullptr;

  f->WriteFloatString("atmosphere %s {\n", GetName());
  if (Writable(sunMaterial, defaultSun)) f->WriteFloatString("\tsunMaterial \"%s\"\n", sunMaterial->GetName());
  // The direction is written and the angles are not; Parse derives them again. After changing the
  // angles, UpdateSunDirection must run before this or the change is lost.
  f->WriteFloatString("\tsunDir ( %f %f %f )\n", sunDir[0], sunDir[1], sunDir[2]);
  f->WriteFloatString("\tsunColor ( %f %f %f )\n", sunColor[0], sunColor[1], sunColor[2]);
  f->WriteFloatString("\tsunHaloScale %f\n", sunHaloScale);
  f->WriteFloatString("\tsunHaloBias %f\n", sunHaloBias);
  if (Writable(sunSpriteMaterial, defaultSprite)) {
    f->WriteFloatString("\tsunSpriteMaterial \"%s\"\n", sunSpriteMaterial->GetName());
  }
  f->WriteFloatString("\tsunSpriteSize %f\n", sunSpriteSize);
  if (Writable(sunFlareMaterial, defaultFlare)) {
    f->WriteFloatString("\tsunFlareMaterial \"%s\"\n", sunFlareMaterial->GetName());
  }
  f->WriteFloatString("\tsunFlareSize %f\n", sunFlareSize);
  f->WriteFloatString("\tsunFlareTime %f\n", sunFlareTime);
  f->WriteFloatString("\tenableSunFlareAziZen %d\n", enableSunFlareAziZen ? 1 : 0);
  f->WriteFloatString("\tsunFlareAzi %f\n", sunFlareAzi);
  f->WriteFloatString("\tsunFlareZen %f\n", sunFlareZen);
  // The stored block is written, not currentPostProcessParms, so a change made to the copy alone
  // does not reach the text.
  const zuPostProcessParms& p = postProcessParms;
  f->WriteFloatString("\tpostProcessParms {\n");
  f->WriteFloatString("\t\ttint ( %f %f %f )\n", p.tint[0], p.tint[1], p.tint[2]);
  f->WriteFloatString("\t\tsaturation %f\n", p.saturation);
  f->WriteFloatString("\t\tcontrast %f\n", p.contrast);
  f->WriteFloatString("\t\tglareParms ( %f %f %f %f )\n", p.glareParms[0], p.glareParms[1], p.glareParms[2],
                      p.glareParms[3]);
  f->WriteFloatString("\t\tglareBases ( %f %f %f %f )\n", p.glareBases[0], p.glareBases[1], p.glareBases[2],
                      p.glareBases[3]);
  f->WriteFloatString("\t}\n");
  f->WriteFloatString("\tfogDistHalf %f\n", fogDistHalf);
  f->WriteFloatString("\tfogHeightHalf %f\n", fogHeightHalf);
  f->WriteFloatString("\tfogHeightOffset %f\n", fogHeightOffset);
  f->WriteFloatString("\tfogColor ( %f %f %f )\n", fogColor[0], fogColor[1], fogColor[2]);
  f->WriteFloatString("\tfogStart %f\n", fogStart);
  f->WriteFloatString("\tfogEnd %f\n", fogEnd);
  if (Writable(atmosphereMaterial, defaultAtmosphere)) {
    f->WriteFloatString("\tatmosphereMaterial \"%s\"\n", atmosphereMaterial->GetName());
  }
  if (Writable(ambientCubeMap, defaultCubeMap)) {
    f->WriteFloatString("\tambientCubeMap \"%s\"\n", ambientCubeMap->GetName());
  }
  if (skyGradientImage && !skyGradientImage->defaulted &&
      (!imageManager || skyGradientImage != imageManager->normalCubeMapImage)) {
    f->WriteFloatString("\tskyGradientImage \"%s\"\n", skyGradientImage->GetName());
  }
  f->WriteFloatString("\tfarClip %f\n", farClip);
  f->WriteFloatString("\tisNight %d\n", isNight ? 1 : 0);
  f->WriteFloatString("\tdrawAtmosphereLast %d\n", drawAtmosphereLast ? 1 : 0);
  f->WriteFloatString("\twindAngle %f\n", windAngle);
  f->WriteFloatString("\twindAngleDev %f\n", windAngleDev);
  f->WriteFloatString("\twindStrength %f\n", windStrength);
  f->WriteFloatString("\twindStrengthDev %f\n", windStrengthDev);
  for (int i = 0; i < cloudLayers.Num(); i++) {
    const zuCloudLayer& layer = cloudLayers[i];
    // The key needs a material name after it, so a layer without a material cannot be expressed
    // and is dropped.
    if (!layer.material) continue;
    f->WriteFloatString("\tcloudLayer \"%s\" {\n", layer.material->GetName());
    // A style other than 0 or 1 gets no line and reads back as 0, the initial value of a new
    // layer.
    if (layer.style == 0) {
      f->WriteFloatString("\t\tstyle old\n");
    } else if (layer.style == 1) {
      f->WriteFloatString("\t\tstyle skybox\n");
    }
    // ParseCloudLayer reads the count before the list and refuses more than 12, so this number
    // must match the length of parms.
    f->WriteFloatString("\t\tparms %d ( ", 12);
    for (float v : layer.parms) f->WriteFloatString("%f ", v);
    f->WriteFloatString(")\n");
    f->WriteFloatString("\t}\n");
  }
  for (const zuPrecipitationParameters& layer : precipitationLayers) {
    // Layers are chosen by type, not by numPrecipitationLayers. If the first is PT_NONE and the
    // second is rain, only the rain is written, and it becomes the first layer when read back.
    if (layer.type != zuPrecipitationParameters::PT_NONE) layer.Write(f);
  }
  f->WriteFloatString("}\n\n");
}

void zuDeclAtmosphere::Save() {
  if (!modified || !fileSystem) {
    return;
  }
  kyFile_Memory* f = fileSystem->OpenMemoryFile(GetName());
  if (!f) {
    return;
  }
  // The memory file is the file system's: it goes back to it also when an error interrupts the save.
  try {
    Write(f);
    kyStr text;
    DeclType_FileText(*f, text);
    SetText(text.c_str());
    ReplaceSourceFileText();
    // Cleared last, so that an exception in any step above leaves the atmosphere marked and a
    // later Save tries again.
    modified = false;
  } catch (...) {
    fileSystem->CloseFile(f);
    throw;
  }
  fileSystem->CloseFile(f);
}
