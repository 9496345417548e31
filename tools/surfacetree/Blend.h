// Blend declarations: how a surface-tree layer is combined with what lies under it, by a fixed GL
// blend function or by a fragment program whose parameters are expressions of the layer's four
// blend parameters.
#pragma once

#include <cstdint>

#include "framework/decls/DeclManager.h"
#include "tools/surfacetree/ExpressionParser.h"

class kyLexer;
class zuDeclRenderBinding;
class zuDeclRenderProgram;

namespace zuSurfaceTree {

enum { BLEND_COLOR_MOD = 1, BLEND_HEIGHT_MAP = 2, BLEND_NORMAL_MOD = 4 };
constexpr int MAX_BLEND_PARMS = 8;

class zuBlendOp {
public:
  virtual ~zuBlendOp() = default;
  virtual bool IsFragmentProgram() const = 0;
  // Reads the op's block after its "{".
  virtual bool Parse(kyLexer& src) = 0;
  virtual void Apply(const float* registers) = 0;
  virtual void Finish() = 0;
};

class zuGLBlend : public zuBlendOp {
public:
  bool IsFragmentProgram() const override { return false; }
  bool Parse(kyLexer& src) override;
  void Apply(const float* registers) override;
  void Finish() override {}
  int32_t stateBits = 0;
};

class zuFragmentProgramBlend : public zuBlendOp {
public:
  bool IsFragmentProgram() const override { return true; }
  bool Parse(kyLexer& src) override;
  void Apply(const float* registers) override;
  void Finish() override;

  struct parm_t {
    int32_t registers[4] = {0, 0, 0, 0};
    zuDeclRenderBinding* binding = nullptr;  // null for an index the text left out
  };
  const zuDeclRenderProgram* program = nullptr;
  int parmCount = 0;
  parm_t parms[MAX_BLEND_PARMS];
};

class zuDeclBlend : public kyDecl {
public:
  zuDeclBlend() = default;
  ~zuDeclBlend() override { FreeData(); }
  zuDeclBlend(const zuDeclBlend&) = delete;
  zuDeclBlend& operator=(const zuDeclBlend&) = delete;

  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(*this); }

  // Copies the layer's four parameters into the shared "parm" values, evaluates the expressions
  // and applies the op; Finish after drawing. Nothing without an op.
  void Apply(const float blendParms[4]);
  void Finish();

  zuBlendOp* GetBlendOp() const { return blendOp; }
  int GetFlags() const { return flags; }
  const expProgram_t& GetProgram() const { return program; }

  // The shared values the globals "parm0" to "parm3" read.
  static float globalParms[4];

private:
  zuBlendOp* blendOp = nullptr;
  int flags = 0;
  expProgram_t program;
};

// The GL state code of a blend factor name (any letter case), source or destination; a name not in
// its column warns "unknown blend mode '%s'" and counts as GL_ONE.
int BlendFactorCode(const char* name, bool destination);

}  // namespace zuSurfaceTree
