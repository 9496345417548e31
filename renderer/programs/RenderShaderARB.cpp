// Assembly stages: text generation (header, packed-attribute decompression, position-invariant
// replacement, binding registers), loading into the driver, parameter uploads; the Cg stage that
// compiles its source to assembly first; the shader dumps.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/CgLoader.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "renderer/system/RenderLog.h"

// Turns preprocessed stage text into programs the GL driver accepts and keeps their parameters
// current. ResolveBindings rewrites the "$name$" references by list position, Compile loads the
// result into programId, InitParameters sets the cache and the driver's copy to the same zeros,
// and UploadParameters sends refreshed values by those same positions. The order of vectors must
// therefore stay fixed from ResolveBindings on. Cg stages compile to assembly first and then share
// the loading and upload path of assembly stages. A program holds one reference to each stored
// stage and drops it in its destructor.
kyCVar r_dumpShaders("r_dumpShaders", "0", CVF_STATIC, "Dump compiled and preprocessed shaders to text files");
kyCVar r_stateCache("r_stateCache", "1", CVF_STATIC, "check state before upload to drive");
// At 0, the default, the option statement is replaced by the explicit transform; any other value
// leaves it in the text.
kyCVar r_useARBPositionInvariant("r_useARBPositionInvariant", "0", CVF_STATIC, "don't replace ARBPositionInvariant");
// At 0 vertex stages read their attributes straight from vertex.attrib, with no unpacking code
// added.
kyCVar r_32ByteVtx("r_32ByteVtx", "1", CVF_RENDERER | CVF_STATIC, "Uses 32bit vtx");

