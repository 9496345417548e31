// One stage (vertex or fragment) of a render program: the render bindings its preprocessed source
// refers to. The language back ends (assembly, Cg, shading language) derive from it and compile
// the stage; until they exist a stage only collects its bindings.
#pragma once

#include <cstdint>

class zuDeclRenderBinding;

enum { MAX_SHADER_VECTOR_BINDINGS = 32, MAX_SHADER_ATTRIB_BINDINGS = 8 };

// Preprocessor flags a stage asks for.
enum { RPP_WARNINGS = 0x1, RPP_LINE_MARKERS = 0x2 };

class zuRenderShader {
public:
  virtual ~zuRenderShader() = default;
  // How the preprocessor treats this stage's text (RPP_*): problems as warnings, and for stages
  // compiled from included source, "#line" markers around each inclusion.
  virtual int GetFlags() const { return RPP_WARNINGS; }

  int32_t refCount = 1;
  int32_t stage = -1;  // 0 vertex, 1 fragment
  // Ordinary vector bindings; the position is the parameter number.
  int32_t numVectors = 0;
  zuDeclRenderBinding* vectors[MAX_SHADER_VECTOR_BINDINGS] = {};
  // "infrequent" vector bindings moved out of vectors.
  int32_t numEnvBindings = 0;
  zuDeclRenderBinding* envBindings[MAX_SHADER_VECTOR_BINDINGS] = {};
  int32_t numAttribs = 0;
  zuDeclRenderBinding* attribs[MAX_SHADER_ATTRIB_BINDINGS] = {};
  // Texture-binding references in the stage text, every one counted.
  int32_t numTextureRefs = 0;
};
