// Atmospheres: reading, and the sun angles of a direction read.
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclAtmosphereLookups.h"

#include <cmath>

#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "effects/DeclEffect.h"
#include "framework/decls/types/DeclTypeCommon.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"

namespace {

// Turns the text of an atmosphere into the fields of zuDeclAtmosphere. FreeData puts the defaults
// in place, for the constructor too, and Parse then overwrites the fields whose keys occur in the
// text. Nested blocks go to ParsePostProcessParms, ParseCloudLayer and
// zuPrecipitationParameters::Parse, which read on from the same kyParser and consume their block
// up to its closing brace. An unknown key or a failed strict reference makes a block reader return
// false, and Parse passes that on, leaving the fields set so far as they are. A sun direction is
// normalised and turned into angles as soon as it is read.
constexpr float RAD2DEG = 57.295776f;
constexpr float MIN_SUN_LENGTH = 1.1920929e-07f;

// Reduces an angle in degrees into [0, 360).
float Reduce360(float a) {
  // The floor makes one formula serve both sides: 725 loses two turns and gives 5, while -90 has a
  // floor of -1 and gains a turn to give 270. Values already in range skip the arithmetic and keep
  // their exact bits.
  if (a >= 360.0f || a < 0.0f) {
    a -= std::floor(a / 360.0f) * 360.0f;
  }
  return a;
}

// The name token after a keyword; false at the end of the text.
bool ReadName(kyParser& src, kyToken& name) { return src.ReadToken(&name); }

}  // namespace

using zuAtmosphereLookups::FindMaterial;
using zuAtmosphereLookups::LoadSkyGradient;
using zuAtmosphereLookups::Usable;

//===================== precipitation =====================

bool zuPrecipitationParameters::Parse(kyParser& src) {
  // The defaults go in before any key is read, so a key left out of the block keeps the default.
  // They are those of the type the layer holds on entry, which is PT_NONE after FreeData.
  SetDefaults();
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  struct floatKey_t {
    const char* name;
    float zuPrecipitationParameters::*field;
  };
  // Each row ties a key to a member pointer, so one loop serves all the plain floats. A new float
  // field needs a row here, a line in Write and a value in SetDefaults.
  static const floatKey_t floats[] = {
      {"heightMin", &zuPrecipitationParameters::heightMin},
      {"heightMax", &zuPrecipitationParameters::heightMax},
      {"weightMin", &zuPrecipitationParameters::weightMin},
      {"weightMax", &zuPrecipitationParameters::weightMax},
      {"timeMin", &zuPrecipitationParameters::timeMin},
      {"timeMax", &zuPrecipitationParameters::timeMax},
      {"windScale", &zuPrecipitationParameters::windScale},
      {"gustWindScale", &zuPrecipitationParameters::gustWindScale},
      {"fallMin", &zuPrecipitationParameters::fallMin},
      {"fallMax", &zuPrecipitationParameters::fallMax},
      {"tumbleStrength", &zuPrecipitationParameters::tumbleStrength},
      {"precipitationDistance", &zuPrecipitationParameters::precipitationDistance},
  };
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (token.CompareNoCase("type") == 0) {
      // This stores the number and nothing else. The defaults are not applied again for the new
      // type, so the other values come from their own keys, wherever these stand in the block.
      type = src.ParseInt();
      continue;
    }
    if (token.CompareNoCase("maxParticles") == 0) {
      maxParticles = src.ParseInt();
      continue;
    }
    bool found = false;
    for (const floatKey_t& k : floats) {
      if (token.CompareNoCase(k.name) == 0) {
        this->*k.field = src.ParseFloat();
        found = true;
        break;
      }
    }
    if (found) {
      continue;
    }
    kyToken name;
    if (token.CompareNoCase("material") == 0) {
      if (!ReadName(src, name)) return false;
      // The reference is strict: the look-up is made without makeDefault, and a null or defaulted
      // material fails the layer and with it the whole atmosphere.
      material = FindMaterial(name.c_str(), false);
      if (!Usable(material)) {
        src.Warning("Failed to load material '%s'", name.c_str());
        return false;
      }
    } else if (token.CompareNoCase("effect") == 0) {
      if (!ReadName(src, name)) return false;
      // A missing manager, an unknown name and a declaration of another class all end up as null
      // here, so the one test below covers the three cases.
      effect = declManager ? dynamic_cast<const woDeclEffect*>(
                                 declManager->FindType(declManager->GetDeclTypeHandles().effect, name.c_str(), false))
                           : nullptr;
      if (!effect) {
        src.Warning("Failed to load effect '%s'", name.c_str());
        return false;
      }
    } else if (token.CompareNoCase("model") == 0) {
      if (!ReadName(src, name)) return false;
      model = renderModelManager ? renderModelManager->FindModel(name.c_str()) : nullptr;
      if (!model || model->IsDefaultModel()) {
        src.Warning("Failed to load model '%s'", name.c_str());
        return false;
      }
    } else {
      src.Warning("zuPrecipitationParameters::Parse : Unknown token: %s", token.c_str());
      return false;
    }
  }
  // The text ended before the closing brace, so the layer counts as failed even if each key in it
  // was good.
  return false;
}