namespace {

// Takes the place of the option statement, so it declares its own matrix; the stage text must not
// use the name __mvp itself.
const char* const explicitPositionTransform =
    "PARAM  __mvp[4]={state.matrix.mvp};\n"
    "DP4 result.position.x, __mvp[0], vertex.position;\n"
    "DP4 result.position.y, __mvp[1], vertex.position;\n"
    "DP4 result.position.z, __mvp[2], vertex.position;\n"
    "DP4 result.position.w, __mvp[3], vertex.position;\n";

// 1/32767 as a float; texture coordinates carry 12 fraction bits unless declared low-range.
const float packedUnitScale = 1.0f / 32767.0f;
// A raw 6144 becomes 1.5, so 16 signed bits reach just under 8; the low-range scale gives finer
// steps but ends at 1.
const float texCoordScale = 1.0f / 4096.0f;

kyStr Reference(const zuDeclRenderBinding* binding) { return kyStr("$") + binding->GetName() + "$"; }

// Replaces the position-invariant option statement by the explicit transform.
void ReplacePositionInvariant(kyStr& text) {
  const int match = text.FindText("ARB_position_invariant");
  if (match < 0) {
    return;
  }
  // The statement runs from its OPTION keyword through the semicolon; without a semicolon the rest
  // of the text counts as part of it.
  const int semicolon = text.FindChar(';', match);
  const int end = semicolon < 0 ? text.Length() : semicolon + 1;
  int start = match;
  while (start > 0 && std::strncmp(text.c_str() + start, "OPTIO", 5) != 0) {
    start--;
  }
  text.ReplaceFirst(text.Mid(start, end - start).c_str(), explicitPositionTransform);
}

// The code that unpacks the 16-bit attributes of the packed vertex; sets needsSign when the
// normal or tangent take their third component's sign from the sign attribute.
kyStr DecompressionBlock(const zuRenderShader& shader, bool lowRangeUV, bool& needsSign) {
  // The block reads the raw vertex.attrib registers and writes temporaries; ResolveBindings later
  // points the stage's own references at those temporaries through UnpackedRegister, so the names
  // in both places must agree.
  kyStr block;
  bool attribTemp = false;
  needsSign = false;
  char line[1024];
  for (int i = 0; i < shader.numAttribs; i++) {
    const zuDeclRenderBinding* binding = shader.attribs[i];
    const int index = binding->defaultValue.attrib;
    const kyStr name = binding->GetName();
    if (!name.CompareNoCase("texCoordAttrib")) {
      // "#" starts a comment in ARB assembly, so the "#replace" line has no effect on the program;
      // only the TEMP declares something.
      block += "#replace texCoordAttrib with _texCoordAttrib\nTEMP _texCoordAttrib;\n";
      kyStr::FormatBounded(line, sizeof(line), "MUL _texCoordAttrib.xy, vertex.attrib[%i], %.9f;\n", index,
                           lowRangeUV ? packedUnitScale : texCoordScale);
      block += line;
      block += "MOV _texCoordAttrib.zw, 1;\n";
      continue;
    }
    const bool normal = !name.CompareNoCase("normalAttrib");
    if (!normal && name.CompareNoCase("tangentAttrib")) {
      continue;
    }
    const char* reg = normal ? "_normalAttrib" : "_tangentAttrib";
    kyStr::FormatBounded(line, sizeof(line), "#replace %s with %s\nTEMP %s;\n", normal ? "normalAttrib" : "tangentAttrib",
                         reg, reg);
    block += line;
    // Normal and tangent share one scratch register, and declaring a name twice is an error in ARB
    // assembly.
    if (!attribTemp) {
      block += "TEMP _attribTemp;\n";
      attribTemp = true;
    }
    // Only x and y are stored; z is rebuilt as sqrt(1 - x*x - y*y), the root made by RSQ followed
    // by RCP. With x = 0.6 and y = 0 the scratch value goes 0.36, 0.64, 1.25 and z becomes 0.8.
    // The sign component minus 1 is the factor: 0 gives -0.8 and 2 gives 0.8.
    kyStr::FormatBounded(line, sizeof(line),
                         "MUL %s, vertex.attrib[%i], %.9f;\n"
                         "MUL _attribTemp.xy, %s, %s;\n"
                         "ADD _attribTemp.x, _attribTemp.xxxx, _attribTemp.yyyy;\n"
                         "ADD _attribTemp.x, 1, -_attribTemp.x;\n"
                         "RSQ _attribTemp.x, _attribTemp.x;\n"
                         "RCP %s.z, _attribTemp.x;\n"
                         "ADD _attribTemp.x, $signattrib$.%c, -1;\n"
                         "MUL %s.z, %s.z, _attribTemp.x;\n",
                         reg, index, packedUnitScale, reg, reg, reg, normal ? 'x' : 'y', reg, reg);
    block += line;
    if (!normal) {
      // The tangent's w is overwritten with its own sign, coded the same way: 0 gives -1 and 2
      // gives 1.
      block += "ADD _tangentAttrib.w, $signattrib$.z, -1;\n";
    }
    needsSign = true;
  }
  return block;
}

// The register an unpacked attribute is read from, or null for one that is not packed.
const char* UnpackedRegister(const kyStr& name) {
  static const char* const packed[][2] = {
      {"texCoordAttrib", "_texCoordAttrib"}, {"normalAttrib", "_normalAttrib"}, {"tangentAttrib", "_tangentAttrib"}};
  for (const auto& p : packed) {
    if (!name.CompareNoCase(p[0])) {
      return p[1];
    }
  }
  return nullptr;
}

// Empties the error flags left by earlier calls. The count is bounded because glGetError can go on
// returning an error, for instance with no current context.
void ClearGLErrors() {
  for (int i = 0; i < 64 && glActiveTable.glGetError() != GL_NO_ERROR; i++) {
  }
}

const char* StageSuffix(int stage, const char* vertex, const char* fragment) {
  return stage == SHADER_STAGE_VERTEX ? vertex : fragment;
}

}  // namespace

void R_DumpShaderText(const char* name, const char* suffix, const kyStr& text) {
  const kyStr path = kyStr("renderprogs/shaderdump/") + name + suffix;
  if (!IsSafeRelativePath(path.c_str())) {
    common->Warning("shader dump '%s' would leave renderprogs/shaderdump/: not written", path.c_str());
    return;
  }
  // Without a file system the dump is silently skipped.
  if (fileSystem) {
    fileSystem->WriteFile(path.c_str(), text.c_str(), text.Length(), "fs_savepath");
  }
}

// ---- stages

void zuRenderShader::Clear() {
  numVectors = 0;
  numEnvBindings = 0;
  numAttribs = 0;
  numTextureRefs = 0;
}

// Compacts vectors in place, which works because kept never passes i. With A, E, B and only E
// infrequent, vectors becomes A, B and B's number drops from 2 to 1, so this has to run before
// ResolveBindings writes the numbers into the text. When envBindings is full, an infrequent
// binding stays in vectors.
void zuRenderShader::MoveEnvironmentBindings() {
  int kept = 0;
  for (int i = 0; i < numVectors; i++) {
    zuDeclRenderBinding* binding = vectors[i];
    if (binding->IsEnvironment() && numEnvBindings < MAX_SHADER_VECTOR_BINDINGS) {
      envBindings[numEnvBindings++] = binding;
    } else {
      vectors[kept++] = binding;
    }
  }
  numVectors = kept;
}

