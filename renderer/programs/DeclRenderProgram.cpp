// Render program declarations: the body, state and stage blocks, borrowed stages, version links,
// and the listings.
#include "renderer/programs/DeclRenderProgram.h"

#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "corelib/text/Str.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/RenderProgramParser.h"
#include "renderer/programs/RenderShader.h"

namespace {

// Pairs the edge label that PrintDot writes for a version with the bit ResolveVersions puts in
// versionMask. The fallback's bit is 0, so a fallback link does not show in the mask.
struct versionInfo_t {
  const char* label;
  int32_t maskBit;
};
// In RPV_* order.
const versionInfo_t versionInfo[NUM_RENDER_PROGRAM_VERSIONS] = {
    {"versionForFallback", 0},          {"versionForAmbientLighting", 0x1}, {"versionForHWSkinning", 0x2},
    {"versionForHardSkinning", 0x4},    {"versionForInstancing", 0x8},      {"versionForCoverage", 0x10},
    {"versionForLOD", 0x20},            {"versionForAlphaToCoverage", 0x40}, {"versionForDepth", 0x80},
    {"versionForEarlyCull", 0x100},     {"versionForAmbientLit", 0x200},    {"versionForNotLit", 0x400},
};

// The keywords that take one version name.
const struct {
  // hwSkinningVersion is not in this table because it takes two names; Parse has a branch of its
  // own for it.
  const char* keyword;
  int version;
} versionKeywords[] = {
    {"ambientVersion", RPV_AMBIENT_LIGHTING}, {"instanceVersion", RPV_INSTANCING},
    {"coverageVersion", RPV_COVERAGE},        {"alphaToCoverageVersion", RPV_ALPHA_TO_COVERAGE},
    {"lodVersion", RPV_LOD},                  {"depthVersion", RPV_DEPTH},
    {"ambLitVersion", RPV_AMBIENT_LIT},       {"notLitVersion", RPV_NOT_LIT},
    {"earlyCullVersion", RPV_EARLY_CULL},     {"fallBack", RPV_FALLBACK},
};

// Links are resolved in this order.
const int resolveOrder[NUM_RENDER_PROGRAM_VERSIONS] = {
    RPV_AMBIENT_LIGHTING, RPV_HW_SKINNING, RPV_HARD_SKINNING, RPV_INSTANCING, RPV_COVERAGE, RPV_ALPHA_TO_COVERAGE,
    RPV_LOD, RPV_DEPTH, RPV_EARLY_CULL, RPV_FALLBACK, RPV_AMBIENT_LIT, RPV_NOT_LIT,
};

// Some words have bits of 0, so a match is told by the pointer FindWord returns and not by the
// bits.
struct stateWord_t {
  const char* word;
  int32_t bits;
};
// Each shorthand is a source factor in the low four bits joined with a destination factor in the
// next four. For example, blend is GL_SRC_ALPHA (0x5) with GL_ONE_MINUS_SRC_ALPHA (0x60), and none
// is GL_ZERO (0x1) with GL_ONE (0x20).
const stateWord_t namedBlends[] = {{"blend", 0x65}, {"add", 0x20}, {"filter", 0x03}, {"modulate", 0x03}, {"none", 0x21}};
// The same name has different codes on the two sides: GL_ONE is 0 as a source and 0x20 as a
// destination, so the two factor tables cannot be merged.
const stateWord_t sourceFactors[] = {
    {"GL_ONE", 0x0},           {"GL_ZERO", 0x1},         {"GL_DST_COLOR", 0x3},
    {"GL_ONE_MINUS_DST_COLOR", 0x4}, {"GL_SRC_ALPHA", 0x5}, {"GL_ONE_MINUS_SRC_ALPHA", 0x6},
    {"GL_DST_ALPHA", 0x7},     {"GL_ONE_MINUS_DST_ALPHA", 0x8}, {"GL_SRC_ALPHA_SATURATE", 0x9},
};
const stateWord_t destinationFactors[] = {
    {"GL_ONE", 0x20},          {"GL_ZERO", 0x00},        {"GL_SRC_COLOR", 0x30},
    {"GL_ONE_MINUS_SRC_COLOR", 0x40}, {"GL_SRC_ALPHA", 0x50}, {"GL_ONE_MINUS_SRC_ALPHA", 0x60},
    {"GL_DST_ALPHA", 0x70},    {"GL_ONE_MINUS_DST_ALPHA", 0x80},
};
const stateWord_t depthFunctions[] = {{"less", 0}, {"equal", 0x20000}, {"lequal", 0x40000}, {"always", 0x10000}};
// Items that set the same bits in stateBits and stateMask.
const stateWord_t maskItems[] = {{"maskDepth", 0x100}, {"maskColor", 0x1e00}, {"maskRed", 0x200}, {"maskGreen", 0x400},
                                 {"maskBlue", 0x800},  {"maskAlpha", 0x1000}, {"line", 0x2000}};

// Ignores case and returns the first match, or null. The array is taken by reference so that its
// length is known at compile time.
template <size_t N>
const stateWord_t* FindWord(const stateWord_t (&words)[N], const kyToken& token) {
  for (const stateWord_t& w : words) {
    if (!token.CompareNoCase(w.word)) {
      return &w;
    }
  }
  return nullptr;
}

// Also false before the render system exists. Parse and ParseProgram use it to read a declaration
// without compiling or linking.
bool GLRunning() { return renderSystem && renderSystem->IsOpenGLRunning(); }

// Needs declManager to exist; R_FindRenderProgram, which tests for that, does its own lookup.
int ProgramType() { return declManager->GetDeclTypeHandles().renderProgram; }

// The declaration of that name, a default one when none exists, with a dependency recorded.
zuDeclRenderProgram* FindProgram(zuDeclRenderProgram* from, const char* name) {
  auto* found = dynamic_cast<zuDeclRenderProgram*>(declManager->FindType(ProgramType(), name, true));
  if (found) {
    declManager->AddDependency(from, found);
  }
  return found;
}

// A number, with an optional leading minus sign; the lexer's own warning when there is none.
bool ReadNumber(kyLexer& src, float& value, int& integer) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Warning("missing number");
    return false;
  }
  const bool negative = token == "-";
  if (negative && !src.ReadToken(&token)) {
    src.Warning("missing number");
    return false;
  }
  if (token.type != TOKEN_NUMBER) {
    src.Warning("expected a number, found '%s'", token.c_str());
    return false;
  }
  // Both forms are returned so that one reader serves the integer machineSpec and the float
  // imposterBrightness; each caller drops the other result.
  value = negative ? -token.GetFloatValue() : token.GetFloatValue();
  integer = negative ? -token.GetIntValue() : token.GetIntValue();
  return true;
}

}  // namespace

