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

// Turns the text of one material declaration into the fields, stages, expression ops and registers
// of a kyMaterial. Parse resets the object and borrows a scratch record, ParseBody reads words up
// to the closing brace and hands each block to ParseStage, and FinishParse settles what the text
// left open and copies the results from scratch to heap arrays. The methods share parseScratch,
// which is set only while Parse holds its scratchScope_t, so none of the readers that use it can
// run outside that call. Failure travels as MF_PARSEFAILED in materialFlags, which both reading
// loops test before each word. The tables near the top map words to numbers that the two loops
// switch on.
bool Material_ReadStageStateKeyword(kyMaterial* material, kyParser& src, const kyToken& token, materialStage* stage);

namespace {

// The declaration text is read with soft errors: a broken material warns, it never ends the game.
constexpr int MATERIAL_LEXER_FLAGS = DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS;
// Stops the build when a change to the shared declaration flags would alter how material text is
// split into tokens.
static_assert(MATERIAL_LEXER_FLAGS == 0x13134, "the material lexer flags");

// One row for a word that only sets bits. ParseBody ORs both masks in first and removes
// CONTENTS_SOLID afterwards when clearSolid is set, so the order of words in a declaration counts:
// "water" followed by "allcontent" ends with the solid bit set, the reverse order ends without it.
struct contentKeyword_t {
  const char* name;
  bool clearSolid;
  int32_t surfaceFlags;
  int32_t contentFlags;
};

// A row's position is part of its word's id, so rows may be moved freely, but the table must stay
// within the 64 ids between GK_CONTENT and GK_FLAG. Its 35 rows take 64 to 98.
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
// A row added or lost by accident stops the build here; a deliberate change has to update the
// count too.
static_assert(sizeof(contentKeywords) / sizeof(contentKeywords[0]) == 35, "the content and surface keywords");

struct namedValue_t {
  const char* name;
  int32_t value;
};

// Each value is ORed into materialFlags and no word here takes a flag away, so repeats and order
// do not matter. "noAmbient" and "noAtmosphere" set the same flag. The 25 rows take the ids 128 to
// 152, which must stay below GK_LITIMAGE at 192.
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

// Arguments of "portal", not keywords, so they are left out of GlobalWords and looked up by
// ReadPortalFlag alone.
const namedValue_t portalFlagNames[] = {
    {"vis", PORTAL_VIS},     {"outside", PORTAL_OUTSIDE},     {"blockAmbient", PORTAL_BLOCKAMBIENT},
    {"audio", PORTAL_AUDIO}, {"playzone", PORTAL_PLAYZONE}, {"occlusionQuery", PORTAL_OCCLUSIONQUERY},
};

// These ids start at the highest base, which lets ParseBody recognise them with a lower bound
// only. Another group of ids placed above them would be taken for breakpoints.
const namedValue_t breakpointKeywords[] = {
    {"breakpoint_depthfill", MBP_DEPTHFILL},     {"breakpoint_ambient", MBP_AMBIENT},
    {"breakpoint_atmosphere", MBP_ATMOSPHERE},   {"breakpoint_interaction", MBP_INTERACTION},
    {"breakpoint_shadowbuffer", MBP_SHADOWBUFFER},
};

// Names that "sort" accepts in place of a number. ReadSortKeyword tries them first and reads any
// other text as a number.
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

// What ReadDeform does after it has matched a deform name.
struct deformKind_t {
  const char* name;
  int32_t deform;
  // How many expressions follow the name; their registers fill deformRegisters from index 0, so
  // the count may not exceed that array's size.
  int32_t expressions;
  // Set for the deforms that also make the material two-sided and stop it casting shadows.
  bool twoSidedNoShadows;
};

// "turbulent" is the one kind with a word between its name and its expressions: the name of a
// table declaration, handled apart in ReadDeform.
const deformKind_t deformKinds[] = {
    {"sprite", DFRM_SPRITE, 0, true},  {"tube", DFRM_TUBE, 0, true},       {"flare", DFRM_FLARE, 1, true},
    {"flarevcol", DFRM_FLAREVCOL, 1, true}, {"expand", DFRM_EXPAND, 1, false}, {"move", DFRM_MOVE, 1, false},
    {"eyeBall", DFRM_EYEBALL, 0, false}, {"turbulent", DFRM_TURB, 3, false}, {"glow", DFRM_GLOW, 3, true},
};

// Walks the table in order and returns the first row that matches, or null when none does. The
// pointer refers into the table itself, so nothing has to be released.
template <class T, size_t N>
const T* Find(const T (&table)[N], const char* name) {
  for (const T& entry : table) {
    if (TextIsWord(name, entry.name)) {
      return &entry;
    }
  }
  return nullptr;
}

// The global keywords, each a case of ParseBody; the entries of the keyword tables are numbered
// from a base of their own.
enum globalKeyword_t {
  GK_EDITORIMAGE,
  GK_DESCRIPTION,
  GK_PORTAL,
  GK_SURFACETYPE,
  GK_SURFACECOLOR,
  GK_MASSIVE,
  GK_SURFACETYPEMAP,
  GK_POLYGONOFFSET,
  GK_SHADOWMAPPED,
  GK_NOOVERLAYS,
  GK_FORCEOVERLAYS,
  GK_TRANSLUCENT,
  GK_FORCEOPAQUE,
  GK_TWOSIDED,
  GK_BACKSIDED,
  GK_BACKSIDE,
  GK_FOGLIGHT,
  GK_BLENDLIGHT,
  GK_AMBIENTOCCLUSIONLIGHT,
  GK_MIRROR,
  GK_NOFOG,
  GK_UNSMOOTHEDTANGENTS,
  GK_LIGHTFALLOFFIMAGE,
  GK_GUISURF,
  GK_SORT,
  GK_GPUSPEC,
  GK_SPECTRUM,
  GK_DEFORM,
  GK_DECALINFO,
  GK_RENDERBUMP,
  GK_IMAGELOD,
  GK_SUBVIEWINFO,
  GK_SLOPTEXCOORDMOD,
  GK_DECAL_MACRO,
  GK_PARMNAME,
  // The bases rise in steps that leave room for each table, and ParseBody tests them from the
  // highest down. A table that outgrew its gap would have its last words taken for those of the
  // next group.
  GK_CONTENT = 64,      // + the index in contentKeywords
  GK_FLAG = 128,        // + the index in flagKeywords
  GK_LITIMAGE = 192,    // + 0 diffusemap, 1 bumpmap, 2 specularmap
  GK_BREAKPOINT = 200,  // + the index in breakpointKeywords
};

// Gives every row the id base plus its index, so the row is found again by subtracting the base.
// "water", at index 1 of contentKeywords, becomes 65.
template <class T, size_t N>
void AddWords(materialWordTable& table, const T (&entries)[N], int base) {
  for (size_t i = 0; i < N; i++) {
    table.Add(entries[i].name, base + static_cast<int>(i));
  }
}

// The table is built on the first call and then shared. C++ makes the initialisation of a local
// static happen once even when several threads arrive together, so no lock is needed here.
const materialWordTable& GlobalWords() {
  // Where two sets share a word the one added first answers.
  static const materialWordTable words = [] {
    materialWordTable t({{"qer_editorimage", GK_EDITORIMAGE},
                         {"description", GK_DESCRIPTION},
                         {"portal", GK_PORTAL},
                         {"surfaceType", GK_SURFACETYPE},
                         {"surfaceColor", GK_SURFACECOLOR},
                         {"massive", GK_MASSIVE},
                         {"surfaceTypeMap", GK_SURFACETYPEMAP}});
    AddWords(t, contentKeywords, GK_CONTENT);
    t.Add("polygonOffset", GK_POLYGONOFFSET);
    t.Add("shadowMapped", GK_SHADOWMAPPED);
    AddWords(t, flagKeywords, GK_FLAG);
    const materialWordTable::word_t rest[] = {
        {"noOverlays", GK_NOOVERLAYS},
        {"forceOverlays", GK_FORCEOVERLAYS},
        {"translucent", GK_TRANSLUCENT},
        {"forceOpaque", GK_FORCEOPAQUE},
        {"twoSided", GK_TWOSIDED},
        {"backSided", GK_BACKSIDED},
        {"backSide", GK_BACKSIDE},
        {"fogLight", GK_FOGLIGHT},
        {"blendLight", GK_BLENDLIGHT},
        {"ambientOcclusionLight", GK_AMBIENTOCCLUSIONLIGHT},
        {"mirror", GK_MIRROR},
        {"noFog", GK_NOFOG},
        {"unsmoothedTangents", GK_UNSMOOTHEDTANGENTS},
        {"lightFalloffImage", GK_LIGHTFALLOFFIMAGE},
        {"guisurf", GK_GUISURF},
        {"sort", GK_SORT},
        {"gpuSpec", GK_GPUSPEC},
        {"spectrum", GK_SPECTRUM},
        {"deform", GK_DEFORM},
        {"decalInfo", GK_DECALINFO},
        {"renderbump", GK_RENDERBUMP},
        {"diffusemap", GK_LITIMAGE + 0},
        {"bumpmap", GK_LITIMAGE + 1},
        {"specularmap", GK_LITIMAGE + 2},
        {"imageLod", GK_IMAGELOD},
        {"subviewInfo", GK_SUBVIEWINFO},
        {"slopTexCoordMod", GK_SLOPTEXCOORDMOD},
        {"DECAL_MACRO", GK_DECAL_MACRO},
        {"parmName", GK_PARMNAME},
    };
    for (const materialWordTable::word_t& w : rest) t.Add(w.word, w.id);
    AddWords(t, breakpointKeywords, GK_BREAKPOINT);
    return t;
  }();
  return words;
}

// The stage keywords, each a case of ReadStageKeyword; any other word names a render binding.
enum stageKeyword_t {
  SK_STATE,  // the render-state words, read by Material_ReadStageStateKeyword
  SK_UPDATECURRENTRENDER,
  SK_VERTEXCOLOR,
  SK_VERTEXALPHA,
  SK_INVERSEVERTEXCOLOR,
  SK_PRIVATEPOLYGONOFFSET,
  SK_ALPHATEST,
  SK_SPECULARPOWER,
  SK_COLOR,  // the colour words, read by ReadColorKeyword
  SK_PROGRAM,
  SK_VONOTEXTURE,
  SK_DESTINATIONBUFFER,
  SK_BREAKPOINT,
  SK_TEXTUREMATRIX,
  SK_IMGSEQUENCE,
  // Must stay above every other stage id: ReadStageKeyword takes all ids from here up as matrix
  // operations before it reaches its switch.
  SK_MATRIX_OP = 32,  // + a textureMatrixOp_t
};

// Built once on first use, like GlobalWords. The ids decide more than the switch case: those from
// SK_COLOR up to SK_MATRIX_OP, and unknown words, also trigger the early look-up of the colour
// binding in ReadStageKeyword.
const materialWordTable& StageWords() {
  static const materialWordTable words = [] {
    materialWordTable t({{"blend", SK_STATE},
                         {"blendFunc", SK_STATE},
                         {"depthFunc", SK_STATE},
                         {"fillMode", SK_STATE},
                         {"cullFace", SK_STATE},
                         {"maskRed", SK_STATE},
                         {"maskGreen", SK_STATE},
                         {"maskBlue", SK_STATE},
                         {"maskAlpha", SK_STATE},
                         {"maskColor", SK_STATE},
                         {"alphaToCoverage", SK_STATE},
                         {"maskDepth", SK_STATE},
                         {"writeDepth", SK_STATE},
                         {"updateCurrentRender", SK_UPDATECURRENTRENDER},
                         {"vertexColor", SK_VERTEXCOLOR},
                         {"vertexAlpha", SK_VERTEXALPHA},
                         {"inverseVertexColor", SK_INVERSEVERTEXCOLOR},
                         {"privatePolygonOffset", SK_PRIVATEPOLYGONOFFSET}});
    for (const materialWordTable::word_t& w : TEXTURE_MATRIX_OP_WORDS) t.Add(w.word, SK_MATRIX_OP + w.id);
    const materialWordTable::word_t rest[] = {
        {"alphaTest", SK_ALPHATEST},
        {"specularPower", SK_SPECULARPOWER},
        {"colored", SK_COLOR},
        {"color", SK_COLOR},
        {"red", SK_COLOR},
        {"green", SK_COLOR},
        {"blue", SK_COLOR},
        {"alpha", SK_COLOR},
        {"rgb", SK_COLOR},
        {"rgba", SK_COLOR},
        {"program", SK_PROGRAM},
        {"vonoTexture", SK_VONOTEXTURE},
        {"destinationBuffer", SK_DESTINATIONBUFFER},
        {"breakpoint", SK_BREAKPOINT},
        {"textureMatrix", SK_TEXTUREMATRIX},
        {"imgSequence", SK_IMGSEQUENCE},
    };
    for (const materialWordTable::word_t& w : rest) t.Add(w.word, w.id);
    return t;
  }();
  return words;
}

// Passes over what a keyword takes from its line; a brace belongs to the caller. The tokens are
// read into the caller's, which keeps its text block from one word to the next. True when the
// token that ends the arguments is left in it for a caller that keeps it (keep) because reading it
// again would give it back unchanged; otherwise it goes back to the parser.
bool SkipLineArguments(kyParser& src, kyToken& token, bool keep = false) {
  // As ReadTokenOnLine would read them, without its copy.
  while (src.ReadToken(&token)) {
    // A token that crossed a line break already belongs to the next line. A brace stops the
    // skipping even on the same line, because it opens or closes a block that the caller must see.
    if (token.linesCrossed > 0 || TokenIsChar(token, '{') || TokenIsChar(token, '}')) {
      if (keep && src.RereadsAsItself(token)) {
        return true;
      }
      src.UnreadToken(&token);
      return false;
    }
  }
  // The text ran out, so there is no token to keep; the caller's next read fails and reports that.
  return false;
}

// SkipRestOfLine, the same way: the first token of the next line is left in the token when the
// caller keeps it.
bool SkipRestOfLineKeeping(kyParser& src, kyToken& token) {
  // Unlike SkipLineArguments this does not stop at a brace: whatever stands on the line is
  // dropped, braces included.
  while (src.ReadToken(&token)) {
    if (token.linesCrossed > 0) {
      if (src.RereadsAsItself(token)) {
        return true;
      }
      src.UnreadToken(&token);
      return false;
    }
  }
  return false;
}

// The integer of a number token, 0 for any other word.
int IntOf(kyToken& token) { return token.type == TOKEN_NUMBER ? token.GetIntValue() : 0; }
float FloatOf(kyToken& token) { return token.type == TOKEN_NUMBER ? token.GetFloatValue() : 0.0f; }

// The scratch record of each thread between its parses: it is large, and a parse would otherwise
// make and clear one for every material. A parse begun inside another (a material naming another
// that is parsed on first use) makes one of its own.
thread_local std::unique_ptr<materialParseScratch> spareScratch;

// Takes the thread's record for the parse and gives it back however the parse ends, clearing the
// material's pointer to it.
struct scratchScope_t {
  kyMaterial* material;
  std::unique_ptr<materialParseScratch> scratch;
  // Moving out of spareScratch leaves it empty, and that is how a parse started inside this one
  // knows to make its own record.
  explicit scratchScope_t(kyMaterial* m) : material(m), scratch(std::move(spareScratch)) {
    if (!scratch) {
      scratch.reset(new materialParseScratch);
    }
    scratch->Begin();
    material->parseScratch = scratch.get();
  }
  // With nested parses the inner one ends first and puts its record into the empty slot. The outer
  // one then finds the slot taken and its own record is freed with this object, so a thread keeps
  // one spare at most.
  ~scratchScope_t() {
    material->parseScratch = nullptr;
    scratch->End();
    if (!spareScratch) {
      spareScratch = std::move(scratch);
    }
  }
  scratchScope_t(const scratchScope_t&) = delete;
  scratchScope_t& operator=(const scratchScope_t&) = delete;
};

}  // namespace

