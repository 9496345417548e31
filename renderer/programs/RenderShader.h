// Render program stages and programs. A stage (vertex or fragment) holds the render bindings its
// preprocessed source refers to, turns the references into its language's syntax and compiles
// itself; a program joins two stages of one family: the assembly family (assembly stages and Cg
// stages compiled to assembly) or the shading-language family.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

class kyLexer;
class zuDeclRenderBinding;
class zuDeclRenderProgram;
class zuRenderProgram;

enum { MAX_SHADER_VECTOR_BINDINGS = 32, MAX_SHADER_ATTRIB_BINDINGS = 8 };

// Preprocessor flags a stage asks for.
enum { RPP_WARNINGS = 0x1, RPP_LINE_MARKERS = 0x2 };

enum { SHADER_STAGE_VERTEX = 0, SHADER_STAGE_FRAGMENT = 1, NUM_SHADER_STAGES = 2 };

class zuRenderShader {
public:
  zuRenderShader() = default;
  zuRenderShader(const zuRenderShader&) = delete;
  zuRenderShader& operator=(const zuRenderShader&) = delete;

  // A new, empty program of this stage's family.
  virtual zuRenderProgram* CreateProgram() const = 0;
  // GL runs and the driver has what this kind of stage needs.
  virtual bool IsSupported() const = 0;
  // How the preprocessor treats this stage's text (RPP_*): problems as warnings, and for stages
  // compiled from included source, "#line" markers around each inclusion.
  virtual int GetFlags() const { return RPP_WARNINGS; }
  // Rewrites the "$name$" binding references of the preprocessed text into the language's own.
  virtual bool ResolveBindings(kyStr& text, const zuDeclRenderProgram* decl, int firstLine) = 0;
  virtual bool Compile(const kyStr& text, const zuDeclRenderProgram* decl) = 0;
  // Prepares the stage's parameter storage once the program is linked.
  virtual void InitParameters() {}
  // Reads the optional attribute keyword in front of the stage's braced source.
  virtual void ParseAttributes(kyLexer& src) { (void)src; }
  virtual ~zuRenderShader() { Clear(); }
  // Empties the binding lists (the kinds free their GL objects too).
  virtual void Clear();

  // Moves every "infrequent" binding of vectors to envBindings, keeping the order of both.
  void MoveEnvironmentBindings();
  // Drops one holder's count; deletes the stage when it was the last.
  static void Release(zuRenderShader* shader);

  int32_t refCount = 1;
  int32_t stage = -1;  // SHADER_STAGE_*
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

// ARB vertex or fragment program text.
class zuRenderShaderARB : public zuRenderShader {
public:
  zuRenderProgram* CreateProgram() const override;
  bool IsSupported() const override;
  bool ResolveBindings(kyStr& text, const zuDeclRenderProgram* decl, int firstLine) override;
  bool Compile(const kyStr& text, const zuDeclRenderProgram* decl) override;
  void InitParameters() override;
  void ParseAttributes(kyLexer& src) override;
  ~zuRenderShaderARB() override { FreeGL(); }
  void Clear() override;

  // Loads assembly text into programId; the driver's message and position when it refuses.
  bool LoadAssembly(const kyStr& text);
  // The GL program target of the stage.
  unsigned int Target() const;

  // One four-float value per vector binding: the last uploaded; null until InitParameters.
  float (*parameterCache)[4] = nullptr;
  unsigned int programId = 0;
  // The stage's text unpacks its vertex attributes itself.
  bool userDecompress = false;

private:
  void FreeGL();
};

// Cg source, compiled to assembly by the shader-compiler runtime.
class zuRenderShaderCg final : public zuRenderShaderARB {
public:
  int GetFlags() const override { return RPP_WARNINGS | RPP_LINE_MARKERS; }
  bool ResolveBindings(kyStr& text, const zuDeclRenderProgram* decl, int firstLine) override;
  bool Compile(const kyStr& text, const zuDeclRenderProgram* decl) override;
};

// Shading-language source.
class zuRenderShaderGLSL final : public zuRenderShader {
public:
  zuRenderProgram* CreateProgram() const override;
  bool IsSupported() const override;
  bool ResolveBindings(kyStr& text, const zuDeclRenderProgram* decl, int firstLine) override;
  bool Compile(const kyStr& text, const zuDeclRenderProgram* decl) override;
  ~zuRenderShaderGLSL() override { FreeGL(); }
  void Clear() override;

  unsigned int shaderObject = 0;

private:
  void FreeGL();
};

class zuRenderProgram {
public:
  zuRenderProgram() = default;
  zuRenderProgram(const zuRenderProgram&) = delete;
  zuRenderProgram& operator=(const zuRenderProgram&) = delete;
  // Releases both stages.
  virtual ~zuRenderProgram();
  virtual bool Link(const zuDeclRenderProgram* decl) = 0;
  virtual void Bind() = 0;
  // count joints of three four-float rows each.
  virtual void SetJoints(const float* matrices, int count) { (void)matrices, (void)count; }
  // Sends the bindings' current values; call after Bind.
  virtual void UploadParameters() = 0;
  // The state bits the back end's state word enables for this family.
  virtual int GetKindFlags() const = 0;
  // False when the slot is taken or the stage is of the other family (nothing is stored then).
  virtual bool SetShader(zuRenderShader* shader) = 0;
  zuRenderShader* GetShader(int stage) const {
    return stage >= 0 && stage < NUM_SHADER_STAGES ? shaders[stage] : nullptr;
  }

protected:
  bool StoreShader(zuRenderShader* shader, bool ofThisFamily);

  zuRenderShader* shaders[NUM_SHADER_STAGES] = {};
};

class zuRenderProgramARB final : public zuRenderProgram {
public:
  bool Link(const zuDeclRenderProgram* decl) override;
  void Bind() override;
  void UploadParameters() override;
  int GetKindFlags() const override { return 0x300000; }
  bool SetShader(zuRenderShader* shader) override;
};

class zuRenderProgramGLSL final : public zuRenderProgram {
public:
  ~zuRenderProgramGLSL() override;
  bool Link(const zuDeclRenderProgram* decl) override;
  void Bind() override;
  void SetJoints(const float* matrices, int count) override;
  void UploadParameters() override;
  int GetKindFlags() const override { return 0x400000; }
  bool SetShader(zuRenderShader* shader) override;

  unsigned int programObject = 0;
  // The vector then environment bindings of the vertex stage, then those of the fragment stage;
  // sized to the stages' counts at link.
  kyList<int32_t> uniformLocations;
  int32_t jointsLocation = -1;
};

// Writes text to "renderprogs/shaderdump/" + name + suffix under the save path. A name that would
// leave that folder ("..", an absolute part) writes nothing and warns.
void R_DumpShaderText(const char* name, const char* suffix, const kyStr& text);
