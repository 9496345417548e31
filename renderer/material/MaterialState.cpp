// A stage's render-state word: the blend factors and equation, the depth function, the write
// masks, line fill and alpha to coverage, in the bit layout the back end's GL_State applies.
#include <cctype>

#include "corelib/host/Common.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "renderer/Material.h"
#include "renderer/backend/GLState.h"
#include "renderer/material/MaterialWords.h"

namespace {

// Turns the state keywords of a material stage into bits of its drawStateBits and a few
// neighbouring fields. Material_ReadStageStateKeyword gets a token already read, picks the branch
// for it, and the readers take that keyword's arguments from the same parser. Words are looked up
// in the tables below, case aside, and their bits are merged into the stage, so keywords add up
// over successive calls. Bad blend factors, blend equations and depth functions mark the material
// as failed, while bad cull and fill modes only warn.
struct namedBits_t {
  const char* name;
  int bits;
};

// One-word forms of a factor pair. Only lighten and darken also carry an equation; add sets
// factors alone and leaves the equation bits as they are.
const namedBits_t blendShorthands[] = {
    {"blend", GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA},
    {"add", GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE},
    {"filter", GLSTATE_SRCBLEND_DST_COLOR | GLSTATE_DSTBLEND_ZERO},
    {"modulate", GLSTATE_SRCBLEND_DST_COLOR | GLSTATE_DSTBLEND_ZERO},
    {"none", GLSTATE_SRCBLEND_ZERO | GLSTATE_DSTBLEND_ONE},
    {"screen", GLSTATE_SRCBLEND_ONE_MINUS_DST_COLOR | GLSTATE_DSTBLEND_ONE},
    {"lighten", GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE | GLSTATE_BLENDOP_MAX},
    {"darken", GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE | GLSTATE_BLENDOP_MIN},
};

// Source and destination factors have separate tables because the accepted names differ:
// GL_DST_COLOR is found only here, GL_SRC_COLOR only among the destinations.
const namedBits_t sourceFactors[] = {
    {"GL_ONE", GLSTATE_SRCBLEND_ONE},
    {"GL_ZERO", GLSTATE_SRCBLEND_ZERO},
    {"GL_DST_COLOR", GLSTATE_SRCBLEND_DST_COLOR},
    {"GL_ONE_MINUS_DST_COLOR", GLSTATE_SRCBLEND_ONE_MINUS_DST_COLOR},
    {"GL_SRC_ALPHA", GLSTATE_SRCBLEND_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", GLSTATE_SRCBLEND_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", GLSTATE_SRCBLEND_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", GLSTATE_SRCBLEND_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_ALPHA_SATURATE", GLSTATE_SRCBLEND_ALPHA_SATURATE},
};

const namedBits_t destFactors[] = {
    {"GL_ONE", GLSTATE_DSTBLEND_ONE},
    {"GL_ZERO", GLSTATE_DSTBLEND_ZERO},
    {"GL_SRC_ALPHA", GLSTATE_DSTBLEND_SRC_ALPHA},
    {"GL_ONE_MINUS_SRC_ALPHA", GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA},
    {"GL_DST_ALPHA", GLSTATE_DSTBLEND_DST_ALPHA},
    {"GL_ONE_MINUS_DST_ALPHA", GLSTATE_DSTBLEND_ONE_MINUS_DST_ALPHA},
    {"GL_SRC_COLOR", GLSTATE_DSTBLEND_SRC_COLOR},
    {"GL_ONE_MINUS_SRC_COLOR", GLSTATE_DSTBLEND_ONE_MINUS_SRC_COLOR},
};

const namedBits_t blendEquations[] = {
    {"add", GLSTATE_BLENDOP_ADD}, {"sub", GLSTATE_BLENDOP_SUB}, {"revsub", GLSTATE_BLENDOP_REVSUB},
    {"min", GLSTATE_BLENDOP_MIN}, {"max", GLSTATE_BLENDOP_MAX},
};

const namedBits_t depthFunctions[] = {
    {"equal", GLSTATE_DEPTHFUNC_EQUAL},
    {"lequal", GLSTATE_DEPTHFUNC_LEQUAL},
    {"always", GLSTATE_DEPTHFUNC_ALWAYS},
    {"less", 0},  // the back end's default function
};

const namedBits_t maskKeywords[] = {
    {"maskRed", GLSTATE_REDMASK},     {"maskGreen", GLSTATE_GREENMASK}, {"maskBlue", GLSTATE_BLUEMASK},
    {"maskAlpha", GLSTATE_ALPHAMASK}, {"maskColor", GLSTATE_COLORMASK}, {"alphaToCoverage", GLSTATE_ALPHATOCOVERAGE},
};

// Scans the table in order and returns the entry rather than its bits, since 0 is a valid value
// ("less" in depthFunctions) and could not signal a miss; a miss is nullptr. N comes from the
// array itself, so a new row needs no count updated.
template <size_t N>
const namedBits_t* Find(const namedBits_t (&table)[N], const char* name) {
  for (const namedBits_t& entry : table) {
    if (TextIsWord(name, entry.name)) {
      return &entry;
    }
  }
  return nullptr;
}

// An optional "-", then digits with at most one ".".
bool IsNumericText(const char* s) {
  if (*s == '-') s++;
  // Needed so that "", "-" and "." are refused; "-.5" and "3." pass, "1.2.3" and "1e3" do not.
  bool digit = false;
  bool dot = false;
  for (; *s; s++) {
    if (*s == '.') {
      if (dot) return false;
      dot = true;
    } else if (std::isdigit(static_cast<unsigned char>(*s))) {
      digit = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

int kyMaterial::SourceBlendFactorFromName(const kyToken& name) {
  if (const namedBits_t* entry = Find(sourceFactors, name.c_str())) {
    return entry->bits;
  }
  common->Warning("unknown blend mode '%s' in material '%s'", name.c_str(), GetName());
  Fail();
  // A factor is returned even on failure, so ReadBlendMode goes on to consume the comma and the
  // second factor instead of leaving them to be taken for keywords.
  return GLSTATE_SRCBLEND_ONE;
}

int kyMaterial::DestBlendFactorFromName(const kyToken& name) {
  if (const namedBits_t* entry = Find(destFactors, name.c_str())) {
    return entry->bits;
  }
  common->Warning("unknown blend mode '%s' in material '%s'", name.c_str(), GetName());
  Fail();
  return GLSTATE_DSTBLEND_ONE;
}

// Reads either one shorthand word or "source , destination". "blend GL_ONE, GL_ZERO" takes three
// tokens and ORs the two factors together. At end of input the stage is left untouched, because
// the old factors are cleared only after a token has been read.
void kyMaterial::ReadBlendMode(kyParser& src, materialStage* stage) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return;
  }
  // The factors are replaced; an equation an earlier keyword chose stays.
  stage->drawStateBits &= ~(GLSTATE_SRCBLEND_BITS | GLSTATE_DSTBLEND_BITS);
  if (const namedBits_t* shorthand = Find(blendShorthands, token.c_str())) {
    stage->drawStateBits |= shorthand->bits;
    return;
  }
  int bits = SourceBlendFactorFromName(token);
  // Without the comma the source factor just read is dropped, and both factor fields stay cleared.
  if (!ExpectTokenOrFail(src, ",")) {
    return;
  }
  if (src.ReadToken(&token)) {
    bits |= DestBlendFactorFromName(token);
  }
  stage->drawStateBits |= bits;
}

void kyMaterial::ReadCullFace(kyParser& src, materialStage* stage) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return;
  }
  if (TokenIs(token, "front")) {
    stage->cullFace = SCULL_FRONT;
  } else if (TokenIs(token, "back")) {
    stage->cullFace = SCULL_BACK;
  } else if (TokenIs(token, "none")) {
    stage->cullFace = SCULL_NONE;
  } else {
    // An unknown mode keeps the cullFace the stage already had and does not fail the material.
    src.Warning("Unknown cull face mode '%s'", token.c_str());
  }
}