void zuRenderShader::Release(zuRenderShader* shader) {
  if (shader && --shader->refCount <= 0) {
    delete shader;
  }
}

zuRenderProgram* zuRenderShaderARB::CreateProgram() const { return new zuRenderProgramARB; }

bool zuRenderShaderARB::IsSupported() const {
  if (!renderSystem || !renderSystem->IsOpenGLRunning()) {
    return false;
  }
  // A stage still at -1 matches neither kind and is unsupported.
  return stage == SHADER_STAGE_VERTEX ? glConfig.hasVertexPrograms
                                      : stage == SHADER_STAGE_FRAGMENT && glConfig.hasFragmentPrograms;
}

void zuRenderShaderARB::ParseAttributes(kyLexer& src) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    return;
  }
  if (!token.CompareNoCase("userDecompress")) {
    userDecompress = true;
  } else {
    // Any other token, such as the opening brace, goes back so that the caller still finds it.
    src.UnreadToken(&token);
  }
}

unsigned int zuRenderShaderARB::Target() const {
  return stage == SHADER_STAGE_VERTEX ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
}

// Rewrites text step by step, so after a false return it may already hold the unpacking code. decl
// may be null; the texture references are then left alone.
bool zuRenderShaderARB::ResolveBindings(kyStr& text, const zuDeclRenderProgram* decl, int) {
  const bool decompress = r_32ByteVtx.GetInteger() != 0 && stage == SHADER_STAGE_VERTEX && !userDecompress;
  if (decompress) {
    // ARB assembly wants its options before all other statements, so the block goes at the end of
    // the last OPTION line, or of the first line when there is none. This has to happen before the
    // position-invariant option is replaced, since that may remove the line searched for here.
    const int option = text.FindLastText("OPTION");
    int at = option < 0 ? 0 : option;
    const int newline = text.FindChar('\n', at);
    at = newline < 0 ? text.Length() : newline;
    bool needsSign = false;
    const kyStr block = DecompressionBlock(*this, decl && (decl->flags & RPF_LOWRANGEUV), needsSign);
    text.Insert(block.c_str(), at);
    // The block refers to $signattrib$, and the attribute loop below rewrites only bindings listed
    // in attribs, so the sign binding is added when the stage's text did not name it.
    if (needsSign) {
      zuDeclRenderBinding* sign = R_FindRenderBinding("signAttrib");
      if (!sign) {
        common->Warning("packed vertex attributes need the render binding 'signAttrib'");
        return false;
      }
      bool present = false;
      for (int i = 0; i < numAttribs; i++) {
        present |= attribs[i] == sign;
      }
      if (!present) {
        if (numAttribs >= MAX_SHADER_ATTRIB_BINDINGS) {
          common->Warning("no room for the attribute binding 'signAttrib' (%d in use)", numAttribs);
          return false;
        }
        attribs[numAttribs++] = sign;
      }
    }
  }
  if (stage == SHADER_STAGE_VERTEX) {
    if (r_useARBPositionInvariant.GetInteger() == 0) {
      ReplacePositionInvariant(text);
    }
    // The driver expects the header as the very first characters, so it goes in after the edits
    // that look for lines in the text.
    text.Insert("!!ARBvp1.0\n", 0);
  } else {
    text.Insert("!!ARBfp1.0\n", 0);
  }
  char reg[64];
  for (int i = 0; i < numVectors; i++) {
    kyStr::FormatBounded(reg, sizeof(reg), "program.local[%i]", i);
    text.Replace(Reference(vectors[i]).c_str(), reg);
  }
  // Environment registers are shared by all programs of a target, so the number comes from the
  // binding and not from its place in this stage's list.
  for (int i = 0; i < numEnvBindings; i++) {
    kyStr::FormatBounded(reg, sizeof(reg), "program.env[%i]", envBindings[i]->envIndex);
    text.Replace(Reference(envBindings[i]).c_str(), reg);
  }
  // The unit is the texture's position in the declaration, not in the stage, so both stages of one
  // declaration agree on it.
  for (int j = 0; decl && j < decl->numTextures; j++) {
    kyStr::FormatBounded(reg, sizeof(reg), "texture[%i]", j);
    text.Replace(Reference(decl->textures[j]).c_str(), reg);
  }
  for (int i = 0; i < numAttribs; i++) {
    const zuDeclRenderBinding* binding = attribs[i];
    const char* unpacked = decompress ? UnpackedRegister(binding->GetName()) : nullptr;
    // Generic attribute 0 is the same input as vertex.position, and ARB assembly refuses a program
    // that binds both names. The explicit transform reads vertex.position, so index 0 is written
    // that way too.
    if (binding->defaultValue.attrib == 0) {
      kyStr::FormatBounded(reg, sizeof(reg), "vertex.position");
    } else if (unpacked) {
      kyStr::FormatBounded(reg, sizeof(reg), "%s", unpacked);
    } else {
      kyStr::FormatBounded(reg, sizeof(reg), "vertex.attrib[%i]", binding->defaultValue.attrib);
    }
    text.Replace(Reference(binding).c_str(), reg);
  }
  text += "\nEND\n";
  return true;
}

