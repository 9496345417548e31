// Reading a material declaration: the global keywords, the stage blocks with their render state
// and expressions, and the properties derived from the whole material at the end (coverage, sort,
// depth state of the stages, overlays, the implicit lit and depth-fill stages).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/program/ImageProgram.h"
#include "renderer/material/ImageSequence.h"
#include "renderer/material/MaterialScratch.h"
#include "renderer/material/MaterialWords.h"
#include "renderer/programs/CVarCondition.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"

bool Material_ReadStageStateKeyword(kyMaterial* material, kyParser& src, const kyToken& token, materialStage* stage);

namespace {

// The declaration text is read with soft errors: a broken material warns, it never ends the game.
constexpr int MATERIAL_LEXER_FLAGS = DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS;
static_assert(MATERIAL_LEXER_FLAGS == 0x13134, "the material lexer flags");

struct contentKeyword_t {
  const char* name;
  bool clearSolid;
  int32_t surfaceFlags;
  int32_t contentFlags;
};

const contentKeyword_t contentKeywords[] = {
    {"solid", false, 0, 0x1},
    {"water", true, 0, 0x4},
    {"playerclip", false, 0, 0x8},
    {"vehicleclip", false, 0, 0x2000},
    {"moveableclip", false, 0, 0x20},
    {"rendermodelclip", false, 0, 0x800},
    {"ikclip", false, 0, 0x40},
    {"trigger", false, 0, 0x1000},
    {"nonsolid", true, 0x200, 0},
    {"nullNormal", false, 0x100, 0},
    {"projectileclip", false, 0, 0x200},
    {"explosionclip", false, 0, 0x4000},
    {"aassolidplayer", false, 0, 0x1000000},
    {"aassolidvehicle", false, 0, 0x2000000},
    {"aasclusterportal", false, 0, 0x4000000},
    {"aasobstacle", false, 0, 0x8000000},
    {"areaportal", true, 0, 0x10000000},
    {"qer_nocarve", true, 0, 0x20000000},
    {"occluder", true, 0, 0x40000000},
    {"discrete", true, 0x40, 0},
    {"noFragment", false, 0x80, 0},
    {"slick", false, 0x2, 0},
    {"collision", false, 0x4, 0},
    {"shadowcollision", false, 0x1000, 0},
    {"allcontent", false, 0, static_cast<int32_t>(0xffffffffu)},
    {"noimpact", false, 0x10, 0},
    {"nodamage", false, 0x1, 0},
    {"ladder", false, 0x8, 0},
    {"nosteps", false, 0x20, 0},
    {"noplant", false, 0x400, 0},
    {"noareas", false, 0x800, 0},
    {"walkerclip", false, 0, 0x10},
    {"forcefieldclip", false, 0, 0x10000},
    {"crosshairclip", false, 0, 0x40000},
    {"flyerhiveclip", false, 0, 0x80000},
};
static_assert(sizeof(contentKeywords) / sizeof(contentKeywords[0]) == 35, "the content and surface keywords");

struct namedValue_t {
  const char* name;
  int32_t value;
};

const namedValue_t flagKeywords[] = {
    {"noShadows", MF_NOSHADOWS},
    {"noSelfShadow", MF_NOSELFSHADOW},
    {"noPortalFog", MF_NOPORTALFOG},
    {"forceShadows", MF_FORCESHADOWS},
    {"onlyAtmosphereInteraction", MF_ONLYATMOSPHEREINTERACTION},
    {"noAtmosphereInteraction", MF_NOATMOSPHEREINTERACTION},
    {"noAmbient", MF_NOAMBIENT},
    {"noAtmosphere", MF_NOAMBIENT},
    {"forceAtmosphere", MF_FORCEATMOSPHERE},
    {"forceTangents", MF_FORCETANGENTS},
    {"receivesLightingOnBackSides", MF_RECEIVESLIGHTINGONBACKSIDES},
    {"lowrangeuvs", MF_LOWRANGEUVS},
    {"noImplicitStages", MF_NOIMPLICITSTAGES},
    {"flipBacksidedNormals", MF_FLIPBACKSIDEDNORMALS},
    {"updateCurrentRender", MF_UPDATECURRENTRENDER},
    {"shadowsCastOnlyFromStaticObjects", MF_SHADOWSCASTONLYFROMSTATICOBJECTS},
    {"fullScreenPostProcess", MF_FULLSCREENPOSTPROCESS},
    {"noHardwareSkinning", MF_NOHARDWARESKINNING},
    {"staticOccluder", MF_STATICOCCLUDER},
    {"occlusionQuery", MF_OCCLUSIONQUERY},
    {"bakedInAtmosLightCol", MF_BAKEDINATMOSLIGHTCOL},
    {"translucentInteraction", MF_TRANSLUCENTINTERACTION},
    {"noSurfaceMerge", MF_NOSURFACEMERGE},
    {"vertexPositionOnly", MF_VERTEXPOSITIONONLY},
    {"forceSourceNormals", MF_FORCESOURCENORMALS},
};

const namedValue_t portalFlagNames[] = {
    {"vis", PORTAL_VIS},     {"outside", PORTAL_OUTSIDE},     {"blockAmbient", PORTAL_BLOCKAMBIENT},
    {"audio", PORTAL_AUDIO}, {"playzone", PORTAL_PLAYZONE}, {"occlusionQuery", PORTAL_OCCLUSIONQUERY},
};

const namedValue_t breakpointKeywords[] = {
    {"breakpoint_depthfill", MBP_DEPTHFILL},     {"breakpoint_ambient", MBP_AMBIENT},
    {"breakpoint_atmosphere", MBP_ATMOSPHERE},   {"breakpoint_interaction", MBP_INTERACTION},
    {"breakpoint_shadowbuffer", MBP_SHADOWBUFFER},
};

const namedValue_t sortNames[] = {
    {"subview", SS_SUBVIEW},
    {"gui", SS_GUI},
    {"opaque", SS_OPAQUE},
    {"opaqueFirst", SS_OPAQUE_FIRST},
    {"opaqueNearer", SS_OPAQUE_NEARER},
    {"opaqueNearest", SS_OPAQUE_NEAREST},
    {"decal", SS_DECAL},
    {"refractable", SS_REFRACTABLE},
    {"refraction", SS_REFRACTION},
    {"far", SS_FAR},
    {"medium", SS_MEDIUM},
    {"close", SS_CLOSE},
    {"almostNearest", SS_ALMOST_NEAREST},
    {"nearest", SS_NEAREST},
    {"postProcess", SS_POST_PROCESS},
};

struct deformKind_t {
  const char* name;
  int32_t deform;
  int32_t expressions;
  bool twoSidedNoShadows;
};

const deformKind_t deformKinds[] = {
    {"sprite", DFRM_SPRITE, 0, true},  {"tube", DFRM_TUBE, 0, true},       {"flare", DFRM_FLARE, 1, true},
    {"flarevcol", DFRM_FLAREVCOL, 1, true}, {"expand", DFRM_EXPAND, 1, false}, {"move", DFRM_MOVE, 1, false},
    {"eyeBall", DFRM_EYEBALL, 0, false}, {"turbulent", DFRM_TURB, 3, false}, {"glow", DFRM_GLOW, 3, true},
};

template <class T, size_t N>
const T* Find(const T (&table)[N], const char* name) {
  for (const T& entry : table) {
    if (TextIsWord(name, entry.name)) {
      return &entry;
    }
  }
  return nullptr;
}

// Passes over what a keyword takes from its line; a brace belongs to the caller.
void SkipLineArguments(kyParser& src) {
  kyToken token;
  while (src.ReadTokenOnLine(&token)) {
    if (token == "{" || token == "}") {
      src.UnreadToken(&token);
      return;
    }
  }
}

// The integer of a number token, 0 for any other word.
int IntOf(kyToken& token) { return token.type == TOKEN_NUMBER ? token.GetIntValue() : 0; }
float FloatOf(kyToken& token) { return token.type == TOKEN_NUMBER ? token.GetFloatValue() : 0.0f; }

// Clears the scratch pointer however the parse ends.
struct scratchScope_t {
  kyMaterial* material;
  ~scratchScope_t() { material->parseScratch = nullptr; }
};

}  // namespace

