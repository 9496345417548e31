// A material: the declaration that says how a surface or a 2D quad is drawn (its stages with their
// render state) and how it behaves for the rest of the engine (sort, coverage, culling, shadows,
// content and surface flags, surface type, decal timing).
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"

class kyDict;
class kyParser;
class kyToken;
class kyImageSequence;
class kySoundEmitter;
class kyVonoTexture;
class zuDeclRenderBinding;
class zuDeclRenderProgram;
class zuDeclSurfaceType;
class zuDeclSurfaceTypeMap;
class zuSurfaceTypeMap;
struct materialParseScratch;
struct expressionLookahead_t;
struct stageParseLists;

// Bits of a material's flag word (materialFlags).
enum : int32_t {
  MF_PARSEFAILED = 0x1,  // some keyword or stage failed: the material is replaced by the default one
  MF_POLYGONOFFSET = 0x2,
  MF_NOSHADOWS = 0x4,
  MF_FORCESHADOWS = 0x8,
  MF_NOSELFSHADOW = 0x10,
  MF_NOPORTALFOG = 0x20,
  MF_NOAMBIENT = 0x80,
  MF_FORCETANGENTS = 0x100,
  MF_CLUSTERTRANSFORM = 0x200,
  MF_FORCEATMOSPHERE = 0x400,
  MF_FLIPBACKSIDEDNORMALS = 0x800,
  MF_FULLSCREENPOSTPROCESS = 0x1000,
  MF_NOHARDWARESKINNING = 0x2000,
  MF_STATICOCCLUDER = 0x4000,
  MF_OCCLUSIONQUERY = 0x8000,
  MF_NOSURFACEMERGE = 0x10000,
  MF_SHADOWMAPPED = 0x20000,
  MF_VERTEXPOSITIONONLY = 0x40000,
  MF_ONLYATMOSPHEREINTERACTION = 0x80000,
  MF_NOATMOSPHEREINTERACTION = 0x100000,
  MF_MASSIVE = 0x200000,
  MF_FORCESOURCENORMALS = 0x400000,
  MF_BAKEDINATMOSLIGHTCOL = 0x800000,
  MF_TRANSLUCENTINTERACTION = 0x1000000,
  MF_RECEIVESLIGHTINGONBACKSIDES = 0x2000000,
  MF_LOWRANGEUVS = 0x4000000,
  MF_UPDATECURRENTRENDER = 0x8000000,
  MF_SHADOWSCASTONLYFROMSTATICOBJECTS = 0x10000000,
  MF_VONOTEXTURE = 0x20000000,  // a stage draws the streamed terrain texture
  MF_NOIMPLICITSTAGES = 0x40000000,
};

// Content bits the material itself sets (the full table of keywords is in the parser).
enum : int32_t {
  CONTENTS_SOLID = 0x1,
  CONTENTS_OPAQUE = 0x2,  // opaque and perforated coverage
};

// Surface bits read by the material's own decisions.
enum : int32_t {
  SURF_NOIMPACT = 0x10,
  SURF_DISCRETE = 0x40,
};

// portalFlags.
enum : int32_t {
  PORTAL_VIS = 0x1,
  PORTAL_OUTSIDE = 0x2,
  PORTAL_BLOCKAMBIENT = 0x4,
  PORTAL_AUDIO = 0x8,
  PORTAL_PLAYZONE = 0x10,
  PORTAL_OCCLUSIONQUERY = 0x20,
};

// breakpoints.
enum : int32_t {
  MBP_DEPTHFILL = 0x1,
  MBP_AMBIENT = 0x2,
  MBP_ATMOSPHERE = 0x4,
  MBP_INTERACTION = 0x8,
  MBP_SHADOWBUFFER = 0x10,
};

enum materialCoverage_t : int32_t { MC_BAD = 0, MC_OPAQUE = 1, MC_PERFORATED = 2, MC_TRANSLUCENT = 3 };