// Loads into the same program object on each call, creating it on the first, and leaves it bound
// to the target.
bool zuRenderShaderARB::LoadAssembly(const kyStr& text) {
  // Stale errors must go first, or one of them would be taken for this load's result.
  ClearGLErrors();
  if (programId == 0) {
    glExtTable.glGenProgramsARB(1, &programId);
  }
  const GLenum target = Target();
  glExtTable.glBindProgramARB(target, programId);
  glExtTable.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, text.Length(), text.c_str());
  const GLenum error = glActiveTable.glGetError();
  GLint position = -1;
  glActiveTable.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  // The driver reports a refused program as GL_INVALID_OPERATION and sets the position to the
  // offending byte; -1 means no error position.
  if (error != GL_INVALID_OPERATION) {
    if (position == -1) {
      return true;
    }
    common->Printf("GL_PROGRAM_ERROR_POSITION_ARB != -1 without error\n");
    return false;
  }
  const GLubyte* message = glActiveTable.glGetString(GL_PROGRAM_ERROR_STRING_ARB);
  common->Warning("GL_PROGRAM_ERROR_STRING_ARB: %s", message ? reinterpret_cast<const char*>(message) : "");
  if (position < 0) {
    common->Printf("GL_PROGRAM_ERROR_POSITION_ARB < 0 with error\n");
  } else if (position < text.Length()) {
    // Prints the text from the offending byte on; a position equal to the length means the text
    // ended too early.
    common->Printf("error at %i:\n%s\n", position, text.c_str() + position);
  } else {
    common->Printf("error at end of program\n");
  }
  return false;
}

// decl must not be null here, since its name is used for the dump. Refused text is dumped even
// with r_dumpShaders off.
bool zuRenderShaderARB::Compile(const kyStr& text, const zuDeclRenderProgram* decl) {
  const bool loaded = LoadAssembly(text);
  if (!loaded || r_dumpShaders.GetBool()) {
    R_DumpShaderText(decl->GetName(), StageSuffix(stage, "_arbvp.pre", "_arbfp.pre"), text);
  }
  return loaded;
}

// Needs programId from a successful load. Does nothing without vectors or when a cache already
// exists.
void zuRenderShaderARB::InitParameters() {
  if (numVectors == 0 || parameterCache) {
    return;
  }
  parameterCache = static_cast<float(*)[4]>(Mem_ClearedAllocAligned(static_cast<int>(sizeof(float[4])) * numVectors, 16));
  const GLenum target = Target();
  glExtTable.glBindProgramARB(target, programId);
  // The zeros are sent so that cache and driver agree from the start; otherwise a first value of
  // all zeros would compare equal in UploadParameters and never reach the driver.
  for (int k = 0; k < numVectors; k++) {
    glExtTable.glProgramLocalParameter4fvARB(target, static_cast<GLuint>(k), parameterCache[k]);
  }
}

// Called from the destructor as well as from Clear, because the base destructor's call to Clear no
// longer reaches this class. Everything is reset, so a second call does nothing.
void zuRenderShaderARB::FreeGL() {
  if (parameterCache) {
    Mem_FreeAligned(parameterCache);
    parameterCache = nullptr;
  }
  if (programId && glExtTable.glDeleteProgramsARB && renderSystem && renderSystem->IsOpenGLRunning()) {
    glExtTable.glDeleteProgramsARB(1, &programId);
  }
  programId = 0;
}

