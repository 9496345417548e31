// A material: the declaration that says how a surface or a 2D quad is drawn.
#pragma once

#include "corelib/math/Vector.h"
#include "framework/decls/types/DeclStandIns.h"
#include "renderer/Image.h"

class zuDeclSurfaceType;
class zuDeclSurfaceTypeMap;

// Bits of a material's flag word.
enum {
  MF_NOSHADOWS = 0x4,
  MF_FORCESHADOWS = 0x8,
  MF_NOSELFSHADOW = 0x10,
  MF_RECEIVESLIGHTINGONBACKSIDES = 0x2000000,
};

// Materials are found through the declaration manager's material type; until the material code
// exists a material keeps its text.
class kyMaterial : public kyDeclStandIn {
public:
  // The texture images of each stage; a material that lacks them has none.
  virtual int GetNumStages() const { return 0; }
  virtual int GetNumStageImages(int stage) const {
    (void)stage;
    return 0;
  }
  virtual kyImage* GetStageImage(int stage, int index) const {
    (void)stage, (void)index;
    return nullptr;
  }
  // The image a light drawn with this material falls off by ("lightFalloffImage"), or null.
  virtual kyImage* LightFalloffImage() const { return nullptr; }
  // What a hit on the material reports: its surface type and colour ("surfaceType",
  // "surfaceColor") and the map that varies them across its texture ("surfaceTypeMap").
  virtual const zuDeclSurfaceType* GetSurfaceType() const { return nullptr; }
  virtual kyVec3 GetSurfaceColor() const { return kyVec3(1.0f, 1.0f, 1.0f); }
  virtual const zuDeclSurfaceTypeMap* GetSurfaceTypeMap() const { return nullptr; }
  // The flag word (MF_*); a material that does not parse it has none.
  virtual int GetMaterialFlags() const { return 0; }
  bool TestMaterialFlag(int flag) const { return (GetMaterialFlags() & flag) != 0; }
  // Stages drawn without light interaction.
  virtual int GetNumAmbientStages() const { return GetNumStages(); }
  // A surface that shows a GUI ("guisurf").
  virtual bool HasGui() const { return false; }
  // Makes every stage image again from its source (all of them with force, else those whose
  // source changed).
  void ReloadImages(bool force) const {
    for (int stage = 0; stage < GetNumStages(); stage++) {
      for (int i = 0; i < GetNumStageImages(stage); i++) {
        if (kyImage* image = GetStageImage(stage, i)) image->Reload(false, force);
      }
    }
  }
  // The world area the material's surfaces cover, summed as surfaces are added; 0 for a material
  // never used.
  float GetSurfaceArea() const { return surfaceArea; }
  void AddSurfaceArea(float area) { surfaceArea += area; }

  // Expression registers: the fixed ones (time, the entity's twelve shader parameters, the view's
  // eight globals, an integer) and, once materials compile expressions, their constants and results.
  static constexpr int FIXED_REGISTERS = 22;
  virtual int GetNumRegisters() const { return FIXED_REGISTERS; }
  // Where surfaces of every entity share one block of registers; null when each evaluates its own.
  virtual const float* EvaluateRegistersCached(const float* shaderParms, int viewTimeMsec) {
    (void)shaderParms, (void)viewTimeMsec;
    return nullptr;
  }
  // Draw order among a view's surfaces.
  virtual float GetSort() const { return 0.0f; }

private:
  float surfaceArea = 0.0f;
};

// Fills the material's numRegisters registers: 0 the view's time in seconds, 1-12 the shader
// parameters (left as they are without them), 13-20 the view's globals, 21 the integer; the
// material's own registers and operations follow.
void R_EvaluateExpression(const kyMaterial* material, float* registers, const float* shaderParms,
                          float viewTimeSeconds, const float* viewGlobals, int value);

// The material of that name through the declaration manager; with makeDefault a missing one is
// made as a default. Null while the manager holds no materials.
kyMaterial* R_FindMaterial(const char* name, bool makeDefault);