bool kyMaterial::ExpectTokenOrFail(kyParser& src, const char* text) {
  if (!src.ExpectTokenString(text)) {
    Fail();
    return false;
  }
  return true;
}

bool kyMaterial::ReadPortalFlag(const kyToken& token) {
  if (const namedValue_t* flag = Find(portalFlagNames, token.c_str())) {
    portalFlags |= flag->value;
    return true;
  }
  return false;
}

bool kyMaterial::ReadContentKeyword(const kyToken& token) {
  const contentKeyword_t* keyword = Find(contentKeywords, token.c_str());
  if (!keyword) {
    return false;
  }
  surfaceFlags |= keyword->surfaceFlags;
  contentFlags |= keyword->contentFlags;
  if (keyword->clearSolid) {
    contentFlags &= ~CONTENTS_SOLID;
  }
  return true;
}

void kyMaterial::ReadSortKeyword(kyParser& src) {
  kyToken token;
  if (!src.ReadTokenOnLine(&token)) {
    src.Warning("missing sort parameter");
    Fail();
    return;
  }
  if (const namedValue_t* named = Find(sortNames, token.c_str())) {
    sort = static_cast<float>(named->value);
  } else {
    sort = static_cast<float>(std::atof(token.c_str()));
  }
}

void kyMaterial::ReadDeform(kyParser& src) {
  kyToken token;
  if (!src.ExpectAnyToken(&token)) {
    return;
  }
  if (TokenIs(token, "clusterTransform")) {
    materialFlags |= MF_CLUSTERTRANSFORM;
    return;
  }
  const deformKind_t* kind = Find(deformKinds, token.c_str());
  if (!kind) {
    src.Warning("Bad deform type '%s'", token.c_str());
    Fail();
    return;
  }
  deform = kind->deform;
  if (kind->twoSidedNoShadows) {
    cullType = CT_TWO_SIDED;
    materialFlags |= MF_NOSHADOWS;
  }
  if (kind->deform == DFRM_TURB) {
    kyToken table;
    if (!src.ExpectAnyToken(&table)) {
      src.Warning("deform particle missing particle name");
      Fail();
      return;
    }
    deformDecl = declManager->FindType(declManager->GetDeclTypeHandles().table, table.c_str(), true);
  }
  for (int i = 0; i < kind->expressions; i++) {
    deformRegisters[i] = ReadExpression(src);
  }
}