// The names gathered during one Parse, indexed by version and by shader stage. They are looked up
// after the whole body has been read, so keyword order does not matter and a repeated keyword
// keeps its last name. An empty name means the keyword was absent.
struct zuDeclRenderProgram::parseRecord_t {
  kyStr versionNames[NUM_RENDER_PROGRAM_VERSIONS];
  kyStr shadowMapVersion;
  kyStr referenceNames[NUM_SHADER_STAGES];
};

zuDeclRenderProgram::~zuDeclRenderProgram() { FreeData(); }

// This text must stay valid for Parse. It forces the state, leaves the vertex position to the
// fixed-function transform, and writes the constant orange 1.0 0.5 0 1 whatever the inputs are.
const char* zuDeclRenderProgram::DefaultDefinition() const {
  return "{\n\tstate force {\n\t\tdepthFunc less\n\t}\n\tprogram vertex arb {\n\t\tOPTION ARB_position_invariant;\n\t}\n"
         "\tprogram fragment arb {\n\t\tPARAM colorOrange = { 1.0, 0.5, 0, 1 };\n\t\tMOV result.color, colorOrange;\n"
         "\t}\n}\n";
}

// Gives the address of a version's member, so clearing, linking and reading share one switch. A
// new RPV_* value needs a case here, because FreeData and ResolveVersions write through the result
// without testing it.
const zuDeclRenderProgram** zuDeclRenderProgram::VersionSlot(int version) {
  switch (version) {
    case RPV_FALLBACK: return &versionForFallback;
    case RPV_AMBIENT_LIGHTING: return &versionForAmbientLighting;
    case RPV_HW_SKINNING: return &versionForHWSkinning;
    case RPV_HARD_SKINNING: return &versionForHardSkinning;
    case RPV_INSTANCING: return &versionForInstancing;
    case RPV_COVERAGE: return &versionForCoverage;
    case RPV_LOD: return &versionForLOD;
    case RPV_ALPHA_TO_COVERAGE: return &versionForAlphaToCoverage;
    case RPV_DEPTH: return &versionForDepth;
    case RPV_EARLY_CULL: return &versionForEarlyCull;
    case RPV_AMBIENT_LIT: return &versionForAmbientLit;
    case RPV_NOT_LIT: return &versionForNotLit;
    default: return nullptr;
  }
}