//===================== the atmosphere =====================

zuDeclAtmosphere::zuDeclAtmosphere() { FreeData(); }

// Sets every field back to its default. Parse appends cloud layers and counts precipitation layers
// on from what it finds, so this has to run before a text is read into an atmosphere that was
// already filled. The default names used here must match those in Write, which compares pointers
// to decide whether a reference is worth writing.
void zuDeclAtmosphere::FreeData() {
  modified = false;
  sunMaterial = FindMaterial("atmospheres/lights/default", true);
  for (float& v : sunDir) v = 0.0f;
  sunAzimuth = sunZenith = 0.0f;
  for (float& v : sunColor) v = 0.0f;
  sunHaloScale = 0.4f;
  sunHaloBias = 0.0f;
  sunSpriteMaterial = FindMaterial("atmospheres/sprites/sundisc", true);
  sunSpriteSize = 12600.0f;
  sunFlareMaterial = FindMaterial("atmospheres/sprites/sundisk_flare", true);
  sunFlareSize = sunFlareTime = 0.0f;
  enableSunFlareAziZen = false;
  sunFlareAzi = sunFlareZen = 0.0f;
  postProcessParms = zuPostProcessParms();
  // The two blocks start out equal; the later writers of postProcessParms refresh this copy as
  // well.
  currentPostProcessParms = postProcessParms;
  fogDistHalf = 8000.0f;
  fogHeightHalf = 400.0f;
  fogHeightOffset = 1000.0f;
  for (float& v : fogColor) v = 0.0f;
  fogStart = 30000.0f;
  fogEnd = 40000.0f;
  atmosphereMaterial = FindMaterial("atmospheres/default", true);
  ambientCubeMap = declManager ? dynamic_cast<const zuDeclAmbientCubeMap*>(declManager->FindType(
                                     declManager->GetDeclTypeHandles().ambientCubeMap, "_default", true))
                               : nullptr;
  // This image stands for "no sky gradient chosen": Write compares against it and leaves the key
  // out.
  skyGradientImage = imageManager ? imageManager->normalCubeMapImage : nullptr;
  farClip = 0.0f;
  isNight = false;
  drawAtmosphereLast = true;
  minSpecShadowColor[0] = minSpecShadowColor[1] = minSpecShadowColor[2] = 0.75f;
  windAngle = 0.0f;
  windAngleDev = 10.0f;
  windStrength = 100.0f;
  windStrengthDev = 20.0f;
  cloudLayers.Clear();
  numPrecipitationLayers = 0;
  for (zuPrecipitationParameters& layer : precipitationLayers) {
    // The type has to be cleared first, because SetDefaults picks its row by the layer's current
    // type. In the other order a former rain layer would keep the rain values under type PT_NONE.
    layer.type = zuPrecipitationParameters::PT_NONE;
    layer.SetDefaults();
  }
}