// Sort keys; any float is allowed, these are the named ones.
enum materialSort_t : int32_t {
  SS_SUBVIEW = -3,
  SS_REFRACTABLE_LIGHT = -2,
  SS_BAD = -1,  // not set: decided at the end of parsing
  SS_OPAQUE_FIRST = 0,
  SS_OPAQUE = 1,
  SS_OPAQUE_NEARER = 2,
  SS_OPAQUE_NEAREST = 3,
  SS_DECAL = 4,
  SS_GUI = 5,
  SS_REFRACTABLE = 6,
  SS_REFRACTION = 7,
  SS_FAR = 12,
  SS_MEDIUM = 13,
  SS_CLOSE = 14,
  SS_ALMOST_NEAREST = 15,
  SS_NEAREST = 16,
  SS_POST_PROCESS = 100,
};

enum deform_t : int32_t {
  DFRM_NONE = 0,
  DFRM_SPRITE = 1,
  DFRM_TUBE = 2,
  DFRM_FLARE = 3,
  DFRM_FLAREVCOL = 4,
  DFRM_EXPAND = 5,
  DFRM_MOVE = 6,
  DFRM_EYEBALL = 7,
  DFRM_TURB = 10,
  DFRM_GLOW = 11,
};

// A stage's face culling (the material's own is cullType_t: front-sided, back-sided, two-sided).
enum stageCull_t : int32_t { SCULL_BACK = 0, SCULL_FRONT = 1, SCULL_NONE = 2, SCULL_INHERIT = 3 };

// Vertex-colour use of a stage.
enum stageVertexColor_t : int32_t { SVC_IGNORE = 0, SVC_MODULATE = 1, SVC_MODULATE_ALPHA = 2, SVC_INVERSE_MODULATE = 3 };

enum {
  MAX_MATERIAL_STAGES = 256,
  MAX_EXPRESSION_REGISTERS = 512,
  MAX_EXPRESSION_OPS = 512,
  MAX_STAGE_VECTORS = 32,
  MAX_STAGE_TEXTURES = 16,
  MAX_STAGE_TEXTUREMATRICES = 3,
  MAX_ENTITY_SHADER_PARMS = 12,
};

// Operations of a material's expression program; each writes register c.
enum expOpType_t : int32_t {
  OP_TYPE_ADD,
  OP_TYPE_SUBTRACT,
  OP_TYPE_MULTIPLY,
  OP_TYPE_DIVIDE,
  OP_TYPE_MOD,    // integer remainder, a divisor of 0 counting as 1
  OP_TYPE_TABLE,  // table declaration number a looked up at r[b]
  OP_TYPE_GT,
  OP_TYPE_GE,
  OP_TYPE_LT,
  OP_TYPE_LE,
  OP_TYPE_EQ,
  OP_TYPE_NE,
  OP_TYPE_AND,
  OP_TYPE_OR,
  OP_TYPE_SOUND,  // the amplitude of the entity's sound emitter
  OP_TYPE_LOAD,   // entry a of globalExpressionValues
};

// The op type after a material's last op.
constexpr int32_t OP_END_OF_PROGRAM = -1;

struct expressionOp {
  int32_t opType;
  int32_t a;
  int32_t b;
  int32_t c;
};
static_assert(sizeof(expressionOp) == 16, "four words an op");

// An op as the evaluator runs it: the address of its handler, which also says whether an operand
// is the result of the op before (held in a processor register, so a chain of ops does not wait on
// the store and reload of each result), and its register numbers. A table op's a is its place in
// the material's opTables.
struct expressionCode_t {
  const void* handler;
  uint16_t a;
  uint16_t b;
  uint16_t c;
  uint16_t unused;
};
static_assert(sizeof(expressionCode_t) == 16, "a handler and four halves an op");

// Values every material expression may read (sun, halo, wind, light scale, shader quality, night,
// a per-view random number), written once a view by the front end.
enum { GLOBAL_EXPRESSION_VALUES = 18 };
extern float globalExpressionValues[GLOBAL_EXPRESSION_VALUES];

// A vector bound to a render binding: four expression registers.
struct stageVector {
  int32_t registers[4];
  const zuDeclRenderBinding* binding;
};

// An image bound to a render binding.
struct stageTexture {
  kyImage* image;
  const zuDeclRenderBinding* binding;
};

