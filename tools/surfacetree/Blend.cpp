// Blend declarations and their two kinds of blend op.
#include "tools/surfacetree/Blend.h"
#include "tools/surfacetree/DeclText.h"

#include "corelib/Lib.h"
#include "corelib/parse/Lexer.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"

namespace zuSurfaceTree {

namespace {

// Turns the text of a blend declaration into one blend op plus a compiled expression program, and
// puts both to work when a layer is drawn. Parsing resets the shared expression parser, lets the
// op compile its expressions into it, then copies the result into the declaration, so the register
// numbers kept by the op index that copy. Applying stores the layer's four parameters in
// globalParms, evaluates the program into a register array and hands that to the op. The fragment
// program op leaves GL state enabled, so Finish has to follow Apply once the drawing is done.
constexpr GLenum GL_FRAGMENT_PROGRAM = 0x8804;

struct blendFactor_t {
  const char* name;
  int source;       // -1: not a source factor
  int destination;  // -1: not a destination factor
};
// Source codes lie in the low four bits and destination codes in the next four, so one of each can
// be joined with OR: GL_SRC_ALPHA with GL_ONE_MINUS_SRC_ALPHA is 0x5 | 0x60 = 0x65.
const blendFactor_t blendFactors[] = {
    {"GL_ONE", 0x0, 0x20},
    {"GL_ZERO", 0x1, 0x0},
    {"GL_DST_COLOR", 0x3, -1},
    {"GL_ONE_MINUS_DST_COLOR", 0x4, -1},
    {"GL_SRC_ALPHA", 0x5, 0x50},
    {"GL_ONE_MINUS_SRC_ALPHA", 0x6, 0x60},
    {"GL_DST_ALPHA", 0x7, 0x70},
    {"GL_ONE_MINUS_DST_ALPHA", 0x8, 0x80},
    {"GL_SRC_ALPHA_SATURATE", 0x9, -1},
    {"GL_SRC_COLOR", -1, 0x30},
    {"GL_ONE_MINUS_SRC_COLOR", -1, 0x40},
};

// The position of a name here is the index its compiled op uses to read globalParms, so the two
// arrays must keep the same order.
const char* const parmNames[4] = {"parm0", "parm1", "parm2", "parm3"};

}  // namespace

float zuDeclBlend::globalParms[4] = {0.0f, 0.0f, 0.0f, 0.0f};

int BlendFactorCode(const char* name, bool destination) {
  for (const blendFactor_t& f : blendFactors) {
    const int code = destination ? f.destination : f.source;
    // A -1 entry is passed over, so a name that exists only in the other column, such as
    // GL_DST_COLOR as a destination, ends in the warning below like a misspelt one.
    if (code >= 0 && kyStr::CompareNoCase(name, f.name) == 0) {
      return code;
    }
  }
  kyLib::Warning("unknown blend mode '%s'", name);
  return destination ? 0x20 : 0x0;
}

bool zuGLBlend::Parse(kyLexer& src) {
  kyToken source, destination;
  if (!src.ExpectAnyToken(&source) || !src.ExpectTokenString(",") || !src.ExpectAnyToken(&destination)) {
    return false;
  }
  // An unknown name does not fail the parse; it brings in the fallback code.
  stateBits = BlendFactorCode(source.c_str(), false) | BlendFactorCode(destination.c_str(), true);
  // The op consumes its own closing brace, which leaves the declaration's brace as the next token
  // for zuDeclBlend::Parse.
  return src.ExpectTokenString("}");
}

void zuGLBlend::Apply(const float*) {
  if (zuToolLib::import.renderSystem) {
    zuToolLib::import.renderSystem->GL_State(static_cast<uint32_t>(stateBits));
  }
}

// Reads "program" and "parm" entries in any order until the closing brace. Expressions go into the
// shared parser, which zuDeclBlend::Parse must have reset beforehand; what is kept here are
// register numbers.
bool zuFragmentProgramBlend::Parse(kyLexer& src) {
  kyDeclManager* decls = zuToolLib::import.declManager;
  zuExpressionParser& parser = zuExpressionParser::GetInstance();
  kyToken token;
  if (!src.ExpectAnyToken(&token)) {
    return false;
  }
  while (token != "}") {
    if (kyStr::CompareNoCase(token.c_str(), "program") == 0) {
      if (!src.ExpectAnyToken(&token)) {
        return false;
      }
      const int type = decls ? decls->GetDeclTypeHandles().renderProgram : -1;
      kyDecl* decl = type >= 0 ? decls->FindType(type, token.c_str(), true) : nullptr;
      // The type is compared before the downcast. A program that cannot be found leaves null and
      // parsing goes on; Apply then does nothing.
      program = decl && decl->GetType() == type ? static_cast<const zuDeclRenderProgram*>(decl) : nullptr;
    } else if (kyStr::CompareNoCase(token.c_str(), "parm") == 0) {
      const int index = src.ParseInt();
      if (index < 0 || index >= MAX_BLEND_PARMS) {
        src.Error("zuFragmentProgramBlend::Parse : Invalid parm index '%d'", index);
        return false;
      }
      // Holds the highest index seen plus one, not the number of entries: a lone "parm 5" gives 6
      // and leaves indices 0 to 4 with null bindings.
      if (parmCount < index + 1) {
        parmCount = index + 1;
      }
      const int type = decls ? decls->GetDeclTypeHandles().renderBinding : -1;
      kyDecl* decl = type >= 0 ? decls->FindType(type, kyStr::FormatTemp("blendParm_%d", index), false) : nullptr;
      if (!decl || decl->GetType() != type) {
        src.Error("zuFragmentProgramBlend::Parse : Failed to find blend parm render binding '%d'", index);
        return false;
      }
      parm_t& parm = parms[index];
      parm.binding = static_cast<zuDeclRenderBinding*>(decl);
      int expressions[4];
      int count = 0;
      while (count < 4) {
        expressions[count++] = parser.ParseExpressionPriority(src, 4);
        if (parser.Overflowed()) {
          src.Error("zuFragmentProgramBlend::Parse : too many expression registers or ops");
          return false;
        }
        kyToken comma;
        // The next comma must stand on the same line, so the end of the line also ends the list.
        if (!src.ReadTokenOnLine(&comma)) {
          break;
        }
        if (comma != ",") {
          // The list ends here; the token is the next key's (or the closing brace).
          src.UnreadToken(&comma);
          break;
        }
      }
      // Spreads one to four expressions over the four components. A single one fills them all;
      // otherwise a missing third becomes 0 and a missing fourth becomes 1, so "parm 0 0.5, 0.25"
      // gives 0.5, 0.25, 0, 1.
      switch (count) {
        case 1:
          for (int& r : parm.registers) {
            r = expressions[0];
          }
          break;
        case 2:
          parm.registers[0] = expressions[0];
          parm.registers[1] = expressions[1];
          parm.registers[2] = parser.GetExpressionConstant(0.0f);
          parm.registers[3] = parser.GetExpressionConstant(1.0f);
          break;
        case 3:
          for (int i = 0; i < 3; i++) {
            parm.registers[i] = expressions[i];
          }
          parm.registers[3] = parser.GetExpressionConstant(1.0f);
          break;
        default:
          for (int i = 0; i < 4; i++) {
            parm.registers[i] = expressions[i];
          }
      }
      // The filled-in constants can need new registers too, so the limit is tested again after the
      // switch.
      if (parser.Overflowed()) {
        src.Error("zuFragmentProgramBlend::Parse : too many expression registers or ops");
        return false;
      }
    } else {
      src.Error("zuFragmentProgramBlend::Parse : Unknown keyword '%s'", token.c_str());
      return false;
    }
    if (!src.ExpectAnyToken(&token)) {
      return false;
    }
  }
  return true;
}

void zuFragmentProgramBlend::Apply(const float* registers) {
  if (!program) {
    return;
  }
  for (int i = 0; i < parmCount; i++) {
    // An index the declaration left out has no binding to set.
    if (!parms[i].binding) {
      continue;
    }
    // Bindings are found by index name ("blendParm_0" and so on), so blends using the same index
    // write to the same binding. The values must therefore be set on every Apply, before the
    // parameters are uploaded.
    for (int c = 0; c < 4; c++) {
      parms[i].binding->currentValue.vector[c] = registers[parms[i].registers[c]];
    }
  }
  // Without the plug-in's GL binding nothing draws, so nothing is bound.
  if (!qgl.gl.glEnable) {
    return;
  }
  qgl.gl.glEnable(GL_FRAGMENT_PROGRAM);
  // A program without a compiled form draws with none bound.
  if (program->program) {
    program->program->Bind();
    program->program->UploadParameters();
  }
}

void zuFragmentProgramBlend::Finish() {
  // Mirrors the test in Apply: without a program nothing was enabled, so there is nothing to
  // disable.
  if (program && qgl.gl.glDisable) {
    qgl.gl.glDisable(GL_FRAGMENT_PROGRAM);
  }
}

const char* zuDeclBlend::DefaultDefinition() const {
  return "{\n\tblend {\n\t\tGL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA\n\t\t}\n}\n";
}

void zuDeclBlend::FreeData() {
  delete blendOp;
  blendOp = nullptr;
  program.Free();
  flags = 0;
}

bool zuDeclBlend::Parse(const char* text, int textLength) {
  // Drops the op, flags and program of an earlier parse, so parsing the same declaration again
  // neither leaks nor mixes old flags with new ones.
  FreeData();
  // Stores the address, not the values, so the expressions see whatever Apply last wrote.
  // CopyProgram frees the old arrays but leaves this pointer alone, which is why it can be set
  // this early.
  program.globals = globalParms;
  kyLexer src(text, textLength, GetFileName(), DECL_LEXER_FLAGS, GetLineNum());
  kyToken token;
  if (!SkipDeclarationHead(src) || !src.ExpectAnyToken(&token)) {
    return false;
  }
  zuExpressionParser& parser = zuExpressionParser::GetInstance();
  // The parser instance is shared, so registers and ops of the previous compilation must go before
  // the op adds its own.
  parser.Reset(parmNames, 4);
  // Flags may come in any number and order, but before the op: the first op block ends the loop,
  // and only the closing brace may follow it.
  for (;;) {
    static const struct {
      const char* key;
      int flag;
    } flagKeys[] = {{"colorMod", BLEND_COLOR_MOD}, {"heightMap", BLEND_HEIGHT_MAP}, {"normalMod", BLEND_NORMAL_MOD}};
    bool isFlag = false;
    for (const auto& f : flagKeys) {
      if (kyStr::CompareNoCase(token.c_str(), f.key) == 0) {
        flags |= f.flag;
        isFlag = true;
      }
    }
    if (isFlag) {
      if (!src.ExpectAnyToken(&token)) {
        return false;
      }
      continue;
    }
    zuBlendOp* op = nullptr;
    if (kyStr::CompareNoCase(token.c_str(), "blend") == 0) {
      op = new zuGLBlend;
    } else if (kyStr::CompareNoCase(token.c_str(), "fragmentProgram") == 0) {
      op = new zuFragmentProgramBlend;
    } else {
      src.Error("zuDeclBlend::Parse : Unknown keyword '%s'", token.c_str());
      return false;
    }
    // Owned at once, so an error raised inside the op's parse leaves nothing behind.
    blendOp = op;
    if (!src.ExpectTokenString("{") || !op->Parse(src)) {
      delete blendOp;
      blendOp = nullptr;
      return false;
    }
    if (!src.ExpectTokenString("}")) {
      return false;
    }
    // Copied after the op has parsed, when all its expressions are in the parser; the next Reset
    // would discard them.
    parser.CopyProgram(program);
    return true;
  }
}

void zuDeclBlend::Apply(const float blendParms[4]) {
  if (!blendOp) {
    return;
  }
  // Must come before the evaluation, which reads these shared values through program.globals.
  for (int i = 0; i < 4; i++) {
    globalParms[i] = blendParms[i];
  }
  kyList<float> values;
  // A fixed GL blend compiles no expressions and has no registers; one element is kept so that the
  // write to values[0] and the pointer passed on stay valid.
  values.SetNum(program.numRegisters > 0 ? program.numRegisters : 1);
  values[0] = 0.0f;
  zuExpressionParser::EvaluateRegisters(values.Ptr(), program);
  blendOp->Apply(values.Ptr());
}

void zuDeclBlend::Finish() {
  if (blendOp) {
    blendOp->Finish();
  }
}

}  // namespace zuSurfaceTree