void zuRenderShaderARB::Clear() {
  zuRenderShader::Clear();
  FreeGL();
}

bool zuRenderShaderCg::ResolveBindings(kyStr& text, const zuDeclRenderProgram* decl, int firstLine) {
  char reg[64];
  for (int i = 0; i < numVectors; i++) {
    kyStr::FormatBounded(reg, sizeof(reg), "C%i", i);
    text.Replace(Reference(vectors[i]).c_str(), reg);
  }
  // Cg text gets no environment registers here: each such reference is warned about and written as
  // C0, which is also the register of the first vector.
  for (int i = 0; i < numEnvBindings; i++) {
    common->Warning("CG shader references infrequent render binding '%s'", envBindings[i]->GetName());
    text.Replace(Reference(envBindings[i]).c_str(), "C0");
  }
  for (int j = 0; decl && j < decl->numTextures; j++) {
    kyStr::FormatBounded(reg, sizeof(reg), " TEXUNIT%i", j);
    text.Replace(Reference(decl->textures[j]).c_str(), reg);
  }
  for (int i = 0; i < numAttribs; i++) {
    const int index = attribs[i]->defaultValue.attrib;
    if (index == 0) {
      kyStr::FormatBounded(reg, sizeof(reg), "POSITION");
    } else {
      kyStr::FormatBounded(reg, sizeof(reg), "ATTR%i", index);
    }
    text.Replace(Reference(attribs[i]).c_str(), reg);
  }
  // Inserted last so that it stands at the top; compiler messages then count from firstLine in the
  // declaration file.
  kyStr marker;
  marker.Format("#line %i \"%s\"\n", firstLine, decl ? decl->GetFileName() : "");
  text.Insert(marker.c_str(), 0);
  return true;
}

bool zuRenderShaderCg::Compile(const kyStr& text, const zuDeclRenderProgram* decl) {
  if (!glConfig.cgAvailable || !R_CgContext()) {
    return false;
  }
  const kyStr base = kyStr("cg_asm/") + decl->GetName();
  const char* extension = StageSuffix(stage, ".cgvp", ".cgfp");
  const bool vertex = stage == SHADER_STAGE_VERTEX;
  // "-posinv" makes the Cg compiler emit the position-invariant option, which is what
  // ReplacePositionInvariant looks for in the assembly below.
  const char* vertexArgs[] = {"-posinv", nullptr};
  CGprogram program = cgCreateProgram(R_CgContext(), CG_SOURCE, text.c_str(),
                                      vertex ? CG_PROFILE_ARBVP1 : CG_PROFILE_ARBFP1, vertex ? "vertex" : "fragment",
                                      vertex ? vertexArgs : nullptr);
  // Any listing counts as failure, even when a program came out, so a mere warning rejects the
  // stage too. The source is dumped then: a fragment stage named "blur" goes to
  // renderprogs/shaderdump/cg_asm/blur.cgfp.cg.pre.
  const char* listing = cgGetLastListing(R_CgContext());
  if (listing && listing[0]) {
    common->Printf(": %s\n", listing);
    R_DumpShaderText(base.c_str(), (kyStr(extension) + ".cg.pre").c_str(), text);
    if (program) {
      cgDestroyProgram(program);
    }
    return false;
  }
  if (!program) {
    return false;
  }
  const char* compiled = cgGetProgramString(program, CG_COMPILED_PROGRAM);
  // The string belongs to the Cg program, so it is copied before cgDestroyProgram frees it.
  kyStr assembly = compiled ? compiled : "";
  // This dump shows the compiler's own output; the one after a failed load shows the text with the
  // position transform already replaced.
  if (r_dumpShaders.GetBool()) {
    R_DumpShaderText(base.c_str(), extension, assembly);
  }
  cgDestroyProgram(program);
  if (vertex && r_useARBPositionInvariant.GetInteger() == 0) {
    ReplacePositionInvariant(assembly);
  }
  if (!LoadAssembly(assembly)) {
    R_DumpShaderText(decl->GetName(), StageSuffix(stage, "_cgvp.pre", "_cgfp.pre"), assembly);
    return false;
  }
  return true;
}

// ---- programs

zuRenderProgram::~zuRenderProgram() {
  for (zuRenderShader*& shader : shaders) {
    zuRenderShader::Release(shader);
    shader = nullptr;
  }
}