// A stage's transform of texture coordinates: (s, t) -> (m00 s + m01 t + m02, m10 s + m11 t + m12),
// six expression registers in that order, the rows written into two vector bindings.
struct stageTextureMatrix {
  int32_t registers[6];
  const zuDeclRenderBinding* bindingS;  // both null while the matrix has no term
  const zuDeclRenderBinding* bindingT;
};

// One way of drawing a surface. The arrays are exactly sized Mem_Alloc blocks owned by the material.
struct materialStage {
  int32_t conditionRegister;  // drawn only when this register is not 0
  // Render state word: blend factors and equation, depth function, depth and colour write masks,
  // line fill and alpha to coverage, in the layout of the back end's GL_State (GLSTATE_* bits).
  int32_t drawStateBits;
  bool hasAlphaTest;
  int32_t alphaTestRegister;
  int32_t specularPowerRegister;
  int32_t vertexColor;  // stageVertexColor_t
  float privatePolygonOffset;
  int32_t cullFace;  // stageCull_t
  float lineWidth;   // of "fillMode lines"
  bool breakpoint;
  bool depthFuncSet;   // the stage chose its depth function: no default is added
  bool depthWriteSet;  // the stage chose its depth writes: they are not turned off by default
  const zuDeclRenderProgram* renderProgram;
  int32_t numVectors;
  stageVector* vectors;
  int32_t numTextures;
  stageTexture* textures;
  int32_t numTextureMatrices;
  stageTextureMatrix* textureMatrices;
  stageVector* colorVector;                  // the entry bound to diffuseColor, or null
  stageTextureMatrix* diffuseTextureMatrix;  // the entry for diffuseMatrix_s, or null
  kyImageSequence* imageSequence;
  kyVonoTexture* vonoTexture;
  bool updateCurrentRender;
  bool implicitDepthStage;
  int32_t destinationBuffer;  // render-target image index, -1 for none
};

// The description of one entity shader parameter ("parmName").
struct materialParm {
  kyStr name;
  int32_t type = 0;  // 0 float, 1 colour
  float values[3] = {0.0f, 0.0f, 1.0f};
};

class kyDeclTable;

class kyMaterial : public kyDecl {
public:
  kyMaterial();
  ~kyMaterial() override;
  kyMaterial(const kyMaterial&) = delete;
  kyMaterial& operator=(const kyMaterial&) = delete;

  const char* DefaultDefinition() const override;
  // A missing material: warns, appends an implicit material of its name to
  // "materials/<folder>.implicit_mtr" under the save path and returns false, so that the default
  // definition is parsed.
  bool SetDefaultText() override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override;
  // Lists the constant registers and the expression program.
  void Print() const override;
  // The image editors show for the material: the cached one, else the one named by
  // "qer_editorimage", else the image manager's default image.
  virtual kyImage* GetEditorImage();

  // Every field to its value before any text is read.
  void ResetToDefaults();
  // The size of the first texture of the first stage; 0 without one.
  int GetFirstImageWidth() const;
  int GetFirstImageHeight() const;
  // Looks up, without making defaults, the materials named by the "mtr..." keys of an entity.
  static void PrecacheFromDictionary(const kyDict& dict);
  // The text the material was last parsed from (empty for a binary token stream).
  const kyStr& GetSourceText() const { return sourceText; }
  // Has the manager parse again the tables a level load or an invalidation left unparsed, as a
  // look-up by index would; R_EvaluateExpression calls it when declRecordsUnparsed moved.
  void ReparseTables() const;

  // The stage render-state keywords, called by the stage parser.
  void ReadBlendMode(kyParser& src, materialStage* stage);
  // Factor bits of a blend factor name (GLSTATE_SRCBLEND_* / GLSTATE_DSTBLEND_*); an unknown name warns,
  // fails the material and gives GL_ONE.
  int SourceBlendFactorFromName(const kyToken& name);
  int DestBlendFactorFromName(const kyToken& name);
  void ReadCullFace(kyParser& src, materialStage* stage);
  void ReadFillMode(kyParser& src, materialStage* stage);