const zuDeclRenderProgram* zuDeclRenderProgram::Version(int version) const {
  // The cast is there to share the switch; nothing is written through the pointer. An unknown
  // version gives null, just like a version with no link.
  const zuDeclRenderProgram** slot = const_cast<zuDeclRenderProgram*>(this)->VersionSlot(version);
  return slot ? *slot : nullptr;
}

// Null while there is no program, so a caller cannot tell that state from an empty stage.
zuRenderShader* zuDeclRenderProgram::GetShader(int stage) const { return program ? program->GetShader(stage) : nullptr; }

// Parse ORs bits into flags and attribMask and creates a program only when there is none, so what
// an earlier parse left would mix with the new declaration. Version links are just forgotten, as
// they point at other declarations, while the program is deleted.
void zuDeclRenderProgram::FreeData() {
  flags = 0;
  numTextures = 0;
  std::memset(textures, 0, sizeof(textures));
  stateBits = 0;
  stateMask = 0;
  cullType = 0;
  attribMask = 0;
  machineSpec = 0;
  imposterBrightness = 1.0f;
  for (int v = 0; v < NUM_RENDER_PROGRAM_VERSIONS; v++) {
    *VersionSlot(v) = nullptr;
  }
  versionMask = 0;
  delete program;
  program = nullptr;
}

// Works in three steps: the body is read and names are collected in record, then version links and
// borrowed stages are resolved, and with OpenGL running the program is linked and its parameters
// set up. Borrowed stages must be attached before Link, or the program would be linked without
// them.
bool zuDeclRenderProgram::Parse(const char* text, int textLength) {
  kyLexer src(DECL_LEXER_FLAGS);
  src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
  parseRecord_t record;
  kyToken token;
  if (!src.SkipUntilString("{", &token)) {
    return false;
  }
  while (src.ReadToken(&token) && token != "}") {
    bool ok = true;
    bool matched = false;
    for (const auto& k : versionKeywords) {
      if (!token.CompareNoCase(k.keyword)) {
        matched = true;
        ok = src.ExpectAnyToken(&token);
        if (ok) {
          record.versionNames[k.version] = token.c_str();
        }
        break;
      }
    }
    // The loop above has already handled these keywords. The empty branch keeps them from reaching
    // the unknown-token case.
    if (matched) {
    } else if (!token.CompareNoCase("interaction")) {
      flags |= RPF_INTERACTION;
    } else if (!token.CompareNoCase("lowrangeuv")) {
      flags |= RPF_LOWRANGEUV;
    } else if (!token.CompareNoCase("shadowMapVersion")) {
      ok = src.ExpectAnyToken(&token);
      record.shadowMapVersion = token.c_str();
    } else if (!token.CompareNoCase("hwSkinningVersion")) {
      // The first name is for RPV_HW_SKINNING and the second for RPV_HARD_SKINNING; leaving out
      // either fails the parse.
      ok = src.ExpectAnyToken(&token);
      record.versionNames[RPV_HW_SKINNING] = token.c_str();
      ok = ok && src.ExpectAnyToken(&token);
      record.versionNames[RPV_HARD_SKINNING] = token.c_str();
    } else if (!token.CompareNoCase("machineSpec")) {
      float unused = 0.0f;
      ok = ReadNumber(src, unused, machineSpec);
    } else if (!token.CompareNoCase("imposterBrightness")) {
      int unused = 0;
      ok = ReadNumber(src, imposterBrightness, unused);
    } else if (!token.CompareNoCase("state")) {
      ok = ParseState(src);
    } else if (!token.CompareNoCase("program")) {
      ok = ParseProgram(src, record);
    } else {
      src.Warning("zuDeclRenderProgram::Parse : Unknown token %s", token.c_str());
      ok = false;
    }
    if (!ok) {
      return false;
    }
  }

  ResolveVersions(record);
  if (!ResolveReferences(record)) {
    return false;
  }
  // Without OpenGL the declaration is complete at this point, with its shaders uncompiled and
  // attribMask not filled in.
  if (GLRunning()) {
    if (!program) {
      common->Warning("No program defined for '%s'", GetName());
      return false;
    }
    if (!program->Link(this)) {
      common->Warning("Link failure for '%s'", GetName());
      return false;
    }
    for (int stage = 0; stage < NUM_SHADER_STAGES; stage++) {
      zuRenderShader* shader = program->GetShader(stage);
      if (!shader) {
        continue;
      }
      shader->InitParameters();
      for (int i = 0; i < shader->numAttribs; i++) {
        // Each attribute binding adds the bit of its declared index, so indices 0 and 8 together
        // give 0x101. The & 31 keeps the shift within 32 bits.
        attribMask |= 1 << (shader->attribs[i]->defaultValue.attrib & 31);
      }
    }
  }
  return true;
}