// The azimuth is measured from +y towards +x, hence atan2 with x first: (1, 0, 0) gives 90 and
// (-1, 0, 0) gives -90, reduced to 270. The value called zenith is the elevation from the
// horizontal plane, from 0 to 90, so a z of 0.5 gives 30. UpdateSunDirection uses the same
// convention.
void zuDeclAtmosphere::SunAnglesFromDirection() {
  const float length = std::sqrt(sunDir[0] * sunDir[0] + sunDir[1] * sunDir[1] + sunDir[2] * sunDir[2]);
  // A direction of nearly no length is left undivided, which keeps NaN out of sunDir. For (0, 0,
  // 0) both angles come out as 0.
  if (length >= MIN_SUN_LENGTH) {
    for (float& v : sunDir) v /= length;
  }
  sunAzimuth = Reduce360(std::atan2(sunDir[0], sunDir[1]) * RAD2DEG);
  const float z = sunDir[2];
  // Rounding in the division can push z slightly past 1, where asin returns NaN, so the ends are
  // answered without calling it.
  const float elevation = z <= -1.0f ? -90.0f : (z >= 1.0f ? 90.0f : std::asin(z) * RAD2DEG);
  sunZenith = std::fabs(elevation);
}

bool zuDeclAtmosphere::ParsePostProcessParms(kyParser& src) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      // The copy is refreshed only once the block is complete. A block that fails halfway has
      // changed postProcessParms but not currentPostProcessParms.
      currentPostProcessParms = postProcessParms;
      return true;
    }
    if (token.CompareNoCase("tint") == 0) {
      src.Parse1DMatrix(3, postProcessParms.tint);
    } else if (token.CompareNoCase("saturation") == 0) {
      postProcessParms.saturation = src.ParseFloat();
    } else if (token.CompareNoCase("contrast") == 0) {
      postProcessParms.contrast = src.ParseFloat();
    } else if (token.CompareNoCase("glareParms") == 0) {
      src.Parse1DMatrix(4, postProcessParms.glareParms);
    } else if (token.CompareNoCase("glareBases") == 0) {
      src.Parse1DMatrix(4, postProcessParms.glareBases);
    } else {
      src.Warning("zuDeclAtmosphere::ParsePostProcessParms : Unknown token: %s", token.c_str());
      return false;
    }
  }
  return false;
}

bool zuDeclAtmosphere::ParseCloudLayer(kyParser& src) {
  kyToken name;
  if (!ReadName(src, name)) {
    return false;
  }
  zuCloudLayer layer;
  // Unlike the strict references, this one is looked up with makeDefault and not tested, so an
  // unusable material does not fail the layer.
  layer.material = FindMaterial(name.c_str(), true);
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      // The layer is built in a local and appended at its closing brace, so a block that fails
      // leaves no half-read layer in the list.
      cloudLayers.Append(layer);
      return true;
    }
    if (token.CompareNoCase("style") == 0) {
      kyToken style;
      if (!src.ReadToken(&style)) return false;
      if (style.CompareNoCase("old") == 0) {
        layer.style = 0;
      } else if (style.CompareNoCase("skybox") == 0) {
        layer.style = 1;
      } else {
        src.Warning("zuDeclAtmosphere::ParseCloudLayer : Unknown style: %s", style.c_str());
        return false;
      }
    } else if (token.CompareNoCase("parms") == 0) {
      // The layer holds twelve values; a longer list is refused rather than read past them.
      const int n = src.ParseInt();
      if (n < 0 || n > 12) {
        src.Warning("zuDeclAtmosphere::ParseCloudLayer : %d parameters, at most 12", n);
        return false;
      }
      // Values beyond the count keep the zeros of the initialiser: a count of 3 fills parms[0] to
      // parms[2] and leaves the other nine at 0.
      if (!src.Parse1DMatrix(n, layer.parms)) return false;
    } else {
      src.Warning("zuDeclAtmosphere::ParseCloudLayer : Unknown token: %s", token.c_str());
      return false;
    }
  }
  return false;
}

