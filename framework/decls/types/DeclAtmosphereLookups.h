// The look-ups an atmosphere's reader and its writer share. The writer is also built into the
// atmosphere editor plug-in, which edits the engine's own objects: the casts are by type handle, as
// the plug-in carries no type information of the engine's classes.
#pragma once

#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/Material.h"

namespace zuAtmosphereLookups {

inline const kyMaterial* FindMaterial(const char* name, bool makeDefault) {
  if (!declManager) return nullptr;
  const int type = declManager->GetDeclTypeHandles().material;
  kyDecl* decl = declManager->FindType(type, name, makeDefault);
  return decl && decl->GetType() == type ? static_cast<const kyMaterial*>(decl) : nullptr;
}

inline bool Usable(const kyDecl* decl) { return decl && decl->GetState() != DS_DEFAULTED; }

// The sky gradient as "clamp forceHighQuality halfSphereMap nopicmip" loads it.
inline kyImage* LoadSkyGradient(const char* name) {
  if (!imageManager) return nullptr;
  imageParms_t parms;
  parms.repeat = TR_CLAMP;
  parms.depth = TD_HIGH_QUALITY;
  parms.cubeFiles = CF_HALFSPHERE;
  parms.allowPicmip = false;
  return imageManager->ImageFromFile(name, parms);
}

}  // namespace zuAtmosphereLookups