// Seconds as whole milliseconds; a time past what the field holds stays at its limit, and one that
// is not a number is 0.
static int32_t DecalMsec(float seconds) {
  const float msec = seconds * 1000.0f;
  if (msec != msec) {
    return 0;
  }
  if (msec >= 2147483648.0f) {
    return INT32_MAX;
  }
  if (msec <= -2147483648.0f) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(msec);
}

void kyMaterial::ReadDecalInfo(kyParser& src) {
  const float stay = src.ParseFloat();
  const float fade = src.ParseFloat();
  decalStayTime = DecalMsec(stay);
  decalFadeTime = DecalMsec(fade);
  float start[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float end[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  src.Parse1DMatrix(4, start);
  src.Parse1DMatrix(4, end);
  decalStartColor.Set(start[0], start[1], start[2], start[3]);
  decalEndColor.Set(end[0], end[1], end[2], end[3]);
}

void kyMaterial::ReadParmName(kyParser& src) {
  kyToken token;
  if (!src.ReadTokenOnLine(&token)) {
    return;
  }
  const int index = IntOf(token);
  if (token.type != TOKEN_NUMBER || index < 0 || index >= MAX_ENTITY_SHADER_PARMS) {
    // The descriptions cover the twelve entity parameters only.
    src.Warning("parmName index '%s' out of range 0 to %i in material '%s'", token.c_str(),
                MAX_ENTITY_SHADER_PARMS - 1, GetName());
    return;
  }
  materialParm& parm = parms[index];
  if (!src.ReadTokenOnLine(&token)) {
    return;
  }
  parm.name = token;
  parm.type = 0;
  parm.values[0] = 0.0f;
  parm.values[1] = 0.0f;
  parm.values[2] = 1.0f;
  if (!src.ReadTokenOnLine(&token)) {
    return;
  }
  if (token == "color") {
    parm.type = 1;
    for (int i = 0; i < 3 && src.ReadTokenOnLine(&token); i++) {
      parm.values[i] = FloatOf(token);
    }
    return;
  }
  if (!TokenIs(token, "float")) {
    src.UnreadToken(&token);
  }
  for (int i = 0; i < 3 && src.ReadTokenOnLine(&token); i++) {
    float sign = 1.0f;
    if (token == "-") {
      sign = -1.0f;
      if (!src.ReadTokenOnLine(&token)) {
        break;
      }
    }
    parm.values[i] = sign * FloatOf(token);
  }
}

kyImage* kyMaterial::ReadImageProgramKeyword(kyParser& src, int repeat, int cubeFiles, bool allowPicmip) {
  imageParms_t parms;
  parms.repeat = repeat;
  parms.cubeFiles = cubeFiles;
  parms.allowPicmip = allowPicmip;
  const kyStr text = R_ImageProgramText(src);
  return imageManager ? imageManager->ImageFromFile(text.c_str(), parms) : nullptr;
}

bool kyMaterial::ReadLitImageKeyword(kyParser& src, const kyToken& token) {
  static const struct {
    const char* name;
    int depth;
  } keywords[3] = {{"diffusemap", TD_DIFFUSE}, {"bumpmap", TD_BUMP}, {"specularmap", TD_SPECULAR}};
  for (int i = 0; i < 3; i++) {
    if (!TextIsWord(token.c_str(), keywords[i].name)) {
      continue;
    }
    if (!imageManager) {
      SkipLineArguments(src);
      return true;
    }
    imageParms_t parms;
    parms.depth = keywords[i].depth;
    kyImage* image = R_ParseImageParameters(src, &parms);
    if (!image || image->defaulted) {
      Fail();
      return true;
    }
    parseScratch->litImages[i] = image;
    return true;
  }
  return false;
}

void kyMaterial::ParseStage(kyParser& src) {
  materialParseScratch& s = *parseScratch;
  // A stage that is not appended (a failure, a false condition) takes its image sequence with it.
  struct dropSequence_t {
    kyMaterial* material;
    materialStage* stage;
    int stagesBefore;
    ~dropSequence_t() {
      if (stage && material->numStages == stagesBefore) {
        delete stage->imageSequence;
        stage->imageSequence = nullptr;
      }
    }
  } drop{this, nullptr, numStages};
  materialStage* stage = NewStage(SCULL_INHERIT);
  if (!stage) {
    Fail();
    return;
  }
  drop.stage = stage;
  s.stageMatrix = stageTextureMatrix{};
  s.colorVector.binding = nullptr;
  for (int32_t& r : s.colorVector.registers) r = stage->conditionRegister;
  s.vonoTextureName.Clear();

  kyToken token;
  if (src.ReadToken(&token)) {
    if (!TokenIs(token, "if")) {
      src.UnreadToken(&token);
    } else if (src.ReadToken(&token) && TokenIs(token, "cvar")) {
      bool drawn = false;
      if (!EvaluateCVarCondition(src, drawn)) {
        Fail();
        return;
      }
      // Builds keep every stage, whatever the machine they are made on says.
      if (cvarSystem && (cvarSystem->GetCVarBool("com_makingBuild") || cvarSystem->GetCVarBool("com_makingRC"))) {
        drawn = true;
      }
      if (!drawn) {
        if (!src.SkipBracedSection(false)) {
          Fail();
        }
        return;
      }
    } else {
      src.UnreadToken(&token);
      stage->conditionRegister = ReadExpression(src);
    }
  }
  for (;;) {
    if (materialFlags & MF_PARSEFAILED) {
      return;
    }
    if (!src.ReadToken(&token)) {
      Fail();
      return;
    }
    if (token == "}") {
      break;
    }
    ReadStageKeyword(src, token, stage);
  }
  EndStage(stage);
}


bool kyMaterial::EvaluateCVarCondition(kyParser& src, bool& result) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Error("evaluation expects expression");
    return false;
  }
  if (token == "!") {
    if (!src.ReadToken(&token)) {
      src.Error("invalid expression for evaluation");
      return false;
    }
    result = !R_CVarIsTrue(token.c_str());
    return true;
  }
  if (token != "(") {
    result = R_CVarIsTrue(token.c_str());
    return true;
  }
  kyToken name;
  kyToken op;
  kyToken value;
  if (!src.ReadToken(&name)) {
    src.Error("invalid expression for evaluation");
    return false;
  }
  if (!src.ReadToken(&op) || !src.ReadToken(&value)) {
    src.Error("invalid expression for evaluation");
    return false;
  }
  const cvarCompare_t compare = R_CVarCompareOperator(op.c_str());
  if (compare == CVC_UNKNOWN) {
    src.Error("unknown operator '%s' in expression", op.c_str());
    return false;
  }
  if (R_CVarCompareIsOrdering(compare)) {
    if (value.type != TOKEN_NUMBER) {
      src.Error("expected numerical value");
      return false;
    }
    result = R_CVarCompareNumber(name.c_str(), compare, std::atoi(value.c_str()));
  } else {
    result = R_CVarCompareText(name.c_str(), compare, value.c_str());
  }
  if (!src.CheckTokenString(")")) {
    src.Error("expected ')' after expression");
    return false;
  }
  return true;
}

