// Render program declarations ("renderProgram"): the two stages of one GPU program (source in a
// language or borrowed from another declaration), the render state it forces, its flags and the
// links to the versions the back end draws with instead in particular situations.
#pragma once

#include <cstdint>

#include "framework/decls/DeclManager.h"

class kyLexer;
class kyStr;
class zuDeclRenderBinding;
class zuRenderProgram;
class zuRenderShader;

enum { MAX_PROGRAM_TEXTURE_BINDINGS = 16 };

enum renderProgramFlags_t {
  RPF_STATE = 0x1,        // a state block was given
  RPF_CULL = 0x2,         // the state block set a cull mode
  RPF_INTERACTION = 0x4,  // "interaction": a lit program
  RPF_LOWRANGEUV = 0x8,   // texture coordinates packed into -1 .. 1
};

// The version links, in listing order, and the versionMask bits of those that have one.
enum renderProgramVersion_t {
  RPV_FALLBACK,
  RPV_AMBIENT_LIGHTING,
  RPV_HW_SKINNING,
  RPV_HARD_SKINNING,
  RPV_INSTANCING,
  RPV_COVERAGE,
  RPV_LOD,
  RPV_ALPHA_TO_COVERAGE,
  RPV_DEPTH,
  RPV_EARLY_CULL,
  RPV_AMBIENT_LIT,
  RPV_NOT_LIT,
  NUM_RENDER_PROGRAM_VERSIONS
};

class zuDeclRenderProgram : public kyDecl {
public:
  zuDeclRenderProgram() = default;
  ~zuDeclRenderProgram() override;
  zuDeclRenderProgram(const zuDeclRenderProgram&) = delete;
  zuDeclRenderProgram& operator=(const zuDeclRenderProgram&) = delete;

  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(*this); }
  void List() const override;
  void PrintDot() const override;

  // The program's stage, or null without a program.
  zuRenderShader* GetShader(int stage) const;
  // The link of a version (RPV_*), or null.
  const zuDeclRenderProgram* Version(int version) const;
  // A lit program: drawn once for each light that reaches the surface.
  bool IsLit() const { return (flags & RPF_INTERACTION) != 0; }
  // Its version for ambient light fills depth itself.
  bool HasAmbientVersion() const { return versionForAmbientLighting != nullptr; }

  int32_t flags = 0;
  zuRenderProgram* program = nullptr;
  // Texture bindings in order of first reference; the position is the texture unit.
  int32_t numTextures = 0;
  zuDeclRenderBinding* textures[MAX_PROGRAM_TEXTURE_BINDINGS] = {};
  // In the layout of the back end's state word; stateMask says which bits override the stage's.
  int32_t stateBits = 0;
  int32_t stateMask = 0;
  int32_t cullType = 0;  // 0 front-sided, 1 back-sided, 2 two-sided
  int32_t attribMask = 0;
  int32_t machineSpec = 0;
  float imposterBrightness = 1.0f;
  const zuDeclRenderProgram* versionForAmbientLighting = nullptr;
  const zuDeclRenderProgram* versionForHWSkinning = nullptr;
  const zuDeclRenderProgram* versionForHardSkinning = nullptr;
  const zuDeclRenderProgram* versionForInstancing = nullptr;
  const zuDeclRenderProgram* versionForCoverage = nullptr;
  const zuDeclRenderProgram* versionForLOD = nullptr;
  const zuDeclRenderProgram* versionForFallback = nullptr;
  const zuDeclRenderProgram* versionForAlphaToCoverage = nullptr;
  const zuDeclRenderProgram* versionForDepth = nullptr;
  const zuDeclRenderProgram* versionForEarlyCull = nullptr;
  const zuDeclRenderProgram* versionForAmbientLit = nullptr;
  const zuDeclRenderProgram* versionForNotLit = nullptr;
  int32_t versionMask = 0;

private:
  struct parseRecord_t;
  const zuDeclRenderProgram** VersionSlot(int version);
  bool ParseState(kyLexer& src);
  bool ParseBlend(kyLexer& src);
  bool ParseProgram(kyLexer& src, parseRecord_t& record);
  bool CompileStage(zuRenderShader* shader, kyStr& text, int firstLine);
  bool ResolveReferences(const parseRecord_t& record);
  void ResolveVersions(const parseRecord_t& record);
};

// The program of that name without making a default one; null when there is none.
zuDeclRenderProgram* R_FindRenderProgram(const char* name);