// A defaulted target stays linked and is just warned about, whereas ResolveReferences fails the
// parse for one. The mask is rebuilt from zero: names for RPV_DEPTH and RPV_INSTANCING give 0x80 |
// 0x8 = 0x88.
void zuDeclRenderProgram::ResolveVersions(const parseRecord_t& record) {
  versionMask = 0;
  for (int version : resolveOrder) {
    const kyStr& name = record.versionNames[version];
    if (name.IsEmpty()) {
      continue;
    }
    const zuDeclRenderProgram* linked = FindProgram(this, name.c_str());
    *VersionSlot(version) = linked;
    versionMask |= versionInfo[version].maskBit;
    if (linked && linked->GetState() == DS_DEFAULTED) {
      common->Warning("renderProg '%s' is defaulted", name.c_str());
    }
  }
}

// The referee must be a real declaration that already has a shader at the wanted stage. The shader
// is shared, but this declaration keeps its own program object, created by the first shader that
// needs one.
bool zuDeclRenderProgram::ResolveReferences(const parseRecord_t& record) {
  for (int stage = 0; stage < NUM_SHADER_STAGES; stage++) {
    const kyStr& name = record.referenceNames[stage];
    if (name.IsEmpty()) {
      continue;
    }
    const zuDeclRenderProgram* referee = FindProgram(this, name.c_str());
    if (!referee || referee->GetState() == DS_DEFAULTED) {
      common->Warning("zuDeclRenderProgram::ResolveReferences : Reference shader of type %d is defaulted in '%s'", stage,
                      GetName());
      return false;
    }
    zuRenderShader* shader = referee->GetShader(stage);
    // This covers a referee whose program does not exist yet, as can happen when two declarations
    // refer to each other, and also one that has no shader at this stage.
    if (!shader) {
      common->Warning("zuDeclRenderProgram::ResolveReferences : Circular dependency for reference in '%s'", GetName());
      return false;
    }
    if (!program) {
      program = shader->CreateProgram();
    }
    if (!program->SetShader(shader)) {
      common->Warning("zuDeclRenderProgram::ResolveReferences : Failed to attach shader of type %d in '%s'",
                      shader->stage, GetName());
      return false;
    }
    // The program now holds the shared stage and releases it with the rest.
    shader->refCount++;
    // The referee's texture list is taken over whole, so it can be copied only where no list
    // exists yet. Once one is in place, another borrowed shader with texture references fails the
    // parse, even from the same referee. A shader without such references leaves the list alone.
    if (shader->numTextureRefs > 0) {
      if (numTextures > 0) {
        common->Warning(
            "zuDeclRenderProgram::ParseProgram : Reference and referee have conflicting texture bindings in '%s'",
            GetName());
        return false;
      }
      numTextures = referee->numTextures;
      std::memcpy(textures, referee->textures, sizeof(textures));
    }
  }
  return true;
}