  // The parse's keyword reading.
  void ParseBody(kyParser& src);
  void ParseStage(kyParser& src);
  void ReadSortKeyword(kyParser& src);
  void ReadDeform(kyParser& src);
  void ReadDecalInfo(kyParser& src);
  bool ReadPortalFlag(const kyToken& token);
  // The condition after "if cvar": false when the text is malformed (the material then fails).
  bool EvaluateCVarCondition(kyParser& src, bool& result);
  // The stage's bindings, programs and texture matrices.
  // The textureMatrixOp_t the token names, or -1.
  static int TextureMatrixOpOf(const kyToken& token);
  // When token names a texture-matrix operation, reads it onto matrix and returns true.
  bool ReadTextureMatrixOp(const kyToken& token, kyParser& src, stageTextureMatrix& matrix,
                           const zuDeclRenderBinding* bindingS, const zuDeclRenderBinding* bindingT);
  // The same for an operation already known (a textureMatrixOp_t).
  void ReadTextureMatrixOp(int operation, kyParser& src, stageTextureMatrix& matrix,
                           const zuDeclRenderBinding* bindingS, const zuDeclRenderBinding* bindingT);
  // matrix = matrix x op (op acts on the coordinate first); the first term takes the bindings.
  void ConcatenateTextureMatrix(stageTextureMatrix& matrix, const int op[6], const zuDeclRenderBinding* bindingS,
                                const zuDeclRenderBinding* bindingT);
  // Adds, with their defaults, the listed bindings the stage does not bind yet.
  void AddDefaultBindings(materialStage* stage, stageParseLists& lists, const char* const* bindings, int count);
  void AddLitStageDefaults(materialStage* stage, stageParseLists& lists);
  // Moves the lists into the stage and appends it.
  void FinishStage(materialStage* stage, stageParseLists& lists);
  // The implicit stage that fills depth ahead of an opaque or perforated material; false when the
  // material must fail.
  bool AddDepthFillStage();

  // Reads the expected token; sets MF_PARSEFAILED when it is missing.
  bool ExpectTokenOrFail(kyParser& src, const char* text);

  // The expression compiler: registers for constants (shared by equal values) and temporaries,
  // ops with constant folding, and the reader of the expression syntax.
  int GetExpressionConstant(float value);
  int GetExpressionTemporary();
  expressionOp* GetExpressionOp();
  int EmitExpressionOp(int a, int b, int opType);
  int ReadExpression(kyParser& src);
  // ReadExpression, then the token text as ExpectTokenOrFail reads it.
  int ReadExpressionExpecting(kyParser& src, const char* text);
  int ReadExpressionLevel(kyParser& src, int priority, expressionLookahead_t& next);
  int ReadExpressionOperand(kyParser& src);
  int ReadExpressionAndEmit(kyParser& src, int a, int opType, int priority, expressionLookahead_t& next);
  // The shared register block of a material whose registers do not depend on the entity.
  void BuildConstantRegisters();