void kyMaterial::ReadStageKeyword(kyParser& src, kyToken& token, materialStage* stage) {
  if (Material_ReadStageStateKeyword(this, src, token, stage)) {
    return;
  }
  if (TokenIs(token, "updateCurrentRender")) {
    stage->updateCurrentRender = true;
  } else if (TokenIs(token, "vertexColor")) {
    stage->vertexColor = SVC_MODULATE;
  } else if (TokenIs(token, "vertexAlpha")) {
    stage->vertexColor = SVC_MODULATE_ALPHA;
  } else if (TokenIs(token, "inverseVertexColor")) {
    stage->vertexColor = SVC_INVERSE_MODULATE;
  } else if (TokenIs(token, "privatePolygonOffset")) {
    kyToken value;
    if (src.ReadTokenOnLine(&value)) {
      src.UnreadToken(&value);
      stage->privatePolygonOffset = src.ParseFloat();
    } else {
      stage->privatePolygonOffset = 1.0f;
    }
  } else if (IsTextureMatrixOp(token)) {
    // The bindings are looked up only for a matrix word: every other stage word passes here.
    ReadTextureMatrixOp(token, src, parseScratch->stageMatrix, FindParseBinding(*parseScratch, "diffuseMatrix_s"),
                        FindParseBinding(*parseScratch, "diffuseMatrix_t"));
  } else if (TokenIs(token, "alphaTest")) {
    stage->hasAlphaTest = true;
    stage->alphaTestRegister = ReadExpression(src);
    coverage = MC_PERFORATED;
  } else if (TokenIs(token, "specularPower")) {
    stage->specularPowerRegister = ReadExpression(src);
  } else if (ReadColorKeyword(src, token)) {
  } else if (TokenIs(token, "program")) {
    ReadStageProgram(src, stage);
  } else if (TokenIs(token, "vonoTexture")) {
    if (!src.ReadTokenOnLine(&token)) {
      Fail();
      return;
    }
    parseScratch->vonoTextureName = token;
  } else if (TokenIs(token, "destinationBuffer")) {
    kyToken value;
    if (!src.ReadTokenOnLine(&value)) {
      src.Warning("Expected index after destinationBuffer");
      Fail();
      return;
    }
    stage->destinationBuffer = IntOf(value);
  } else if (TokenIs(token, "breakpoint")) {
    stage->breakpoint = true;
  } else if (TokenIs(token, "textureMatrix")) {
    ReadTextureMatrixBlock(src);
  } else if (TokenIs(token, "imgSequence")) {
    ReadImageSequence(src, stage);
  } else if (bindingsDeclared) {
    ReadStageBinding(src, token, stage);
  } else if (token == "{") {
    if (!src.SkipBracedSection(false)) {
      Fail();
    }
  } else {
    // Without any render-binding declaration (a data set that has no render programs) nothing can
    // be bound: the words and their arguments on the line are passed over.
    SkipLineArguments(src);
  }
}