void kyMaterial::ReadFillMode(kyParser& src, materialStage* stage) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return;
  }
  if (TokenIs(token, "lines")) {
    // Set before the width is read, so line drawing stays on even when the width is missing or not
    // a number.
    stage->drawStateBits |= GLSTATE_POLYMODE_LINE;
    if (!src.ReadToken(&token)) {
      src.Warning("expected line width after lines, in material '%s'", GetName());
    } else if (IsNumericText(token.c_str())) {
      // The text test also lets through numeric text whose token is not of type TOKEN_NUMBER; such
      // a token gives width 0 instead of its value.
      stage->lineWidth = token.type == TOKEN_NUMBER ? token.GetFloatValue() : 0.0f;
    } else {
      src.Warning("expected number after lines fournd '%s'", token.c_str());
    }
  } else if (!TokenIs(token, "fill")) {
    src.Warning("unknown fill mode '%s'", token.c_str());
  }
}

// The state keywords of a stage; false when the word is none of them.
bool Material_ReadStageStateKeyword(kyMaterial* material, kyParser& src, const kyToken& token, materialStage* stage) {
  if (TokenIs(token, "blend")) {
    material->ReadBlendMode(src, stage);
  } else if (TokenIs(token, "blendFunc")) {
    kyToken word;
    if (!src.ReadToken(&word)) {
      src.Warning("zuDeclRenderProgram::ParseState : Unexpected EOF while parsing blendFunc");
      material->materialFlags |= MF_PARSEFAILED;
    } else if (const namedBits_t* equation = Find(blendEquations, word.c_str())) {
      stage->drawStateBits |= equation->bits;
    } else {
      src.Warning("zuDeclRenderProgram::ParseState : Unknown blend function '%s'", word.c_str());
      material->materialFlags |= MF_PARSEFAILED;
    }
  } else if (TokenIs(token, "depthFunc")) {
    kyToken word;
    if (!src.ReadToken(&word)) {
      src.Warning("zuDeclRenderProgram::ParseState : Unexpected EOF while parsing depthFunc");
      material->materialFlags |= MF_PARSEFAILED;
    } else if (const namedBits_t* function = Find(depthFunctions, word.c_str())) {
      // One function at a time: a second depthFunc replaces the first rather than mixing bits.
      stage->drawStateBits = (stage->drawStateBits & ~GLSTATE_DEPTHFUNC_BITS) | function->bits;
      // "less" leaves the depth function field at 0, which looks the same as never naming one;
      // this flag tells the two apart.
      stage->depthFuncSet = true;
    } else {
      src.Warning("zuDeclRenderProgram::ParseState : Unknown depth function '%s'", word.c_str());
      material->materialFlags |= MF_PARSEFAILED;
    }
  } else if (TokenIs(token, "fillMode")) {
    material->ReadFillMode(src, stage);
  } else if (TokenIs(token, "cullFace")) {
    material->ReadCullFace(src, stage);
  } else if (const namedBits_t* mask = Find(maskKeywords, token.c_str())) {
    // Each of these keywords takes no argument and only adds its bits, so maskRed followed by
    // maskGreen leaves both set.
    stage->drawStateBits |= mask->bits;
  } else if (TokenIs(token, "maskDepth")) {
    stage->drawStateBits |= GLSTATE_DEPTHMASK;
    stage->depthWriteSet = true;
  } else if (TokenIs(token, "writeDepth")) {
    // Adds no bit to the state word; it only records that the stage has spoken about depth writes,
    // as maskDepth does along with its mask bit.
    stage->depthWriteSet = true;
  } else {
    return false;
  }
  return true;
}
