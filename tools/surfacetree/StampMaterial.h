// Stamp materials (a stamp's cover, diffuse and local pictures and the surface type it marks) and
// road templates (the stages a road paints), both declarations of the surface tree.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"

class kyImage;
class kyLexer;

namespace zuSurfaceTree {

class zuImage;
class zuDeclBlend;

class zuDeclStampMaterial : public kyDecl {
public:
  zuDeclStampMaterial() = default;
  ~zuDeclStampMaterial() override { FreeData(); }
  zuDeclStampMaterial(const zuDeclStampMaterial&) = delete;
  zuDeclStampMaterial& operator=(const zuDeclStampMaterial&) = delete;

  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(*this); }

  // The diffuse source's width; 64 without a diffuse image, -1 when it has no source, 0 when its
  // picture could not be read.
  int GetDiffuseImageWidth() const;
  // Fills either preview (may be null) for the stamp editor; the engine's default image when the
  // pictures cannot give one.
  void GeneratePreviewImages(kyImage* diffusePreview, kyImage* localPreview) const;

  zuImage* GetCover() const { return cover; }
  zuImage* GetDiffuse() const { return diffuse; }
  zuImage* GetLocal() const { return local; }
  const kyStr& GetSurfaceType() const { return surfaceType; }
  float GetSurfaceTypeThreshold() const { return surfaceTypeThreshold; }
  const kyStr& GetDetailTexture() const { return detailTexture; }

private:
  zuImage* cover = nullptr;
  zuImage* diffuse = nullptr;
  zuImage* local = nullptr;
  kyStr surfaceType;
  float surfaceTypeThreshold = 0.5f;
  kyStr detailTexture;
};

class zuRoadTemplateStage {
public:
  zuRoadTemplateStage() = default;
  ~zuRoadTemplateStage();
  zuRoadTemplateStage(const zuRoadTemplateStage&) = delete;
  zuRoadTemplateStage& operator=(const zuRoadTemplateStage&) = delete;

  // Reads a stage after its "{".
  bool Parse(kyLexer& src);

  enum { UV_FOLLOWING = 0, UV_TILING = 1 };
  enum { IMAGE_DIFFUSE = 1, IMAGE_LOCAL = 2, IMAGE_DISTRIBUTION = 3, NUM_IMAGES = 8 };
  bool inverseAlpha = false;
  const zuDeclBlend* blend = nullptr;
  zuImage* images[NUM_IMAGES] = {};
  kyVec2 offset = kyVec2(0.0f, 0.0f);  // (lower, upper); (0, 0) without "offset"
  kyStr surfaceType;
  float surfaceTypeThreshold = 0.5f;
  int uvType = UV_FOLLOWING;
  kyVec2 texScale = kyVec2(1.0f, 1.0f);
  float texRotation = 0.0f;
  kyStr detailTexture;
};

class zuRoadTemplate : public kyDecl {
public:
  zuRoadTemplate() : stages(16) {}
  ~zuRoadTemplate() override { FreeData(); }
  zuRoadTemplate(const zuRoadTemplate&) = delete;
  zuRoadTemplate& operator=(const zuRoadTemplate&) = delete;

  const char* DefaultDefinition() const override { return "{\n}\n"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(*this); }

  int NumStages() const { return stages.Num(); }
  const zuRoadTemplateStage* GetStage(int index) const { return stages[index]; }

private:
  kyList<zuRoadTemplateStage*> stages;
};

}  // namespace zuSurfaceTree