void kyMaterial::ParseBody(kyParser& src) {
  materialParseScratch& s = *parseScratch;
  numOps = 0;
  numRegisters = FIXED_REGISTERS;
  for (int i = 0; i < FIXED_REGISTERS; i++) {
    s.registerIsTemporary[i] = true;
  }
  numStages = 0;
  imageLod = false;

  kyToken token;
  for (;;) {
    if (materialFlags & MF_PARSEFAILED) {
      return;
    }
    if (!src.ReadToken(&token)) {
      Fail();
      return;
    }
    if (token == "}") {
      break;
    }
    // Stage blocks first: no keyword below is a brace, and a stage is the commonest word.
    if (token == "{") {
      ParseStage(src);
      continue;
    }
    if (TokenIs(token, "qer_editorimage")) {
      if (src.ReadTokenOnLine(&token)) {
        editorImageName = token;
      }
      src.SkipRestOfLine();
    } else if (TokenIs(token, "description")) {
      if (src.ReadTokenOnLine(&token)) {
        desc = token;
      }
    } else if (TokenIs(token, "portal")) {
      if (src.ReadTokenOnLine(&token) && !ReadPortalFlag(token)) {
        common->Warning("bad portal flag '%s' in material %s", token.c_str(), GetName());
        Fail();
      }
    } else if (TokenIs(token, "surfaceType")) {
      if (src.ReadTokenOnLine(&token)) {
        kyDecl* found = declManager->FindType(declManager->GetDeclTypeHandles().surfaceType, token.c_str(), false);
        surfaceType = dynamic_cast<const zuDeclSurfaceType*>(found);
        if (!surfaceType) {
          common->Warning("unknown surface type '%s' in '%s'", token.c_str(), GetName());
          Fail();
        }
      }
    } else if (TokenIs(token, "surfaceColor")) {
      float rgb[3];
      if (!src.Parse1DMatrix(3, rgb)) {
        common->Warning("bad surfaceColor parameter in '%s'", GetName());
        Fail();
      } else {
        surfaceColor.Set(rgb[0], rgb[1], rgb[2]);
      }
    } else if (TokenIs(token, "massive")) {
      materialFlags |= MF_MASSIVE;
      surfaceFlags |= SURF_DISCRETE;
    } else if (TokenIs(token, "surfaceTypeMap")) {
      if (src.ReadTokenOnLine(&token)) {
        kyDecl* found =
            declManager->FindType(declManager->GetDeclTypeHandles().surfaceTypeMap, token.c_str(), false);
        surfaceTypeMapDecl = dynamic_cast<const zuDeclSurfaceTypeMap*>(found);
        // Without a declaration of that name the binary map of the file is asked for.
        if (!surfaceTypeMapDecl && surfaceTypeMapManager) {
          surfaceTypeMap = surfaceTypeMapManager->FindSurfaceTypeMap(token.c_str(), false);
        }
        if (!surfaceTypeMapDecl && !surfaceTypeMap) {
          common->Warning("missing surface type map '%s' in '%s'", token.c_str(), GetName());
          Fail();
        }
      }
    } else if (ReadContentKeyword(token)) {
    } else if (TokenIs(token, "polygonOffset")) {
      materialFlags |= MF_POLYGONOFFSET;
      polygonOffset = src.ReadTokenOnLine(&token) ? FloatOf(token) : 0.1f;
    } else if (TokenIs(token, "shadowMapped")) {
      if (cvarSystem && cvarSystem->GetCVarBool("r_useShadowMaps") && glConfig.hasShadowMapSupport) {
        materialFlags |= MF_NOSHADOWS | MF_SHADOWMAPPED;
      }
    } else if (const namedValue_t* flag = Find(flagKeywords, token.c_str())) {
      materialFlags |= flag->value;
    } else if (TokenIs(token, "noOverlays")) {
      allowOverlays = false;
    } else if (TokenIs(token, "forceOverlays")) {
      s.forceOverlays = true;
    } else if (TokenIs(token, "translucent")) {
      coverage = MC_TRANSLUCENT;
    } else if (TokenIs(token, "forceOpaque")) {
      coverage = MC_OPAQUE;
    } else if (TokenIs(token, "twoSided")) {
      cullType = CT_TWO_SIDED;
      materialFlags |= MF_NOSHADOWS;
    } else if (TokenIs(token, "backSided")) {
      cullType = CT_BACK_SIDED;
      materialFlags |= MF_NOSHADOWS;
    } else if (TokenIs(token, "backSide")) {
      if (src.ReadTokenOnLine(&token)) {
        kyDecl* found = declManager->FindType(declManager->GetDeclTypeHandles().material, token.c_str(), false);
        backSideMaterial = dynamic_cast<const kyMaterial*>(found);
      }
      src.SkipRestOfLine();
    } else if (TokenIs(token, "fogLight") || TokenIs(token, "blendLight")) {
      (TokenIs(token, "fogLight") ? fogLight : blendLight) = true;
      sort = SS_OPAQUE;
      // "refractable" is optional: any other word on the line is the next keyword.
      if (src.ReadTokenOnLine(&token)) {
        if (TokenIs(token, "refractable")) {
          sort = SS_REFRACTABLE_LIGHT;
        } else {
          src.UnreadToken(&token);
        }
      }
    } else if (TokenIs(token, "ambientOcclusionLight")) {
      blendLight = true;
      sort = SS_SUBVIEW;
    } else if (TokenIs(token, "mirror")) {
      sort = SS_SUBVIEW;
      coverage = MC_OPAQUE;
    } else if (TokenIs(token, "noFog")) {
      noFog = true;
    } else if (TokenIs(token, "unsmoothedTangents")) {
      unsmoothedTangents = true;
    } else if (TokenIs(token, "lightFalloffImage")) {
      lightFalloffImage = ReadImageProgramKeyword(src, TR_CLAMP, CF_2D, false);
    } else if (TokenIs(token, "guisurf")) {
      src.ReadTokenOnLine(&token);
      if (TokenIs(token, "entity")) {
        entityGui = 1;
      } else if (TokenIs(token, "entity2")) {
        entityGui = 2;
      } else if (TokenIs(token, "entity3")) {
        entityGui = 3;
      } else {
        src.Warning("invalid guisurf parameter '%s'", token.c_str());
        Fail();
      }
    } else if (TokenIs(token, "sort")) {
      ReadSortKeyword(src);
    } else if (TokenIs(token, "gpuSpec")) {
      if (src.ReadTokenOnLine(&token)) gpuSpec = IntOf(token);
    } else if (TokenIs(token, "spectrum")) {
      if (src.ReadTokenOnLine(&token)) spectrum = IntOf(token);
    } else if (TokenIs(token, "deform")) {
      ReadDeform(src);
    } else if (TokenIs(token, "decalInfo")) {
      ReadDecalInfo(src);
    } else if (TokenIs(token, "renderbump")) {
      kyStr rest;
      while (src.ReadTokenOnLine(&token)) {
        if (rest.Length() > 0) rest += " ";
        rest += token;
      }
      renderBump = rest;
    } else if (ReadLitImageKeyword(src, token)) {
    } else if (TokenIs(token, "imageLod")) {
      imageLod = true;
    } else if (TokenIs(token, "subviewInfo")) {
      subviewImage = ReadImageProgramKeyword(src, TR_CLAMP_TO_BORDER, CF_NATIVE, true);
      subviewValues[0] = src.ParseFloat();
      subviewValues[1] = src.ParseFloat();
    } else if (TokenIs(token, "slopTexCoordMod")) {
      slopTexCoordMod = src.ParseFloat();
    } else if (TokenIs(token, "DECAL_MACRO")) {
      src.Warning("DECAL_MACRO use is deprecated");
      materialFlags |= MF_POLYGONOFFSET | MF_NOSHADOWS;
      surfaceFlags |= SURF_DISCRETE;
      contentFlags &= ~CONTENTS_SOLID;
      polygonOffset = 1.0f;
      sort = SS_DECAL;
    } else if (TokenIs(token, "parmName")) {
      ReadParmName(src);
      src.SkipRestOfLine();
    } else if (const namedValue_t* breakpoint = Find(breakpointKeywords, token.c_str())) {
      breakpoints |= breakpoint->value;
    } else {
      src.Warning("unknown general material parameter '%s'", token.c_str());
      Fail();
      return;
    }
  }

  // The closing brace: the implicit lit stage, then culling.
  AddImplicitLitStage();
  if (materialFlags & MF_PARSEFAILED) {
    return;
  }
  if (cullType == CT_TWO_SIDED) {
    for (int i = 0; i < numStages; i++) {
      const zuDeclRenderProgram* program = s.parseStages[i].renderProgram;
      if (program && program->IsLit()) {
        cullType = CT_FRONT_SIDED;
        twoSidedLit = true;
        break;
      }
    }
  }
  for (int i = 0; i < numStages; i++) {
    if (s.parseStages[i].cullFace == SCULL_INHERIT) {
      s.parseStages[i].cullFace = cullType;
    }
  }
  if (fogLight && numStages != 1) {
    common->Warning("Foglight materials can only have one stage, undefined behaviour may result.");
  }
}