// Takes over the caller's reference without raising refCount; the program's destructor releases
// it. On false the caller still holds that reference.
bool zuRenderProgram::StoreShader(zuRenderShader* shader, bool ofThisFamily) {
  if (!shader || shader->stage < 0 || shader->stage >= NUM_SHADER_STAGES || shaders[shader->stage] || !ofThisFamily) {
    return false;
  }
  shaders[shader->stage] = shader;
  return true;
}

bool zuRenderProgramARB::SetShader(zuRenderShader* shader) {
  // Cg stages pass because they derive from the assembly stage; a null shader casts to null and is
  // refused. The static casts in Bind and UploadParameters rely on this check.
  return StoreShader(shader, dynamic_cast<zuRenderShaderARB*>(shader) != nullptr);
}

// Assembly stages are not joined by the driver, so having both is all that linking requires.
bool zuRenderProgramARB::Link(const zuDeclRenderProgram*) { return shaders[0] && shaders[1]; }

void zuRenderProgramARB::Bind() {
  static const GLenum targets[NUM_SHADER_STAGES] = {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB};
  for (int s = 0; s < NUM_SHADER_STAGES; s++) {
    const auto* shader = static_cast<const zuRenderShaderARB*>(shaders[s]);
    // A missing stage binds program 0, so the target does not keep the previous program.
    const GLuint id = shader ? shader->programId : 0;
    if (R_LogIsOpen()) {
      R_LogPrintf("bind %d %d\n", static_cast<int>(targets[s]), static_cast<int>(id));
    }
    glExtTable.glBindProgramARB(targets[s], id);
  }
}

// Local parameters go to whichever program is bound to the target, which is why Bind comes first.
// Environment bindings are not sent here.
void zuRenderProgramARB::UploadParameters() {
  const bool log = R_LogIsOpen();
  for (int s = 0; s < NUM_SHADER_STAGES; s++) {
    auto* shader = static_cast<zuRenderShaderARB*>(shaders[s]);
    if (!shader) {
      continue;
    }
    if (log) {
      R_LogPrintf("rp %d %d\n", s, shader->stage);
    }
    const GLenum target = shader->Target();
    const bool cached = r_stateCache.GetBool() && shader->parameterCache;
    int runStart = -1;
    for (int k = 0; k < shader->numVectors; k++) {
      zuDeclRenderBinding* binding = shader->vectors[k];
      // The value is read after Refresh so that the comparison sees the current one.
      binding->Refresh();
      const float* value = binding->currentValue.vector;
      if (!cached) {
        if (log) {
          R_LogPrintf("%d '%s' %f %f %f %f\n", k, binding->GetName(), value[0], value[1], value[2], value[3]);
        }
        glExtTable.glProgramLocalParameter4fvARB(target, static_cast<GLuint>(k), value);
        continue;
      }
      float* cache = shader->parameterCache[k];
      // Compares bits, not numbers: 0.0 and -0.0 differ and are sent again, while an unchanged NaN
      // is not.
      const bool changed = std::memcmp(cache, value, sizeof(float[4])) != 0;
      if (changed) {
        std::memcpy(cache, value, sizeof(float[4]));
      }
      // Neighbouring changes are gathered into one call, sent from the cache because its rows are
      // contiguous. With five vectors and 1, 2 and 4 changed, row 3 ends the first run and sends
      // start 1, count 2; row 4 opens another.
      if (glConfig.hasGpuProgramParameters) {
        if (changed && runStart < 0) {
          runStart = k;
        } else if (!changed && runStart >= 0) {
          glExtTable.glProgramLocalParameters4fvEXT(target, static_cast<GLuint>(runStart), k - runStart,
                                                   shader->parameterCache[runStart]);
          runStart = -1;
        }
      } else if (changed) {
        if (log) {
          R_LogPrintf("%d '%s' %f %f %f %f\n", k, binding->GetName(), value[0], value[1], value[2], value[3]);
        }
        glExtTable.glProgramLocalParameter4fvARB(target, static_cast<GLuint>(k), cache);
      }
    }
    // A run reaching the last vector has no unchanged row to end it and is sent here: in that
    // example start 4, count 5 - 4 = 1.
    if (runStart >= 0) {
      glExtTable.glProgramLocalParameters4fvEXT(target, static_cast<GLuint>(runStart), shader->numVectors - runStart,
                                               shader->parameterCache[runStart]);
    }
  }
}
