// The material object: its reset state, what it owns and frees, and the small queries other code
// asks of it.
#include "renderer/Material.h"

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/types/DeclTypeCommon.h"

kyMaterial::kyMaterial() {
  // The pointers the first FreeData reads must be null before any parse.
  ops = nullptr;
  opTables = nullptr;
  opTablesChecked = 0;
  expressionRegisters = nullptr;
  constantRegisters = nullptr;
  stages = nullptr;
  numStages = 0;
  ResetToDefaults();
  statsCounter = 0;
}

// The stage data and register blocks belong to FreeData; a material deleted without one still
// releases them.
kyMaterial::~kyMaterial() { FreeData(); }

void kyMaterial::ResetToDefaults() {
  desc = "<none>";
  renderBump = "";
  lightFalloffImage = nullptr;
  entityGui = 0;
  noFog = false;
  spectrum = 0;
  polygonOffset = 0.0f;
  contentFlags = CONTENTS_SOLID;
  surfaceFlags = 0;
  portalFlags = 0;
  materialFlags = 0;
  surfaceType = nullptr;
  surfaceTypeMapDecl = nullptr;
  surfaceTypeMap = nullptr;
  surfaceColor.Set(1.0f, 1.0f, 1.0f);
  decalStayTime = 10000;
  decalFadeTime = 4000;
  // Only "decalInfo" gives these meaning; opaque white until then.
  decalStartColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
  decalEndColor.Set(1.0f, 1.0f, 1.0f, 1.0f);
  gpuSpec = 0;
  sort = SS_BAD;
  deform = DFRM_NONE;
  for (int32_t& r : deformRegisters) r = 0;
  deformDecl = nullptr;
  coverage = MC_BAD;
  cullType = 0;
  twoSidedLit = false;
  fogLight = false;
  blendLight = false;
  unsmoothedTangents = false;
  isSubview = false;
  allowOverlays = true;
  numOps = 0;
  numRegisters = 0;
  constantRegistersTime = -1.0f;
  constantRegistersFrame = -1;
  constantRegistersUseTime = false;
  numStages = 0;
  numAmbientStages = 0;
  editorImageName = "";
  editorImage = nullptr;
  coverageScale = 1.0f;
  imageLod = false;
  subviewValues[0] = -1.0f;
  subviewValues[1] = -1.0f;
  subviewImage = nullptr;
  breakpoints = 0;
  slopTexCoordMod = 1.0f;
  backSideMaterial = nullptr;
  parseScratch = nullptr;
}

void kyMaterial::FreeData() {
  if (stages) {
    for (int i = 0; i < numStages; i++) {
      materialStage& stage = stages[i];
      // Image sequences are made by the stage keyword imgSequence, which no stage parses yet.
      Mem_Free(stage.vectors);
      Mem_Free(stage.textures);
      Mem_Free(stage.textureMatrices);
    }
    Mem_Free(stages);
    stages = nullptr;
  }
  Mem_Free(expressionRegisters);
  expressionRegisters = nullptr;
  Mem_FreeAligned(constantRegisters);
  constantRegisters = nullptr;
  constantRegistersUseTime = false;
  Mem_Free(ops);
  ops = nullptr;
  Mem_Free(opTables);
  opTables = nullptr;
  sourceText.Clear();
}

size_t kyMaterial::Size() const { return sizeof(kyMaterial); }

const char* kyMaterial::DefaultDefinition() const {
  return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_defaultMaterial\n\t}\n}";
}

kyImage* kyMaterial::GetEditorImage() {
  if (editorImage) {
    return editorImage;
  }
  if (!imageManager) {
    return nullptr;
  }
  if (editorImageName.Length() > 0) {
    editorImage = imageManager->GetImage(editorImageName.c_str());
    if (!editorImage) {
      imageParms_t parms;
      editorImage = imageManager->ImageFromFile(editorImageName.c_str(), parms);
    }
  } else if (numStages == 0) {
    editorImage = imageManager->defaultImage;
  } else {
    editorImage = GetStageImage(0, 0);
  }
  if (!editorImage) {
    editorImage = imageManager->defaultImage;
  }
  return editorImage;
}

int kyMaterial::GetFirstImageWidth() const {
  const kyImage* image = GetStageImage(0, 0);
  return image ? image->uploadWidth : 0;
}

int kyMaterial::GetFirstImageHeight() const {
  const kyImage* image = GetStageImage(0, 0);
  return image ? image->uploadHeight : 0;
}

void kyMaterial::PrecacheFromDictionary(const kyDict& dict) {
  DeclType_CacheByPrefix(dict, "mtr", declManager->GetDeclTypeHandles().material, nullptr);
}