void kyMaterial::FinishParse() {
  materialParseScratch& s = *parseScratch;
  materialStage* parsed = s.parseStages;
  numAmbientStages = 0;
  for (int i = 0; i < numStages; i++) {
    const zuDeclRenderProgram* program = parsed[i].renderProgram;
    numAmbientStages += !(program && program->IsLit());
  }
  isSubview = sort == SS_SUBVIEW;

  if (coverage == MC_BAD) {
    if (numStages == 0) {
      coverage = MC_TRANSLUCENT;
    } else if (numAmbientStages == numStages) {
      const int bits = parsed[0].drawStateBits;
      const int source = bits & GLSTATE_SRCBLEND_BITS;
      const bool blended = (bits & GLSTATE_DSTBLEND_BITS) != GLSTATE_DSTBLEND_ZERO || source == GLSTATE_SRCBLEND_DST_COLOR ||
                           source == GLSTATE_SRCBLEND_ONE_MINUS_DST_COLOR || source == GLSTATE_SRCBLEND_DST_ALPHA ||
                           source == GLSTATE_SRCBLEND_ONE_MINUS_DST_ALPHA;
      coverage = blended ? MC_TRANSLUCENT : MC_OPAQUE;
    } else {
      coverage = MC_OPAQUE;
    }
  }
  if (coverage == MC_TRANSLUCENT) {
    materialFlags |= MF_NOSHADOWS;
  } else {
    contentFlags |= CONTENTS_OPAQUE;
  }
  coverageScale = coverage == MC_TRANSLUCENT ? 0.5f : 1.0f;

  if (sort == SS_BAD) {
    if (materialFlags & MF_POLYGONOFFSET) {
      sort = SS_DECAL;
    } else if (coverage == MC_TRANSLUCENT) {
      sort = SS_MEDIUM;
    } else if (coverage == MC_PERFORATED) {
      sort = SS_OPAQUE_NEAREST;
    } else {
      sort = SS_OPAQUE;
    }
  }

  // Default depth state; post-process materials set their own.
  if (sort < SS_POST_PROCESS) {
    for (int i = 0; i < numStages; i++) {
      materialStage& stage = parsed[i];
      if (coverage != MC_TRANSLUCENT && !stage.depthFuncSet) {
        stage.drawStateBits |= coverage == MC_OPAQUE ? GLSTATE_DEPTHFUNC_LEQUAL : GLSTATE_DEPTHFUNC_EQUAL;
      }
      if (!stage.depthWriteSet) {
        stage.drawStateBits |= GLSTATE_DEPTHMASK;
      }
    }
  }

  if (s.forceOverlays) {
    allowOverlays = true;
  } else if ((numStages == 0 && entityGui == 0) || coverage != MC_OPAQUE || (surfaceFlags & SURF_NOIMPACT)) {
    allowOverlays = false;
  }

  // A failed depth-fill stage fails the material; the stages made so far are still moved, so that
  // FreeData releases their arrays.
  if (!(materialFlags & MF_PARSEFAILED) && !AddDepthFillStage()) {
    Fail();
  }

  if (numStages > 0) {
    stages = static_cast<materialStage*>(Mem_Alloc(numStages * static_cast<int>(sizeof(materialStage))));
    std::memcpy(static_cast<void*>(stages), parsed, static_cast<size_t>(numStages) * sizeof(materialStage));
  }
  if (numOps > 0) {
    // One op past the program, of a type no op has, ends the evaluator's walk.
    ops = static_cast<expressionOp*>(Mem_Alloc((numOps + 1) * static_cast<int>(sizeof(expressionOp))));
    std::memcpy(ops, s.shaderOps, static_cast<size_t>(numOps) * sizeof(expressionOp));
    ops[numOps] = {OP_END_OF_PROGRAM, 0, 0, 0};
    ResolveTables();
    CompileOps();
  }
  if (numRegisters > 0) {
    expressionRegisters = static_cast<float*>(Mem_Alloc(numRegisters * static_cast<int>(sizeof(float))));
    for (int i = 0; i < numRegisters; i++) {
      expressionRegisters[i] = s.registerIsTemporary[i] ? 0.0f : s.shaderRegisters[i];
    }
  }
}

bool kyMaterial::Parse(const char* text, int textLength) {
  kyParser src(MATERIAL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);
  ResetToDefaults();
  sourceText = textLength > 0 ? kyStr(text, 0, textLength) : kyStr();

  // The scratch record is large and lives only for this parse.
  std::unique_ptr<materialParseScratch> scratch(new materialParseScratch);
  parseScratch = scratch.get();
  scratchScope_t scope{this};
  parseScratch->allRegistersConstant = true;

  const int bindingType = declManager->GetDeclTypeHandles().renderBinding;
  bindingsDeclared = bindingType >= 0 && declManager->GetNumDecls(bindingType) > 0;
  parseScratch->bindingsDeclared = bindingsDeclared;
  ParseBody(src);
  FinishParse();
  if ((materialFlags & MF_PARSEFAILED) == 0) {
    BuildConstantRegisters();
  }
  // Loading the editor image is what copies it when files are being copied for a build.
  if (cvarSystem && cvarSystem->GetCVarBool("fs_copyFiles")) {
    GetEditorImage();
  }
  return (materialFlags & MF_PARSEFAILED) == 0;
}
