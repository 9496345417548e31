// The engine's declaration types: name, class, flags and precache function of each, in the
// order that fixes their handles.
#include "framework/decls/types/DeclTypeTable.h"

#include "corelib/data/Dict.h"
#include "effects/DeclEffect.h"
#include "framework/decls/templates/DeclTemplate.h"
#include "framework/decls/types/DeclAF.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclDecal.h"
#include "framework/decls/types/DeclEntityDef.h"
#include "framework/decls/types/DeclImposter.h"
#include "framework/decls/types/DeclLocStr.h"
#include "framework/decls/types/DeclModelExport.h"
#include "framework/decls/types/DeclSkin.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "framework/decls/types/DeclTable.h"
#include "framework/decls/types/DeclTypeCommon.h"
#include "renderer/Material.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "sound/SoundShader.h"

namespace {

// Looks up, without making a default, every declaration named by a pair whose key starts with
// prefix; handleField picks the type out of the handle record.
template <int32_t declTypeHandles_t::*handleField>
void CacheByPrefix(const kyDict& dict, const char* prefix, const char* trace) {
  // The handle is read from the manager at the time of the call, so the manager must exist and
  // have its handle record filled by then. Taking the field as a template argument fixes which
  // type is searched while its number stays a run-time value.
  DeclType_CacheByPrefix(dict, prefix, declManager->GetDeclTypeHandles().*handleField, trace);
}

// Binds the type and prefix, leaving the dictionary as the one parameter, the shape the info
// record takes for its precache function. Being a prefix match, a key such as ambientCubeMap2 is
// followed too.
void CacheCubeMaps(const kyDict& d) {
  CacheByPrefix<&declTypeHandles_t::ambientCubeMap>(d, "ambientCubeMap", "Precaching ambient cube map %s\n");
}

}  // namespace

// These records come before the type objects that hold their addresses: within one source file
// such globals are constructed from top to bottom, so each record is ready when its type object is
// built. An entry without a third argument names no precache function.
zuDeclInfo declTableInfo("table", 0x45);
zuDeclInfo declMaterialInfo("material", 0x41, kyMaterial::PrecacheFromDictionary);
zuDeclInfo declSkinInfo("skin", 0x41, kyDeclSkin::CacheFromDict);
zuDeclInfo declSoundShaderInfo("sound", 0x41, kySoundShader::CacheFromDict);
zuDeclInfo declEntityDefInfo("entityDef", 0x41, kyDeclEntityDef::CacheFromDict);
zuDeclInfo declEffectsInfo("effect", 0x41, woDeclEffect::CacheFromDict);
zuDeclInfo declAFInfo("articulatedFigure", 0x41, kyDeclAF::CacheFromDict);
zuDeclInfo declAtmosphereInfo("atmosphere", 0x01);
// The only entry whose precache function is local to this unit; the others that have one pass a
// static member of their class.
zuDeclInfo declAmbientCubeMapInfo("ambientCubeMap", 0x01, CacheCubeMaps);
zuDeclInfo declStuffTypeInfo("stuffType", 0x01);
zuDeclInfo declDecalInfo("decal", 0x01, zuDeclDecal::CacheFromDict);
zuDeclInfo declSurfaceTypeInfo("surfaceType", 0x04);
zuDeclInfo declSurfaceTypeMapInfo("surfaceTypeMap", 0x01);
zuDeclInfo declRenderProgramInfo("renderProgram", 0x01);
zuDeclInfo declRenderBindingInfo("renderBinding", 0x01);
zuDeclInfo declTemplateInfo("template", 0x40);
zuDeclInfo declImposterInfo("imposter", 0x01, zuDeclImposter::CacheFromDict);
zuDeclInfo declImposterGeneratorInfo("imposterGenerator", 0x01);
zuDeclInfo declLocStrInfo("locString", 0x44);
zuDeclInfo declModelExportInfo("modelExport", 0x01);

namespace {

// Each object ties a declaration class to its record through template arguments. They are private
// to this unit and leave it only as pointers from Decl_GetEngineType.
kyDeclTypeTemplate<kyDeclTable, &declTableInfo> tableType;
kyDeclTypeTemplate<kyMaterial, &declMaterialInfo> materialType;
kyDeclTypeTemplate<kyDeclSkin, &declSkinInfo> skinType;
kyDeclTypeTemplate<kySoundShader, &declSoundShaderInfo> soundType;
kyDeclTypeTemplate<kyDeclEntityDef, &declEntityDefInfo> entityDefType;
kyDeclTypeTemplate<woDeclEffect, &declEffectsInfo> effectType;
kyDeclTypeTemplate<kyDeclAF, &declAFInfo> figureType;
kyDeclTypeTemplate<zuDeclAtmosphere, &declAtmosphereInfo> atmosphereType;
kyDeclTypeTemplate<zuDeclAmbientCubeMap, &declAmbientCubeMapInfo> cubeMapType;
kyDeclTypeTemplate<zuDeclStuffType, &declStuffTypeInfo> stuffType;
kyDeclTypeTemplate<zuDeclDecal, &declDecalInfo> decalType;
kyDeclTypeTemplate<zuDeclSurfaceType, &declSurfaceTypeInfo> surfaceType;
kyDeclTypeTemplate<zuDeclSurfaceTypeMap, &declSurfaceTypeMapInfo> surfaceTypeMapType;
kyDeclTypeTemplate<zuDeclRenderProgram, &declRenderProgramInfo> renderProgramType;
kyDeclTypeTemplate<zuDeclRenderBinding, &declRenderBindingInfo> renderBindingType;
kyDeclTypeTemplate<zuDeclTemplate, &declTemplateInfo> templateType;
kyDeclTypeTemplate<zuDeclImposter, &declImposterInfo> imposterType;
kyDeclTypeTemplate<zuDeclImposterGenerator, &declImposterGeneratorInfo> imposterGeneratorType;
kyDeclTypeTemplate<zuDeclLocStr, &declLocStrInfo> locStrType;
kyDeclTypeTemplate<zuDeclModelExport, &declModelExportInfo> modelExportType;

// The position is the handle: tableType is 0, materialType 1, modelExportType 19. Moving an entry
// renumbers types. Too many entries would not compile, but too few would leave null pointers at
// the end, so the constant and the list change together.
kyDeclTypeInterface* const engineTypes[DECL_NUM_ENGINE_TYPES] = {
    &tableType,          &materialType,         &skinType,         &soundType,       &entityDefType,
    &effectType,         &figureType,           &atmosphereType,   &cubeMapType,     &stuffType,
    &decalType,          &surfaceType,          &surfaceTypeMapType, &renderProgramType, &renderBindingType,
    &templateType,       &imposterType,         &imposterGeneratorType, &locStrType, &modelExportType};

}  // namespace

// The handle is tested before the array is read, so -1 or 20 gives null and a caller must be ready
// for it.
kyDeclTypeInterface* Decl_GetEngineType(int handle) {
  return handle >= 0 && handle < DECL_NUM_ENGINE_TYPES ? engineTypes[handle] : nullptr;
}