// For a token the material cannot do without: a missing one fails the whole material, and the
// return value tells the caller to stop reading.
bool kyMaterial::ExpectTokenOrFail(kyParser& src, const char* text) {
  if (!src.ExpectTokenString(text)) {
    Fail();
    return false;
  }
  return true;
}

// Flags add up over repeated "portal" words, each of which takes a single name. An unknown name
// changes nothing here and returns false; ParseBody then warns and fails the material.
bool kyMaterial::ReadPortalFlag(const kyToken& token) {
  if (const namedValue_t* flag = Find(portalFlagNames, token.c_str())) {
    portalFlags |= flag->value;
    return true;
  }
  return false;
}

// A later word that also sets the sort, such as "mirror" or "fogLight", replaces this value. A
// value given here stops FinishParse from choosing one by coverage, unless it equals SS_BAD.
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
    // atof returns 0 for text that does not begin with a number, so a misspelt name gives sort 0
    // without a warning.
    sort = static_cast<float>(std::atof(token.c_str()));
  }
}

void kyMaterial::ReadDeform(kyParser& src) {
  kyToken token;
  if (!src.ExpectAnyToken(&token)) {
    return;
  }
  // This word only adds a flag and leaves the deform kind as it is, so it can stand beside a real
  // deform in the same material.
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
  // The table name stands before the three expressions, so it has to be taken from the text first;
  // otherwise the first expression would begin at the name.
  if (kind->deform == DFRM_TURB) {
    kyToken table;
    if (!src.ExpectAnyToken(&table)) {
      src.Warning("deform particle missing particle name");
      Fail();
      return;
    }
    deformDecl = declManager->FindType(declManager->GetDeclTypeHandles().table, table.c_str(), true);
  }
  // Each expression leaves the index of a register, not a value. "flare" fills deformRegisters[0]
  // only, "turbulent" fills 0, 1 and 2, and "sprite" reads nothing.
  for (int i = 0; i < kind->expressions; i++) {
    deformRegisters[i] = ReadExpression(src);
  }
}