  // ---- what other code reads; the virtual forms let tests stand in for a material
  virtual int GetNumStages() const { return numStages; }
  virtual int GetNumStageImages(int stage) const {
    return stage >= 0 && stage < numStages ? stages[stage].numTextures : 0;
  }
  virtual kyImage* GetStageImage(int stage, int index) const {
    if (stage < 0 || stage >= numStages || index < 0 || index >= stages[stage].numTextures) return nullptr;
    return stages[stage].textures[index].image;
  }
  const materialStage* GetStage(int index) const { return index >= 0 && index < numStages ? &stages[index] : nullptr; }
  // The image a light drawn with this material falls off by ("lightFalloffImage"), or null.
  virtual kyImage* LightFalloffImage() const { return lightFalloffImage; }
  // What a hit on the material reports: its surface type and colour and the map that varies them.
  virtual const zuDeclSurfaceType* GetSurfaceType() const { return surfaceType; }
  virtual kyVec3 GetSurfaceColor() const { return surfaceColor; }
  virtual const zuDeclSurfaceTypeMap* GetSurfaceTypeMap() const { return surfaceTypeMapDecl; }
  virtual int GetMaterialFlags() const { return materialFlags; }
  bool TestMaterialFlag(int flag) const { return (GetMaterialFlags() & flag) != 0; }
  // As a light's material: whether the light casts shadows (forced, or neither a fog nor a blend
  // light and not marked as casting none).
  bool LightCastsShadows() const {
    return TestMaterialFlag(MF_FORCESHADOWS) || (!fogLight && !blendLight && !TestMaterialFlag(MF_NOSHADOWS));
  }
  // Stages drawn without light interaction.
  virtual int GetNumAmbientStages() const { return numAmbientStages; }
  // A surface that shows a GUI ("guisurf").
  virtual bool HasGui() const { return entityGui != 0; }
  // Calls visit for the image of every stage texture (not sequences, the falloff or subview image).
  template <class Visit>
  void ForEachStageImage(Visit visit) const {
    for (int stage = 0; stage < GetNumStages(); stage++) {
      for (int i = 0; i < GetNumStageImages(stage); i++) {
        if (kyImage* image = GetStageImage(stage, i)) visit(image);
      }
    }
  }
  // Makes every stage image again from its source (all of them with force, else those whose
  // source changed).
  void ReloadImages(bool force) const {
    ForEachStageImage([force](kyImage* image) { image->Reload(false, force); });
  }
  // Partially loaded stage images (shown through a substitute until their file is read): purged;
  // whether none still waits for its background read; and, for those neither loaded nor waiting,
  // loaded at once or handed to a background read. The model code calls these for its materials.
  void PurgePartialImages() const;
  bool PartialImagesLoaded() const;
  void StartPartialImageLoads(bool immediately) const;
  // With imageLod, tells every stage image how near (squared) a surface showing it is drawn.
  void UpdateImageLodDistance(float distanceSquared) const;
  // The world area the material's surfaces cover, summed as surfaces are added; 0 for a material
  // never used.
  float GetSurfaceArea() const { return surfaceArea; }
  void AddSurfaceArea(float area) { surfaceArea += area; }

  // Expression registers: the fixed ones (time, the entity's twelve shader parameters, the view's
  // eight globals, an integer) and, once materials compile expressions, their constants and results.
  static constexpr int FIXED_REGISTERS = 22;
  virtual int GetNumRegisters() const { return numRegisters > FIXED_REGISTERS ? numRegisters : FIXED_REGISTERS; }
  // Where surfaces of every entity share one block of registers; null when each evaluates its own.
  virtual const float* EvaluateRegistersCached(const float* shaderParms, int viewTimeMsec);
  // Draw order among a view's surfaces.
  virtual float GetSort() const { return sort; }