bool zuDeclRenderProgram::ParseState(kyLexer& src) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Warning("zuDeclRenderProgram::ParseState : Unexpected EOF");
    return false;
  }
  if (!token.CompareNoCase("force")) {
    // force puts every bit except 0x4000 in the mask up front, so state the block does not mention
    // is covered too. Without force the mask holds just the fields that the items name.
    stateMask = static_cast<int32_t>(0xFFFFBFFFu);
    if (!src.ExpectTokenString("{")) {
      return false;
    }
  } else if (token != "{") {
    // The declaration lexer keeps its errors quiet; this one must be seen.
    src.Warning("expected '{' but found '%s'", token.c_str());
    return false;
  }
  while (src.ReadToken(&token) && token != "}") {
    if (!token.CompareNoCase("blend")) {
      if (!ParseBlend(src)) {
        return false;
      }
    } else if (!token.CompareNoCase("depthFunc")) {
      if (!src.ReadTokenOnLine(&token)) {
        src.Warning("zuDeclRenderProgram::ParseState : Unexpected EOF while parsing depthFunc");
        return false;
      }
      const stateWord_t* depth = FindWord(depthFunctions, token);
      if (!depth) {
        src.Warning("zuDeclRenderProgram::ParseState : Unknown depth function '%s'", token.c_str());
        return false;
      }
      stateBits |= depth->bits;
      // The word less has the value 0, so only the mask tells a chosen less from no depthFunc at
      // all. The 0xf0000 field spans the three bits in depthFunctions: 0x10000, 0x20000 and
      // 0x40000.
      stateMask |= 0xf0000;
    } else if (const stateWord_t* mask = FindWord(maskItems, token)) {
      // These items can only switch bits on. maskColor is 0x1e00, the maskRed, maskGreen, maskBlue
      // and maskAlpha bits together.
      stateBits |= mask->bits;
      stateMask |= mask->bits;
    } else if (!token.CompareNoCase("backSided")) {
      // Culling has a field of its own, outside stateBits and stateMask. The later of backSided
      // and twoSided wins, and a non-zero value is what sets RPF_CULL below.
      cullType = 1;
    } else if (!token.CompareNoCase("twoSided")) {
      cullType = 2;
    } else {
      src.Warning("zuDeclRenderProgram::ParseState : Unknown token %s", token.c_str());
      return false;
    }
  }
  flags |= RPF_STATE;
  if (cullType != 0) {
    flags |= RPF_CULL;
  }
  return true;
}

bool zuDeclRenderProgram::ParseBlend(kyLexer& src) {
  kyToken token;
  if (!src.ReadTokenOnLine(&token)) {
    src.Warning("zuDeclRenderProgram::ParseState : Unexpected EOF while parsing blend");
    return false;
  }
  // The mask spans both factor fields, so GL_ONE as a source and GL_ZERO as a destination, whose
  // codes are 0, still register as chosen.
  stateMask |= 0xff;
  if (const stateWord_t* named = FindWord(namedBlends, token)) {
    stateBits = named->bits;
    return true;
  }
  const stateWord_t* source = FindWord(sourceFactors, token);
  if (!source) {
    src.Warning("zuDeclRenderProgram::ParseState : Unknown blend mode '%s'", token.c_str());
    return false;
  }
  // A missing comma is reported, and the token in its place is taken for it.
  src.ExpectTokenString(",");
  if (!src.ReadTokenOnLine(&token)) {
    src.Warning("zuDeclRenderProgram::ParseState : Unexpected EOF while parsing blend");
    return false;
  }
  const stateWord_t* destination = FindWord(destinationFactors, token);
  if (!destination) {
    src.Warning("zuDeclRenderProgram::ParseState : Unknown blend mode '%s'", token.c_str());
    return false;
  }
  // The factors lie in separate four-bit fields, so OR joins them: GL_SRC_ALPHA with GL_ONE gives
  // 0x5 | 0x20 = 0x25.
  stateBits |= source->bits | destination->bits;
  return true;
}