bool zuDeclAtmosphere::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  kyToken token;
  // Whatever stands before the opening brace, such as the type word and name that Write puts
  // there, is passed over.
  src.SkipUntilString("{", &token);

  struct floatKey_t {
    const char* name;
    float zuDeclAtmosphere::*field;
  };
  // Keys that need no more than one ParseFloat belong in this table; those that need reducing,
  // checking or a derived value have a branch of their own further down.
  static const floatKey_t floats[] = {
      {"sunHaloScale", &zuDeclAtmosphere::sunHaloScale},   {"sunHaloBias", &zuDeclAtmosphere::sunHaloBias},
      {"sunSpriteSize", &zuDeclAtmosphere::sunSpriteSize}, {"sunFlareSize", &zuDeclAtmosphere::sunFlareSize},
      {"sunFlareTime", &zuDeclAtmosphere::sunFlareTime},   {"fogDistHalf", &zuDeclAtmosphere::fogDistHalf},
      {"fogHeightHalf", &zuDeclAtmosphere::fogHeightHalf}, {"fogHeightOffset", &zuDeclAtmosphere::fogHeightOffset},
      {"fogStart", &zuDeclAtmosphere::fogStart},           {"fogEnd", &zuDeclAtmosphere::fogEnd},
      {"farClip", &zuDeclAtmosphere::farClip},             {"windAngle", &zuDeclAtmosphere::windAngle},
      {"windAngleDev", &zuDeclAtmosphere::windAngleDev},   {"windStrength", &zuDeclAtmosphere::windStrength},
      {"windStrengthDev", &zuDeclAtmosphere::windStrengthDev},
  };
  struct boolKey_t {
    const char* name;
    bool zuDeclAtmosphere::*field;
  };
  static const boolKey_t bools[] = {
      {"enableSunFlareAziZen", &zuDeclAtmosphere::enableSunFlareAziZen},
      {"isNight", &zuDeclAtmosphere::isNight},
      {"drawAtmosphereLast", &zuDeclAtmosphere::drawAtmosphereLast},
  };
  // Strict material references: the name must be a material that is not defaulted.
  struct materialKey_t {
    const char* name;
    const kyMaterial* zuDeclAtmosphere::*field;
    const char* failure;
  };
  static const materialKey_t materials[] = {
      {"sunMaterial", &zuDeclAtmosphere::sunMaterial, "Failed to load sunMaterial '%s'"},
      {"sunSpriteMaterial", &zuDeclAtmosphere::sunSpriteMaterial, "Failed to load sunSpriteMaterial '%s'"},
      {"atmosphereMaterial", &zuDeclAtmosphere::atmosphereMaterial, "Failed to load atmosphereMaterial '%s'"},
  };

  while (src.ReadToken(&token)) {
    if (token == "}") {
      break;
    }
    bool handled = false;
    for (const floatKey_t& k : floats) {
      if (token.CompareNoCase(k.name) == 0) {
        this->*k.field = src.ParseFloat();
        handled = true;
        break;
      }
    }
    for (const boolKey_t& k : bools) {
      // These loops run on after a match, so the handled test comes first: once a key has consumed
      // its value, token must not be matched again.
      if (!handled && token.CompareNoCase(k.name) == 0) {
        this->*k.field = src.ParseBool();
        handled = true;
      }
    }
    for (const materialKey_t& k : materials) {
      if (!handled && token.CompareNoCase(k.name) == 0) {
        kyToken name;
        if (!ReadName(src, name)) return false;
        const kyMaterial* m = FindMaterial(name.c_str(), false);
        if (!Usable(m)) {
          src.Warning(k.failure, name.c_str());
          return false;
        }
        // The field is assigned after the test, so a failed look-up leaves the former material in
        // place.
        this->*k.field = m;
        handled = true;
      }
    }
    if (handled) {
      continue;
    }
    if (token.CompareNoCase("sunDir") == 0) {
      src.Parse1DMatrix(3, sunDir);
      // The angles must follow the direction at once, since the text carries only sunDir and no
      // key sets sunAzimuth or sunZenith.
      SunAnglesFromDirection();
    } else if (token.CompareNoCase("sunColor") == 0) {
      src.Parse1DMatrix(3, sunColor);
    } else if (token.CompareNoCase("fogColor") == 0) {
      src.Parse1DMatrix(3, fogColor);
    } else if (token.CompareNoCase("sunFlareMaterial") == 0) {
      kyToken name;
      if (!ReadName(src, name)) return false;
      // This key asks with makeDefault and stores the result before testing it, so on failure the
      // field has already changed.
      sunFlareMaterial = FindMaterial(name.c_str(), true);
      if (!Usable(sunFlareMaterial)) {
        src.Warning("Failed to load material '%s'", name.c_str());
        return false;
      }
    } else if (token.CompareNoCase("sunFlareAzi") == 0) {
      sunFlareAzi = Reduce360(src.ParseFloat());
    } else if (token.CompareNoCase("sunFlareZen") == 0) {
      sunFlareZen = Reduce360(src.ParseFloat());
      // The angle is brought into a signed range, above -180 and up to 180: both 350 and -10 end
      // up as -10, and 180 stays 180.
      if (sunFlareZen > 180.0f) sunFlareZen -= 360.0f;
    } else if (token.CompareNoCase("postProcessParms") == 0) {
      if (!ParsePostProcessParms(src)) return false;
    } else if (token.CompareNoCase("ambientCubeMap") == 0) {
      kyToken name;
      if (!ReadName(src, name)) return false;
      const kyDecl* decl =
          declManager ? declManager->FindType(declManager->GetDeclTypeHandles().ambientCubeMap, name.c_str(), false)
                      : nullptr;
      if (!Usable(decl)) {
        src.Warning("Failed to load ambientCubeMap '%s'", name.c_str());
        return false;
      }
      ambientCubeMap = dynamic_cast<const zuDeclAmbientCubeMap*>(decl);
    } else if (token.CompareNoCase("skyGradientImage") == 0) {
      kyToken name;
      if (!ReadName(src, name)) return false;
      skyGradientImage = LoadSkyGradient(name.c_str());
      // A null image, as when there is no image manager, and a defaulted one are refused alike.
      if (!skyGradientImage || skyGradientImage->defaulted) {
        src.Warning("Failed to load skyGradientImage '%s'", name.c_str());
        return false;
      }
    } else if (token.CompareNoCase("cloudLayer") == 0) {
      if (!ParseCloudLayer(src)) return false;
    } else if (token.CompareNoCase("precipitationLayer") == 0) {
      // Two layers are all the record holds and the text can address.
      if (numPrecipitationLayers >= MAX_PRECIPITATION_LAYERS) {
        src.Warning("zuDeclAtmosphere::Parse : more than %d precipitation layers", MAX_PRECIPITATION_LAYERS);
        return false;
      }
      if (!precipitationLayers[numPrecipitationLayers].Parse(src)) return false;
      // The count moves on only after a layer has been read in full, so the failed layer is not
      // counted.
      numPrecipitationLayers++;
    } else {
      src.Warning("zuDeclAtmosphere::Parse : Unknown token: %s", token.c_str());
      return false;
    }
  }
  // The fields now come from the text, so Save has nothing to do until an edit sets the flag
  // again.
  modified = false;
  return true;
}