  // ---- the fields, in their order; other code reads them and never writes them
  kyStr desc;
  kyStr renderBump;
  kyImage* lightFalloffImage;
  int32_t entityGui;  // "guisurf": 0 none, 1 entity, 2 entity2, 3 entity3
  bool noFog;
  int32_t spectrum;
  float polygonOffset;
  int32_t contentFlags;
  int32_t surfaceFlags;
  int32_t portalFlags;
  int32_t materialFlags;
  const zuDeclSurfaceType* surfaceType;
  const zuDeclSurfaceTypeMap* surfaceTypeMapDecl;
  zuSurfaceTypeMap* surfaceTypeMap;
  kyVec3 surfaceColor;
  int32_t decalStayTime;  // ms
  int32_t decalFadeTime;  // ms
  kyVec4 decalStartColor;
  kyVec4 decalEndColor;
  int32_t gpuSpec;
  float sort;
  int32_t deform;  // deform_t
  int32_t deformRegisters[4];
  const kyDecl* deformDecl;
  int32_t coverage;  // materialCoverage_t
  int32_t cullType;  // cullType_t
  bool twoSidedLit;
  bool fogLight;
  bool blendLight;
  bool unsmoothedTangents;
  bool isSubview;
  bool allowOverlays;
  int32_t numOps;
  expressionOp* ops;
  int32_t numRegisters;
  float* expressionRegisters;
  float* constantRegisters;
  float constantRegistersTime;
  int32_t constantRegistersFrame;
  bool constantRegistersUseTime;
  int32_t numStages;
  int32_t numAmbientStages;
  materialStage* stages;
  int32_t statsCounter;
  kyStr editorImageName;
  kyImage* editorImage;
  float coverageScale;
  bool imageLod;
  float subviewValues[2];
  kyImage* subviewImage;
  materialParm parms[MAX_ENTITY_SHADER_PARMS];
  int32_t breakpoints;
  float slopTexCoordMod;
  const kyMaterial* backSideMaterial;
  materialParseScratch* parseScratch;
  // The table of each table op, found when the material is parsed rather than looked up by index
  // on every evaluation; null for the other ops, and the whole array null without a table op.
  const kyDeclTable** opTables;
  // declRecordsUnparsed when opTables were last known parsed.
  mutable int32_t opTablesChecked;
  // The ops as the evaluator walks them (one more than numOps, ending the walk), built with the
  // program; null without ops.
  expressionCode_t* opCodes;

private:
  // The steps of Parse after the body: derived properties and the move into exact arrays.
  void FinishParse();
  // Fills opTables from the table ops' declaration indexes.
  void ResolveTables();
  // Builds opCodes from ops.
  void CompileOps();
  void ReadParmName(kyParser& src);
  void ReadStageKeyword(kyParser& src, kyToken& token, materialStage* stage);
  // The image keywords: an image program (lightFalloffImage, subviewInfo) and the images of the
  // implicit lit stage.
  kyImage* ReadImageProgramKeyword(kyParser& src, int repeat, int cubeFiles, bool allowPicmip);
  // which: 0 diffusemap, 1 bumpmap, 2 specularmap.
  void ReadLitImageKeyword(kyParser& src, int which);
  // The next stage slot with the values of a new stage (drawn, no state, the given culling); null
  // with a warning when the material has all the stages it can hold.
  materialStage* NewStage(int cullFace);
  void ReadStageBinding(kyParser& src, const kyToken& token, materialStage* stage);
  void ReadTextureMatrixBlock(kyParser& src);
  bool ReadColorKeyword(kyParser& src, const kyToken& token);
  bool ReadStageProgram(kyParser& src, materialStage* stage);
  void ReadImageSequence(kyParser& src, materialStage* stage);
  // Steps at a stage's closing brace: the stage matrix and colour join the lists, the default
  // program and bindings, the finish.
  void EndStage(materialStage* stage);
  // The stage of diffusemap, bumpmap and specularmap, made at the material's closing brace.
  void AddImplicitLitStage();
  // Whether the render-binding declarations of stage words exist at all; a data set without any
  // passes those words over.
  bool bindingsDeclared;
  void Fail() { materialFlags |= MF_PARSEFAILED; }

  kyStr sourceText;
  float surfaceArea = 0.0f;
};

// Fills the material's numRegisters registers: 22 and up the material's constants, 0 the view's
// time in seconds, 1-12 the shader parameters (0 without them), 13-20 the view's
// globals (0 without them), 21 the integer; then runs the material's program.
// The sound term reads the emitter's amplitude, 0 without an emitter. The parameters and globals
// are read from arrays apart from the registers; without registers nothing is written.
void R_EvaluateExpression(const kyMaterial* material, float* registers, const float* shaderParms,
                          float viewTimeSeconds, const float* viewGlobals, kySoundEmitter* soundEmitter, int value);

// Writes a stage's evaluated values into its render bindings before the back end draws it:
// the vertex-colour pair, vectors, textures, texture-matrix rows (scaled by the surface's
// texture-coordinate scale), the image-sequence frames and the alpha threshold.
void RB_SetupStageBindings(const materialStage* stage, const float* registers, float texCoordScale);
// The two rows a stage's texture matrix gives for drawing; identity rows without one.
void RB_ComputeStageTextureMatrix(const stageTextureMatrix* matrix, const float* registers, float rows[2][4]);

// Marks the start of a rendered frame: shared register blocks evaluate again in the new frame.
void R_AdvanceMaterialFrame();

// The material of that name through the declaration manager; with makeDefault a missing one is
// made as a default. Null while the manager holds no materials.
kyMaterial* R_FindMaterial(const char* name, bool makeDefault);