// Seconds as whole milliseconds; a time past what the field holds stays at its limit, and one that
// is not a number is 0.
static int32_t DecalMsec(float seconds) {
  const float msec = seconds * 1000.0f;
  // Only a NaN differs from itself. It has to be caught before the cast, because converting a
  // float that an int32_t cannot hold is undefined in C++.
  if (msec != msec) {
    return 0;
  }
  // The bound is 2 to the 31st, which a float holds exactly, while INT32_MAX would be rounded up
  // to it. Anything below it converts: 1.5 seconds gives 1500.
  if (msec >= 2147483648.0f) {
    return INT32_MAX;
  }
  if (msec <= -2147483648.0f) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(msec);
}

// Reads, in this fixed order, the stay time and fade time in seconds, then the start and the end
// colour as four-number matrices.
void kyMaterial::ReadDecalInfo(kyParser& src) {
  const float stay = src.ParseFloat();
  const float fade = src.ParseFloat();
  decalStayTime = DecalMsec(stay);
  decalFadeTime = DecalMsec(fade);
  // Both colours begin at 1 in all components, so a component that the matrix reader does not
  // write stays at 1.
  float start[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float end[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  src.Parse1DMatrix(4, start);
  src.Parse1DMatrix(4, end);
  decalStartColor.Set(start[0], start[1], start[2], start[3]);
  decalEndColor.Set(end[0], end[1], end[2], end[3]);
}

// Takes an index, a name and optional values, all from one line. The early returns leave the entry
// with what it has so far and do not fail the material; ParseBody passes over whatever is left on
// the line.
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
  // Defaults for a parameter described without values: 0, 0 and 1. They also fill in for values
  // the line leaves out.
  parm.values[0] = 0.0f;
  parm.values[1] = 0.0f;
  parm.values[2] = 1.0f;
  if (!src.ReadTokenOnLine(&token)) {
    return;
  }
  if (token == "color") {
    parm.type = 1;
    // Stops at the end of the line, so a short list keeps the later defaults: after "color 1 0.5"
    // the values are 1, 0.5 and 1.
    for (int i = 0; i < 3 && src.ReadTokenOnLine(&token); i++) {
      parm.values[i] = FloatOf(token);
    }
    return;
  }
  // The word "float" may be left out. The token is then already the first value and goes back for
  // the loop below.
  if (!TokenIs(token, "float")) {
    src.UnreadToken(&token);
  }
  for (int i = 0; i < 3 && src.ReadTokenOnLine(&token); i++) {
    float sign = 1.0f;
    // The minus sign arrives as a token of its own, so a negative value takes two reads but fills
    // one slot: "-2 5" gives -2 and 5.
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
  // The text is read even when there is no image manager, so that the parser still moves past the
  // image program and the next keyword is found where it should be.
  const kyStr text = R_ImageProgramText(src);
  return imageManager ? imageManager->ImageFromFile(text.c_str(), parms) : nullptr;
}

// The index is the offset from GK_LITIMAGE and selects both the depth and the slot in the scratch
// record, so the depths must keep the order diffuse, bump, specular. A repeated word replaces the
// earlier image.
void kyMaterial::ReadLitImageKeyword(kyParser& src, int which) {
  static const int depths[3] = {TD_DIFFUSE, TD_BUMP, TD_SPECULAR};
  // Without an image manager no image can be made; the arguments are passed over and the material
  // goes on without this image instead of failing.
  if (!imageManager) {
    kyToken token;
    SkipLineArguments(src, token);
    return;
  }
  imageParms_t parms;
  parms.depth = depths[which];
  kyImage* image = R_ParseImageParameters(src, &parms);
  // An image that exists but was replaced by a default counts as missing and fails the material as
  // well.
  if (!image || image->defaulted) {
    Fail();
    return;
  }
  parseScratch->litImages[which] = image;
}

// Entered with the opening brace already read. An optional condition comes first, then keywords up
// to the closing brace, where EndStage completes the stage. Every earlier return leaves the stage
// out of the material.
void kyMaterial::ParseStage(kyParser& src) {
  materialParseScratch& s = *parseScratch;
  // A stage that is not appended (a failure, a false condition) takes its image sequence with it.
  struct dropSequence_t {
    kyMaterial* material;
    materialStage* stage;
    int stagesBefore;
    ~dropSequence_t() {
      // numStages is unchanged when the stage was not appended, and nothing else will then release
      // the sequence. The stage pointer is null when NewStage gave none.
      if (stage && material->numStages == stagesBefore) {
        delete stage->imageSequence;
        stage->imageSequence = nullptr;
      }
    }
  } drop{this, nullptr, numStages};
  // The inherit value is a placeholder: once the whole body is read, ParseBody replaces it with
  // the material's cullType, since a "twoSided" may come after the stage.
  materialStage* stage = NewStage(SCULL_INHERIT);
  if (!stage) {
    Fail();
    return;
  }
  drop.stage = stage;
  // The scratch record outlives a stage, so the matrix, colour and texture name gathered for the
  // previous one have to be cleared here.
  s.stageMatrix = stageTextureMatrix{};
  s.colorVector.binding = nullptr;
  // Runs before an "if" can change conditionRegister, so the colour components start with the
  // register that NewStage chose and not with the stage's own condition.
  for (int32_t& r : s.colorVector.registers) r = stage->conditionRegister;
  s.vonoTextureName.Clear();

  kyToken& token = s.stageToken;
  // The first word, read to look for a condition, is kept for the loop below when reading it
  // again would give it back unchanged.
  bool haveWord = false;
  if (src.ReadToken(&token)) {
    if (!TokenIs(token, "if")) {
      haveWord = src.RereadsAsItself(token);
      if (!haveWord) {
        src.UnreadToken(&token);
      }
    } else if (src.ReadToken(&token) && TokenIs(token, "cvar")) {
      // A cvar condition is settled now, while parsing: a false one drops the stage for good, and
      // a later change of the variable has no effect until the material is parsed again.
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
        // The argument is false because the stage's opening brace has already been read.
        if (!src.SkipBracedSection(false)) {
          Fail();
        }
        return;
      }
    } else {
      // The token just read is the first word of the expression, so it goes back before the
      // expression is read. The resulting register is stored on the stage, unlike a cvar
      // condition, which is decided here.
      src.UnreadToken(&token);
      stage->conditionRegister = ReadExpression(src);
    }
  }
  for (;;) {
    if (materialFlags & MF_PARSEFAILED) {
      return;
    }
    if (!haveWord && !src.ReadToken(&token)) {
      Fail();
      return;
    }
    haveWord = false;
    if (TokenIsChar(token, '}')) {
      break;
    }
    ReadStageKeyword(src, token, stage);
    // A keyword that read one token too far leaves it in the shared token and sets wordKept. Both
    // flags are cleared after each word, since a stale one would make the loop handle a token
    // twice or let an unrelated expression keep its last token.
    haveWord = s.wordKept;
    s.wordKept = false;
    s.keepWordAfterExpression = false;
  }
  EndStage(stage);
}


// Accepts "name", "!name" and "(name operator value)". The return value tells whether the text was
// well formed and result whether the condition holds; result may already be written when the
// closing parenthesis turns out to be missing, so it counts only after a true return.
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
  // Ordering comparisons need a number token, and atoi cuts it to a whole number, so a value of
  // 2.7 compares as 2. The other operators compare text and take any token.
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

// Handles one word of a stage. The token is the one shared with the loop in ParseStage, so a case
// that reads into it overwrites the keyword; cases that only peek use a token of their own.
void kyMaterial::ReadStageKeyword(kyParser& src, kyToken& token, materialStage* stage) {
  const int word = StageWords().Find(token.c_str());
  if (word < 0 || (word >= SK_COLOR && word < SK_MATRIX_OP)) {
    // The colour words and every word tested after them ask for the colour binding first: the
    // declaration manager parses a binding on its first look-up, and these look-ups keep its order.
    FindParseBinding(*parseScratch, "diffuseColor");
  }
  if (word >= SK_MATRIX_OP) {
    // An operation's last expression ends the word, and the token after it is the stage's next.
    parseScratch->keepWordAfterExpression = true;
    // The bindings are looked up only for a matrix word: every other stage word passes here.
    ReadTextureMatrixOp(word - SK_MATRIX_OP, src, parseScratch->stageMatrix,
                        FindParseBinding(*parseScratch, "diffuseMatrix_s"),
                        FindParseBinding(*parseScratch, "diffuseMatrix_t"));
    return;
  }
  switch (word) {
    case SK_STATE:
      Material_ReadStageStateKeyword(this, src, token, stage);
      return;
    case SK_UPDATECURRENTRENDER:
      stage->updateCurrentRender = true;
      return;
    case SK_VERTEXCOLOR:
      stage->vertexColor = SVC_MODULATE;
      return;
    case SK_VERTEXALPHA:
      stage->vertexColor = SVC_MODULATE_ALPHA;
      return;
    case SK_INVERSEVERTEXCOLOR:
      stage->vertexColor = SVC_INVERSE_MODULATE;
      return;
    // The value is optional. It is read once to see whether the line has one and put back for
    // ParseFloat; the word alone means an offset of 1.
    case SK_PRIVATEPOLYGONOFFSET: {
      kyToken value;
      if (src.ReadTokenOnLine(&value)) {
        src.UnreadToken(&value);
        stage->privatePolygonOffset = src.ParseFloat();
      } else {
        stage->privatePolygonOffset = 1.0f;
      }
      return;
    }
    // Affects the whole material as well as the stage: coverage becomes perforated, replacing an
    // earlier "translucent". If no later word changes it, FinishParse uses that for the default
    // sort and depth function.
    case SK_ALPHATEST:
      stage->hasAlphaTest = true;
      stage->alphaTestRegister = ReadExpression(src);
      coverage = MC_PERFORATED;
      return;
    case SK_SPECULARPOWER:
      stage->specularPowerRegister = ReadExpression(src);
      return;
    case SK_COLOR:
      // Each colour word's last expression ends it; the word itself is tested before that.
      parseScratch->keepWordAfterExpression = true;
      ReadColorKeyword(src, token);
      return;
    case SK_PROGRAM:
      ReadStageProgram(src, stage);
      return;
    case SK_VONOTEXTURE:
      if (!src.ReadTokenOnLine(&token)) {
        Fail();
        return;
      }
      parseScratch->vonoTextureName = token;
      return;
    // The index must be on the same line or the material fails; a word that is not a number counts
    // as 0.
    case SK_DESTINATIONBUFFER: {
      kyToken value;
      if (!src.ReadTokenOnLine(&value)) {
        src.Warning("Expected index after destinationBuffer");
        Fail();
        return;
      }
      stage->destinationBuffer = IntOf(value);
      return;
    }
    case SK_BREAKPOINT:
      stage->breakpoint = true;
      return;
    case SK_TEXTUREMATRIX:
      ReadTextureMatrixBlock(src);
      return;
    case SK_IMGSEQUENCE:
      ReadImageSequence(src, stage);
      return;
    default:
      break;
  }
  // Reached by words that are not in the table, which are taken as names of render bindings when
  // any are declared.
  if (bindingsDeclared) {
    ReadStageBinding(src, token, stage);
  } else if (TokenIsChar(token, '{')) {
    // A nested block cannot be bound either, so it is skipped up to its matching brace; an
    // unfinished one fails the material.
    if (!src.SkipBracedSection(false)) {
      Fail();
    }
  } else {
    // Without any render-binding declaration (a data set that has no render programs) nothing can
    // be bound: the words and their arguments on the line are passed over, and the word after
    // them is the stage loop's next.
    parseScratch->wordKept = SkipLineArguments(src, token, true);
  }
}

// Entered just past the material's opening brace and left after the closing one, or as soon as the
// material fails. Most words only set fields, and where two words set the same field the later one
// wins.
void kyMaterial::ParseBody(kyParser& src) {
  materialParseScratch& s = *parseScratch;
  numOps = 0;
  // The first registers are reserved, so registers handed out to expressions begin after them.
  // They are marked temporary, which makes FinishParse start them at 0 instead of copying a
  // scratch value.
  numRegisters = FIXED_REGISTERS;
  for (int i = 0; i < FIXED_REGISTERS; i++) {
    s.registerIsTemporary[i] = true;
  }
  numStages = 0;
  imageLod = false;

  // The stages read their words into the same token once they are entered.
  kyToken& token = s.stageToken;
  // A word already read by the keyword before it, kept rather than put back.
  bool haveWord = false;
  for (;;) {
    if (materialFlags & MF_PARSEFAILED) {
      return;
    }
    // Running out of text before the closing brace fails the material.
    if (!haveWord && !src.ReadToken(&token)) {
      Fail();
      return;
    }
    haveWord = false;
    if (TokenIsChar(token, '}')) {
      break;
    }
    // Stage blocks first: no keyword below is a brace, and a stage is the commonest word.
    if (TokenIsChar(token, '{')) {
      ParseStage(src);
      continue;
    }
    const int word = GlobalWords().Find(token.c_str());
    // Ids are tested from the highest base down, so a lower bound is enough for each group: 130
    // fails the first two tests and becomes flagKeywords[2], "noPortalFog". An unknown word has a
    // negative id, passes all four tests by and ends in the default case.
    if (word >= GK_BREAKPOINT) {
      breakpoints |= breakpointKeywords[word - GK_BREAKPOINT].value;
      continue;
    }
    if (word >= GK_LITIMAGE) {
      ReadLitImageKeyword(src, word - GK_LITIMAGE);
      continue;
    }
    if (word >= GK_FLAG) {
      materialFlags |= flagKeywords[word - GK_FLAG].value;
      continue;
    }
    if (word >= GK_CONTENT) {
      const contentKeyword_t& keyword = contentKeywords[word - GK_CONTENT];
      // The row's own bits go in before the solid bit is cleared.
      surfaceFlags |= keyword.surfaceFlags;
      contentFlags |= keyword.contentFlags;
      if (keyword.clearSolid) {
        contentFlags &= ~CONTENTS_SOLID;
      }
      continue;
    }
    switch (word) {
      case GK_EDITORIMAGE:
        if (src.ReadTokenOnLine(&token)) {
          editorImageName = token;
        }
        // The image name is one token; anything after it on the line is dropped, so that it is not
        // read as a keyword.
        haveWord = SkipRestOfLineKeeping(src, token);
        break;
      case GK_DESCRIPTION:
        if (src.ReadTokenOnLine(&token)) {
          desc = token;
        }
        break;
      case GK_PORTAL:
        if (src.ReadTokenOnLine(&token) && !ReadPortalFlag(token)) {
          common->Warning("bad portal flag '%s' in material %s", token.c_str(), GetName());
          Fail();
        }
        break;
      case GK_SURFACETYPE: {
        if (src.ReadTokenOnLine(&token)) {
          kyDecl* found = declManager->FindType(declManager->GetDeclTypeHandles().surfaceType, token.c_str(), false);
          // The cast gives null both for a missing declaration and for one of another class, so a
          // single test covers the two.
          surfaceType = dynamic_cast<const zuDeclSurfaceType*>(found);
          if (!surfaceType) {
            common->Warning("unknown surface type '%s' in '%s'", token.c_str(), GetName());
            Fail();
          }
        }
        break;
      }
      case GK_SURFACECOLOR: {
        float rgb[3];
        if (!src.Parse1DMatrix(3, rgb)) {
          common->Warning("bad surfaceColor parameter in '%s'", GetName());
          Fail();
        } else {
          surfaceColor.Set(rgb[0], rgb[1], rgb[2]);
        }
        break;
      }
      case GK_MASSIVE:
        materialFlags |= MF_MASSIVE;
        surfaceFlags |= SURF_DISCRETE;
        break;
      case GK_SURFACETYPEMAP: {
        if (src.ReadTokenOnLine(&token)) {
          kyDecl* found = declManager->FindType(declManager->GetDeclTypeHandles().surfaceTypeMap, token.c_str(), false);
          surfaceTypeMapDecl = dynamic_cast<const zuDeclSurfaceTypeMap*>(found);
          // Without a declaration of that name the binary map of the file is asked for.
          if (!surfaceTypeMapDecl && surfaceTypeMapManager) {
            surfaceTypeMap = surfaceTypeMapManager->FindSurfaceTypeMap(token.c_str(), false);
          }
          // Either kind of map is enough; the material fails only when both look-ups came back
          // empty.
          if (!surfaceTypeMapDecl && !surfaceTypeMap) {
            common->Warning("missing surface type map '%s' in '%s'", token.c_str(), GetName());
            Fail();
          }
        }
        break;
      }
      case GK_POLYGONOFFSET:
        materialFlags |= MF_POLYGONOFFSET;
        // The word alone means 0.1. The flag set with it also makes FinishParse choose the decal
        // sort when no sort was given.
        polygonOffset = src.ReadTokenOnLine(&token) ? FloatOf(token) : 0.1f;
        break;
      case GK_SHADOWMAPPED:
        // Where shadow maps are switched off or not supported the word is passed over and the
        // material keeps its ordinary shadow flags.
        if (cvarSystem && cvarSystem->GetCVarBool("r_useShadowMaps") && glConfig.hasShadowMapSupport) {
          materialFlags |= MF_NOSHADOWS | MF_SHADOWMAPPED;
        }
        break;
      case GK_NOOVERLAYS:
        allowOverlays = false;
        break;
      case GK_FORCEOVERLAYS:
        // Kept aside until FinishParse, where it wins over "noOverlays" whichever came first and
        // over the rules that would turn overlays off.
        s.forceOverlays = true;
        break;
      case GK_TRANSLUCENT:
        coverage = MC_TRANSLUCENT;
        break;
      case GK_FORCEOPAQUE:
        coverage = MC_OPAQUE;
        break;
      case GK_TWOSIDED:
        cullType = CT_TWO_SIDED;
        materialFlags |= MF_NOSHADOWS;
        break;
      case GK_BACKSIDED:
        cullType = CT_BACK_SIDED;
        materialFlags |= MF_NOSHADOWS;
        break;
      // An unknown name leaves the pointer null without failing the material. If the look-up
      // parses the other material, that parse has a scratch record of its own, so the token in use
      // here is not disturbed.
      case GK_BACKSIDE: {
        if (src.ReadTokenOnLine(&token)) {
          kyDecl* found = declManager->FindType(declManager->GetDeclTypeHandles().material, token.c_str(), false);
          backSideMaterial = dynamic_cast<const kyMaterial*>(found);
        }
        src.SkipRestOfLine();
        break;
      }
      case GK_FOGLIGHT:
      case GK_BLENDLIGHT:
        (word == GK_FOGLIGHT ? fogLight : blendLight) = true;
        sort = SS_OPAQUE;
        // "refractable" is optional: any other word on the line is the next keyword.
        if (src.ReadTokenOnLine(&token)) {
          if (TokenIs(token, "refractable")) {
            sort = SS_REFRACTABLE_LIGHT;
          } else {
            src.UnreadToken(&token);
          }
        }
        break;
      case GK_AMBIENTOCCLUSIONLIGHT:
        blendLight = true;
        sort = SS_SUBVIEW;
        break;
      case GK_MIRROR:
        // The subview sort is also what makes FinishParse set isSubview.
        sort = SS_SUBVIEW;
        coverage = MC_OPAQUE;
        break;
      case GK_NOFOG:
        noFog = true;
        break;
      case GK_UNSMOOTHEDTANGENTS:
        unsmoothedTangents = true;
        break;
      case GK_LIGHTFALLOFFIMAGE:
        lightFalloffImage = ReadImageProgramKeyword(src, TR_CLAMP, CF_2D, false);
        break;
      case GK_GUISURF:
        src.ReadTokenOnLine(&token);
        // The number kept is 1, 2 or 3. Any value but 0 also lets a material without stages keep
        // its overlays in FinishParse.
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
        break;
      case GK_SORT:
        ReadSortKeyword(src);
        break;
      case GK_GPUSPEC:
        if (src.ReadTokenOnLine(&token)) gpuSpec = IntOf(token);
        break;
      case GK_SPECTRUM:
        if (src.ReadTokenOnLine(&token)) spectrum = IntOf(token);
        break;
      case GK_DEFORM:
        ReadDeform(src);
        break;
      case GK_DECALINFO:
        ReadDecalInfo(src);
        break;
      // Joins the rest of the line with single spaces, so the spacing of the source is not kept.
      case GK_RENDERBUMP: {
        kyStr rest;
        while (src.ReadTokenOnLine(&token)) {
          if (rest.Length() > 0) rest += " ";
          rest += token;
        }
        renderBump = rest;
        break;
      }
      case GK_IMAGELOD:
        imageLod = true;
        break;
      // The image program must be read before the two numbers that follow it in the text.
      case GK_SUBVIEWINFO:
        subviewImage = ReadImageProgramKeyword(src, TR_CLAMP_TO_BORDER, CF_NATIVE, true);
        subviewValues[0] = src.ParseFloat();
        subviewValues[1] = src.ParseFloat();
        break;
      case GK_SLOPTEXCOORDMOD:
        slopTexCoordMod = src.ParseFloat();
        break;
      // Stands for several settings at once: polygon offset of 1, no shadows, a discrete surface
      // that is not solid, and the decal sort. Words after it can still change the offset and the
      // sort.
      case GK_DECAL_MACRO:
        src.Warning("DECAL_MACRO use is deprecated");
        materialFlags |= MF_POLYGONOFFSET | MF_NOSHADOWS;
        surfaceFlags |= SURF_DISCRETE;
        contentFlags &= ~CONTENTS_SOLID;
        polygonOffset = 1.0f;
        sort = SS_DECAL;
        break;
      case GK_PARMNAME:
        ReadParmName(src);
        src.SkipRestOfLine();
        break;
      default:
        // Returns before the closing steps below, so a failed material gets no implicit lit stage
        // and its stages may still hold the inherit value.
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
  // A lit program in any stage turns two-sided culling into front-sided culling plus twoSidedLit.
  // This has to come before the next loop, which hands cullType to the stages: a "twoSided"
  // material with a lit stage gives them CT_FRONT_SIDED.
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

// Runs after a failed parse too, so it has to cope with a partly read material. The order matters:
// coverage is settled first, then the sort that depends on it, then the depth state that depends
// on both.
void kyMaterial::FinishParse() {
  materialParseScratch& s = *parseScratch;
  materialStage* parsed = s.parseStages;
  numAmbientStages = 0;
  for (int i = 0; i < numStages; i++) {
    const zuDeclRenderProgram* program = parsed[i].renderProgram;
    // Adds 1 for a stage whose program is missing or unlit, so lit stages are the ones left out.
    numAmbientStages += !(program && program->IsLit());
  }
  isSubview = sort == SS_SUBVIEW;

  if (coverage == MC_BAD) {
    if (numStages == 0) {
      coverage = MC_TRANSLUCENT;
    } else if (numAmbientStages == numStages) {
      // The first stage alone speaks for the material here, because it is the one drawn over what
      // is already on the screen.
      const int bits = parsed[0].drawStateBits;
      const int source = bits & GLSTATE_SRCBLEND_BITS;
      // A destination factor other than zero lets the background through. So does a source factor
      // that reads the destination: with DST_COLOR and ZERO the result is the stage's colour times
      // the background.
      const bool blended = (bits & GLSTATE_DSTBLEND_BITS) != GLSTATE_DSTBLEND_ZERO || source == GLSTATE_SRCBLEND_DST_COLOR ||
                           source == GLSTATE_SRCBLEND_ONE_MINUS_DST_COLOR || source == GLSTATE_SRCBLEND_DST_ALPHA ||
                           source == GLSTATE_SRCBLEND_ONE_MINUS_DST_ALPHA;
      coverage = blended ? MC_TRANSLUCENT : MC_OPAQUE;
    } else {
      // At least one stage is lit, and such a material counts as opaque unless its text says
      // otherwise.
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
    // Tested before coverage, so a translucent material with a polygon offset sorts as a decal and
    // not as SS_MEDIUM.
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
    // The depth-fill stage is added further down, after this loop, so these defaults are not
    // applied to it.
    for (int i = 0; i < numStages; i++) {
      materialStage& stage = parsed[i];
      // Bits are only added, never replaced, which is why a stage that chose its own depth
      // function has to be passed by. An opaque stage draws at equal or nearer depth, a perforated
      // one only where the depth buffer already holds exactly its depth.
      if (coverage != MC_TRANSLUCENT && !stage.depthFuncSet) {
        stage.drawStateBits |= coverage == MC_OPAQUE ? GLSTATE_DEPTHFUNC_LEQUAL : GLSTATE_DEPTHFUNC_EQUAL;
      }
      if (!stage.depthWriteSet) {
        stage.drawStateBits |= GLSTATE_DEPTHMASK;
      }
    }
  }

  // Without the force, overlays need an opaque material that takes impacts and has something to
  // show, either a stage or an entity gui. numStages does not include the depth-fill stage yet.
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
    // A plain byte copy: pointers in a stage, such as its imageSequence, are carried over and what
    // they point at is not duplicated.
    std::memcpy(static_cast<void*>(stages), parsed, static_cast<size_t>(numStages) * sizeof(materialStage));
  }
  if (numOps > 0) {
    // One op past the program, of a type no op has, ends the evaluator's walk.
    ops = static_cast<expressionOp*>(Mem_Alloc((numOps + 1) * static_cast<int>(sizeof(expressionOp))));
    std::memcpy(ops, s.shaderOps, static_cast<size_t>(numOps) * sizeof(expressionOp));
    ops[numOps] = {OP_END_OF_PROGRAM, 0, 0, 0};
    // Works on the heap copy, so it has to follow the copying and the end marker above.
    ResolveTables();
    CompileOps();
  }
  if (numRegisters > 0) {
    expressionRegisters = static_cast<float*>(Mem_Alloc(numRegisters * static_cast<int>(sizeof(float))));
    for (int i = 0; i < numRegisters; i++) {
      // Temporary registers start at 0; the others take the value that was stored in scratch
      // during the parse.
      expressionRegisters[i] = s.registerIsTemporary[i] ? 0.0f : s.shaderRegisters[i];
    }
  }
}

// Returns false when the material failed, though the object then still holds whatever was read.
// The scratch record has to be in place before ParseBody and stay until FinishParse has copied
// from it.
bool kyMaterial::Parse(const char* text, int textLength) {
  kyParser src(MATERIAL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  // Skips the material's name and anything else up to the opening brace, so that ParseBody starts
  // with the first word inside.
  src.SkipUntilString("{", nullptr);
  // The readers set only what the text names, so without this a second parse of the same object
  // would keep values from the first.
  ResetToDefaults();
  // The text up to its length or an earlier zero byte, looked for no further than the length.
  sourceText.Clear();
  if (text && textLength > 0) {
    sourceText.Append(text, static_cast<int>(strnlen(text, static_cast<size_t>(textLength))));
  }

  scratchScope_t scope(this);
  parseScratch->allRegistersConstant = true;

  const int bindingType = declManager->GetDeclTypeHandles().renderBinding;
  // A negative handle means the type is not registered, and it must not reach GetNumDecls. With no
  // bindings declared ReadStageKeyword passes over unknown stage words instead of binding them.
  bindingsDeclared = bindingType >= 0 && declManager->GetNumDecls(bindingType) > 0;
  parseScratch->bindingsDeclared = bindingsDeclared;
  const int programType = declManager->GetDeclTypeHandles().renderProgram;
  parseScratch->programsDeclared = programType >= 0 && declManager->GetNumDecls(programType) > 0;
  ParseBody(src);
  FinishParse();
  // Skipped for a failed material, whose ops and registers may be incomplete.
  if ((materialFlags & MF_PARSEFAILED) == 0) {
    BuildConstantRegisters();
  }
  // Loading the editor image is what copies it when files are being copied for a build.
  if (cvarSystem && cvarSystem->GetCVarBool("fs_copyFiles")) {
    GetEditorImage();
  }
  return (materialFlags & MF_PARSEFAILED) == 0;
}
