// The material object: its reset state, what it owns and frees, and the small queries other code
// asks of it.
#include "renderer/Material.h"

#include <cstring>
#include <string>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/types/DeclTypeCommon.h"
#include "renderer/material/ImageSequence.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"

// ResetToDefaults does not touch the owned pointers, so only this constructor gives them their
// first null; a new owned pointer has to be added here and in FreeData.
kyMaterial::kyMaterial() {
  // The pointers the first FreeData reads must be null before any parse.
  ops = nullptr;
  opTables = nullptr;
  opTablesChecked = 0;
  opCodes = nullptr;
  expressionRegisters = nullptr;
  constantRegisters = nullptr;
  stages = nullptr;
  numStages = 0;
  bindingsDeclared = false;
  ResetToDefaults();
  statsCounter = 0;
}

// The stage data and register blocks belong to FreeData; a material deleted without one still
// releases them.
kyMaterial::~kyMaterial() { FreeData(); }

// Resets values but frees nothing. It also zeroes numStages, which FreeData uses to walk the
// stages, so on a parsed material FreeData has to run first: after a reset, the stages block would
// be freed while each stage's vectors, textures, matrices and image sequence leaked.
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
  // The frame counter starts at 0 and counts up, so -1 matches no early frame and the first
  // EvaluateRegistersCached evaluates the block rather than returning it as it stands.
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
  // Dropped, not freed, as the material does not own it. The expression readers dereference it
  // untested, so it must be set before any of them runs.
  parseScratch = nullptr;
}

// Each pointer is nulled once its block is released, so a second call, such as the destructor's,
// finds nothing left to free. The counts keep their old values.
void kyMaterial::FreeData() {
  if (stages) {
    for (int i = 0; i < numStages; i++) {
      materialStage& stage = stages[i];
      // The sequence is a C++ object with a list inside and needs its destructor; the other three
      // are plain blocks. The images they refer to are not freed here.
      delete stage.imageSequence;
      Mem_Free(stage.vectors);
      Mem_Free(stage.textures);
      Mem_Free(stage.textureMatrices);
    }
    Mem_Free(stages);
    stages = nullptr;
  }
  Mem_Free(expressionRegisters);
  expressionRegisters = nullptr;
  // BuildConstantRegisters takes this block from the aligned allocator, so it must go back through
  // the matching call.
  Mem_FreeAligned(constantRegisters);
  constantRegisters = nullptr;
  constantRegistersUseTime = false;
  Mem_Free(ops);
  ops = nullptr;
  // Only the array is owned; the tables it points to came from declManager.
  Mem_Free(opTables);
  opTables = nullptr;
  Mem_Free(opCodes);
  opCodes = nullptr;
  sourceText.Clear();
}

// Returns false on every path: the generated text goes into a file and is not set on this object.
bool kyMaterial::SetDefaultText() {
  common->Warning("Generating implicit material for %s", GetName());
  const char* name = GetName();
  // The text is read back as declarations on the next start: a name that could close the quoted
  // image name or the braces would write declarations of its own.
  for (const char* c = name; *c; c++) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and names
    // holding them would be refused as control characters.
    if (*c == '"' || *c == '{' || *c == '}' || static_cast<unsigned char>(*c) < 0x20) {
      return false;
    }
  }
  char text[2048];
  kyStr::FormatBounded(text, sizeof(text),
                       "material %s { // IMPLICITLY GENERATED\n\t{\n\t\tblend blend\n\t\tcolored\n\t\tmap clamp "
                       "\"%s\"\n\t}\n}\n\n",
                       name, name);
  // The folder part of the name, its separators as "_", cut before its second "_".
  std::string folder(name);
  // For example, "textures/base_wall/brick" gives "textures/base_wall", then "textures_base_wall",
  // then "textures_base": underscores already in a folder name count towards the cut.
  const size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  for (char& c : folder) {
    if (c == '/' || c == '\\') c = '_';
  }
  const size_t first = folder.find('_');
  if (first != std::string::npos) {
    const size_t second = folder.find('_', first + 1);
    if (second != std::string::npos) folder.resize(second);
  }
  // Reached by a name without a folder, and by one whose only separator is its first character.
  if (folder.empty()) {
    folder = "noname";
  }
  kyStr path("materials/");
  path += folder.c_str();
  path.SetFileExtension(".implicit_mtr");
  // Appending lets materials with the same shortened folder share one file. If it cannot be
  // opened, the text is dropped.
  if (kyFile* file = fileSystem->OpenFileAppend(path.c_str(), false, "fs_savepath")) {
    file->Write(text, static_cast<int>(std::strlen(text)));
    fileSystem->CloseFile(file);
  }
  return false;
}

// Counts the object alone, not the blocks it owns.
size_t kyMaterial::Size() const { return sizeof(kyMaterial); }

const char* kyMaterial::DefaultDefinition() const {
  return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_defaultMaterial\n\t}\n}";
}

void kyMaterial::PurgePartialImages() const {
  ForEachStageImage([](kyImage* image) {
    if (image->partialImage) image->PurgeImage();
  });
}

// False only while a background load is running. An unloaded image whose load was never started
// does not count against it, so StartPartialImageLoads belongs before this.
bool kyMaterial::PartialImagesLoaded() const {
  bool loaded = true;
  ForEachStageImage([&loaded](kyImage* image) {
    if (image->partialImage && !image->IsLoaded() && image->backgroundLoadInProgress) loaded = false;
  });
  return loaded;
}

// An image already loading in the background is skipped even with immediately set, so it may still
// be unloaded on return.
void kyMaterial::StartPartialImageLoads(bool immediately) const {
  ForEachStageImage([immediately](kyImage* image) {
    if (!image->partialImage || image->IsLoaded() || image->backgroundLoadInProgress) return;
    if (immediately) {
      image->LoadNow();
    } else if (imageManager) {
      imageManager->StartBackgroundImageLoad(image);
    }
  });
}

void kyMaterial::UpdateImageLodDistance(float distanceSquared) const {
  if (!imageLod) return;
  ForEachStageImage([distanceSquared](kyImage* image) { image->UpdateLodDistance(distanceSquared); });
}

// The answer is kept until ResetToDefaults, the default image included. Without an image manager
// nothing is kept, so a later call tries again.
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
    // The diffuse map of the first lit stage that has one, else the first stage's first image.
    const zuDeclRenderBinding* diffuseMap = R_FindRenderBinding("diffuseMap");
    // Bindings are compared by address. A matching texture whose image is null does not end the
    // search.
    for (int i = 0; i < numStages && !editorImage && diffuseMap; i++) {
      const materialStage& stage = stages[i];
      if (!stage.renderProgram || !stage.renderProgram->IsLit()) continue;
      for (int t = 0; t < stage.numTextures && !editorImage; t++) {
        if (stage.textures[t].binding == diffuseMap) editorImage = stage.textures[t].image;
      }
    }
    if (!editorImage) {
      editorImage = GetStageImage(0, 0);
    }
  }
  if (!editorImage) {
    editorImage = imageManager->defaultImage;
  }
  return editorImage;
}

// Returns 0 when there is no first image, so a caller dividing by the size must test it.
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
