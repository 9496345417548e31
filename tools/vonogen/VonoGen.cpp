// The compiler's stamp pass over a document's terrain texture.
#include "tools/vonogen/VonoGen.h"

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/terraintexture/VonoTexture.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampRasterizer.h"
#include "tools/surfacetree/SurfaceTreeManager.h"
#include "tools/vonostamp/VonoTextureExtractor.h"

namespace zuSurfaceTree {

const char* FindTerrainTextureName(const zuRootNode& document) {
  const kyMaterial* material = document.GetTerrainMaterial();
  for (int i = 0; material && i < material->GetNumStages(); i++) {
    const materialStage* stage = material->GetStage(i);
    if (stage && stage->vonoTexture) {
      return stage->vonoTexture->name.c_str();
    }
  }
  return nullptr;
}

namespace {

// Reads an image's level 0 as RGBA rows from the texture's first row and writes it as a TGA with
// that row at the top.
void WriteTile(kyImage* image, const kyStr& fileName, std::vector<uint8_t>& pixels) {
  kyImageManager* images = zuToolLib::import.imageManager;
  if (zuToolLib::import.renderSystem) {
    zuToolLib::import.renderSystem->GL_SelectTexture(0);
  }
  image->Bind();
  qgl.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  qgl.gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  images->WriteTGA(fileName.c_str(), pixels.data(), zuVonoGen::AREA_SIZE, zuVonoGen::AREA_SIZE, 4, true, false);
}

}  // namespace

bool zuVonoGen::Compile(const char* documentPath, const char* output) {
  tilesWritten = 0;
  kyImageManager* images = zuToolLib::import.imageManager;
  if (!images || !zuToolLib::import.renderTargets) {
    kyLib::Warning("vonoGen: no image manager or render targets to draw with");
    return false;
  }
  zuSurfaceTreeManager& library = zuSurfaceTreeManager::GetInstance();
  std::unique_ptr<zuRootNode> document(static_cast<zuRootNode*>(zuUtility::CreateClassByName("zuRootNode")));
  if (!document || !document->LoadTree(documentPath, 0)) {
    kyLib::Warning("vonoGen: could not load the document '%s'", documentPath);
    return false;
  }
  const char* textureName = FindTerrainTextureName(*document);
  if (!textureName) {
    kyLib::Warning("vonoGen: the terrain material of '%s' names no streamed terrain texture", documentPath);
    return false;
  }
  zuVonoTextureExtractor extractor;
  if (!extractor.Load(textureName)) {
    return false;
  }
  kyList<zuVonoStamp*> stamps;
  for (int i = 0; i < document->children.Num(); i++) {
    zuNode_Visual* layer = document->children[i];
    if (layer && layer->IsType(zuStampNode::Type)) {
      const zuVonoStampFile* file = static_cast<zuStampNode*>(layer)->GetStampFile();
      for (int s = 0; file && s < file->stamps.Num(); s++) {
        stamps.Append(file->stamps[s]);
      }
    }
  }

  zuRootNode* previous = library.currentDocument;
  library.currentDocument = document.get();
  zuStampRasterizer& rasterizer = library.GetStampRasterizer();
  if (!rasterizer.Init(AREA_SIZE, true)) {
    library.currentDocument = previous;
    kyLib::Warning("vonoGen: no render target of %d x %d", AREA_SIZE, AREA_SIZE);
    return false;
  }
  // The area's picture in the format and levels the extractor uploads.
  std::vector<uint8_t> pixels(static_cast<size_t>(AREA_SIZE) * AREA_SIZE * 4);
  kyImage* area = images->ImageFromParameters("_vonogen_area", AREA_SIZE, AREA_SIZE, extractor.GetUploadFormat(), TT_2D,
                                              TF_LINEAR, TR_CLAMP);
  area->R_CreateImage(pixels.data(), AREA_SIZE, AREA_SIZE, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY,
                      extractor.GetUploadFormat(), extractor.GetUploadLevels());
  // The engine's flat normal map; without one the local results start from nothing.
  kyImage* flat = images->flatNormalMap;
  const int areas = extractor.GetSize() / AREA_SIZE;
  for (int row = 0; row < areas; row++) {
    for (int column = 0; column < areas; column++) {
      const float centre[2] = {(column + 0.5f) / areas, (row + 0.5f) / areas};
      extractor.ExtractArea(area, centre);
      zuStampRenderJob job;
      job.baseDiffuse = area;
      job.baseLocal = flat;
      job.area = {static_cast<float>(column) / areas, static_cast<float>(row) / areas,
                  static_cast<float>(column + 1) / areas, static_cast<float>(row + 1) / areas};
      job.globalScale = 1.0f;
      job.mode = STAMP_MODE_DIFFUSE_LOCAL;
      rasterizer.RenderStamps(job, stamps);
      const kyStr base = kyStr::FormatTemp("%s_%d_%d", output, row, column);
      WriteTile(rasterizer.GetDiffuseResult(), base + "_d.tga", pixels);
      WriteTile(rasterizer.GetLocalResult(), base + "_local.tga", pixels);
      tilesWritten++;
    }
  }
  rasterizer.Shutdown();
  library.currentDocument = previous;
  return true;
}

}  // namespace zuSurfaceTree