// Reads the stage, the kind and the body. For a reference it records just the name, which
// ResolveReferences looks up later. A new shader belongs to this method until SetShader accepts
// it, so every exit before that has to delete it.
bool zuDeclRenderProgram::ParseProgram(kyLexer& src, parseRecord_t& record) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Warning("zuDeclRenderProgram::ParseProgram : Unknown shader type ");
    return false;
  }
  int stage;
  if (!token.CompareNoCase("vertex")) {
    stage = SHADER_STAGE_VERTEX;
  } else if (!token.CompareNoCase("fragment")) {
    stage = SHADER_STAGE_FRAGMENT;
  } else {
    src.Warning("zuDeclRenderProgram::ParseProgram : Unknown shader type %s", token.c_str());
    return false;
  }
  if (!src.ReadToken(&token)) {
    src.Warning("zuDeclRenderProgram::ParseProgram : Unknown render program type ");
    return false;
  }
  if (!token.CompareNoCase("reference")) {
    if (!src.ExpectAnyToken(&token)) {
      return false;
    }
    record.referenceNames[stage] = token.c_str();
    return true;
  }
  zuRenderShader* shader;
  if (!token.CompareNoCase("arb")) {
    shader = new zuRenderShaderARB;
  } else if (!token.CompareNoCase("cg")) {
    shader = new zuRenderShaderCg;
  } else if (!token.CompareNoCase("glsl")) {
    shader = new zuRenderShaderGLSL;
  } else {
    src.Warning("zuDeclRenderProgram::ParseProgram : Unknown render program type %s", token.c_str());
    return false;
  }
  shader->stage = stage;
  shader->ParseAttributes(src);
  if (!program) {
    program = shader->CreateProgram();
  }
  // Taken after the attributes and before the body, so that preprocessing and binding resolution
  // can relate the text to lines of the declaration.
  const int firstLine = src.GetLineNum();
  kyStr text;
  if (!src.ParseBracedSectionExact(text)) {
    delete shader;
    return false;
  }
  // Strips from the outside in. The whitespace goes between the two steps because a marker is
  // removed only at the very end of the text: "{ <% MOV a, b; %> }" leaves " MOV a, b; ".
  text.StripLeadingOnce("{");
  text.StripLeadingWhitespace();
  text.StripLeadingOnce("<%");
  text.StripTrailingOnce("}");
  text.StripTrailingWhitespace();
  text.StripTrailingOnce("%>");

  if (GLRunning()) {
    // An unsupported kind is not an error: its stage stays empty and parsing goes on. The program
    // object created above remains, so Parse goes on to Link and does not report a missing
    // program.
    if (!shader->IsSupported()) {
      delete shader;
      return true;
    }
    if (!CompileStage(shader, text, firstLine)) {
      delete shader;
      return false;
    }
  }
  // Without OpenGL the uncompiled shader is attached as well, so another declaration can still
  // refer to this stage.
  if (!program->SetShader(shader)) {
    common->Warning("zuDeclRenderProgram::ParseProgram : Failed to attach shader of type %d in '%s'", stage, GetName());
    delete shader;
    return false;
  }
  return true;
}

// The order matters: the source is preprocessed, environment bindings are moved before bindings
// are resolved, and compilation comes last. A failed step skips the ones after it. The shader
// stays with the caller, which deletes it on failure.
bool zuDeclRenderProgram::CompileStage(zuRenderShader* shader, kyStr& text, int firstLine) {
  zuRenderProgramParser parser;
  if (!parser.Preprocess(this, shader, text, shader->GetFlags(), firstLine, GetFileName())) {
    return false;
  }
  shader->MoveEnvironmentBindings();
  return shader->ResolveBindings(text, this, firstLine) && shader->Compile(text, this);
}

void zuDeclRenderProgram::List() const {
  common->Printf("%s | %d | %s | ", GetName(), machineSpec, (flags & RPF_INTERACTION) ? "I" : "*");
  for (int v = 0; v < NUM_RENDER_PROGRAM_VERSIONS; v++) {
    const zuDeclRenderProgram* linked = Version(v);
    common->Printf("%s | ", linked ? linked->GetName() : "*");
  }
  common->Printf("\n");
}

// Writes one Graphviz edge per link, labelled with the version. A program without links prints
// nothing, and the enclosing graph statement is not written here.
void zuDeclRenderProgram::PrintDot() const {
  for (int v = 0; v < NUM_RENDER_PROGRAM_VERSIONS; v++) {
    if (const zuDeclRenderProgram* linked = Version(v)) {
      common->Printf("\"%s\" -> \"%s\" [label=\"%s\"];\n", GetName(), linked->GetName(), versionInfo[v].label);
    }
  }
}

// Unlike FindProgram, this makes no default declaration and records no dependency, so an unknown
// name gives null. It also returns null before the declaration manager exists.
zuDeclRenderProgram* R_FindRenderProgram(const char* name) {
  if (!declManager) {
    return nullptr;
  }
  return dynamic_cast<zuDeclRenderProgram*>(
      declManager->FindType(declManager->GetDeclTypeHandles().renderProgram, name, false));
}
