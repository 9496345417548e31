// Shading-language stages and programs: compiling, linking with the attribute and uniform
// locations of the bindings, and uploads.
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"

// Turns stage text into GL shader objects, links two stages into one program and feeds that
// program its uniforms. A stage's text has its $name$ marks resolved, is compiled, and the stage
// is then stored in a program for Link. Link fixes attribute locations before linking and
// afterwards caches uniform locations in one flat list. UploadParameters walks that list by
// position alone, so its loops and those in Link have to keep the same order. Uniform uploads go
// to the program in use, so Bind must precede SetJoints and UploadParameters.
extern kyCVar r_dumpShaders;

namespace {

// The object's info log as a warning under the heading, when there is one.
void WarnInfoLog(GLhandleARB object, const char* heading) {
  GLint length = 0;
  glExtTable.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  // GL counts the terminating zero in this length, so 1 stands for an empty log.
  if (length <= 1) {
    return;
  }
  std::vector<GLcharARB> log(static_cast<size_t>(length) + 1, '\0');
  glExtTable.glGetInfoLogARB(object, length, nullptr, log.data());
  common->Warning("%s%s", heading, log.data());
}

// Object deletion checks this first, since a handle means nothing once its GL context is gone.
bool GLRunning() { return renderSystem && renderSystem->IsOpenGLRunning(); }

}  // namespace

zuRenderProgram* zuRenderShaderGLSL::CreateProgram() const { return new zuRenderProgramGLSL; }

bool zuRenderShaderGLSL::IsSupported() const {
  if (!GLRunning() || !glConfig.hasShaderObjects) {
    return false;
  }
  // A stage that is neither vertex nor fragment falls to the right-hand side and is reported as
  // unsupported.
  return stage == SHADER_STAGE_VERTEX ? glConfig.hasVertexShaders
                                      : stage == SHADER_STAGE_FRAGMENT && glConfig.hasFragmentShaders;
}

// GLSL finds its inputs by name, so "$diffuseMap$" simply becomes "diffuseMap", the same name Link
// later asks GL for. A null decl skips the textures.
bool zuRenderShaderGLSL::ResolveBindings(kyStr& text, const zuDeclRenderProgram* decl, int) {
  auto plain = [&text](const zuDeclRenderBinding* binding) {
    text.Replace((kyStr("$") + binding->GetName() + "$").c_str(), binding->GetName());
  };
  for (int i = 0; i < numVectors; i++) plain(vectors[i]);
  for (int i = 0; i < numEnvBindings; i++) plain(envBindings[i]);
  for (int i = 0; i < numAttribs; i++) plain(attribs[i]);
  for (int j = 0; decl && j < decl->numTextures; j++) plain(decl->textures[j]);
  return true;
}

bool zuRenderShaderGLSL::Compile(const kyStr& text, const zuDeclRenderProgram* decl) {
  const bool vertex = stage == SHADER_STAGE_VERTEX;
  // Recompiling reuses the object, and its source is replaced below.
  if (!shaderObject) {
    shaderObject = glExtTable.glCreateShaderObjectARB(vertex ? GL_VERTEX_SHADER_ARB : GL_FRAGMENT_SHADER_ARB);
  }
  const GLcharARB* source = text.c_str();
  // The null length array tells GL that the source is zero-terminated.
  glExtTable.glShaderSourceARB(shaderObject, 1, &source, nullptr);
  glExtTable.glCompileShaderARB(shaderObject);
  GLint compiled = 0;
  glExtTable.glGetObjectParameterivARB(shaderObject, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
  const char* suffix = vertex ? "_glslvs.pre" : "_glslfs.pre";
  if (compiled) {
    if (r_dumpShaders.GetBool()) {
      R_DumpShaderText(decl->GetName(), suffix, text);
    }
    return true;
  }
  char heading[64];
  kyStr::FormatBounded(heading, sizeof(heading), "GLSL shader type '%d' Compile failure:\n", stage);
  WarnInfoLog(shaderObject, heading);
  // Frees only after the log is read, because the log belongs to the object; the zeroed handle
  // makes the next Compile create a fresh one.
  FreeGL();
  R_DumpShaderText(decl->GetName(), suffix, text);
  return false;
}

void zuRenderShaderGLSL::FreeGL() {
  if (shaderObject && glExtTable.glDeleteObjectARB && GLRunning()) {
    glExtTable.glDeleteObjectARB(shaderObject);
  }
  // The handle is forgotten even when GL is down and nothing could be deleted.
  shaderObject = 0;
}

void zuRenderShaderGLSL::Clear() {
  zuRenderShader::Clear();
  FreeGL();
}

zuRenderProgramGLSL::~zuRenderProgramGLSL() {
  if (programObject && glExtTable.glDeleteObjectARB && GLRunning()) {
    glExtTable.glDeleteObjectARB(programObject);
  }
}

bool zuRenderProgramGLSL::SetShader(zuRenderShader* shader) {
  // Link casts its stages statically to the GLSL type, so whether the shader really is one is
  // established here.
  return StoreShader(shader, dynamic_cast<zuRenderShaderGLSL*>(shader) != nullptr);
}

bool zuRenderProgramGLSL::Link(const zuDeclRenderProgram* decl) {
  if (!shaders[0] || !shaders[1]) {
    return false;
  }
  if (!programObject) {
    programObject = glExtTable.glCreateProgramObjectARB();
  }
  for (zuRenderShader* shader : shaders) {
    glExtTable.glAttachObjectARB(programObject, static_cast<zuRenderShaderGLSL*>(shader)->shaderObject);
    for (int i = 0; i < shader->numAttribs; i++) {
      const zuDeclRenderBinding* binding = shader->attribs[i];
      // Attribute locations take effect at the next link, so they are bound before
      // glLinkProgramARB.
      glExtTable.glBindAttribLocationARB(programObject, static_cast<GLuint>(binding->defaultValue.attrib),
                                         binding->GetName());
    }
  }
  glExtTable.glLinkProgramARB(programObject);
  GLint linked = 0;
  glExtTable.glGetObjectParameterivARB(programObject, GL_OBJECT_LINK_STATUS_ARB, &linked);
  if (!linked) {
    WarnInfoLog(programObject, "GLSL Link failure:\n");
    glExtTable.glDeleteObjectARB(programObject);
    programObject = 0;
    return false;
  }
  // Each stage may bind a full list of vectors and of environment values.
  uniformLocations.Clear();
  // With 2 vectors and 1 environment value in the first stage and 1 vector in the second, the
  // slots are 0 and 1, 2, then 3. A uniform the linker dropped still takes a slot, as -1, which GL
  // ignores on upload.
  for (const zuRenderShader* shader : shaders) {
    for (int i = 0; i < shader->numVectors; i++) {
      uniformLocations.Append(glExtTable.glGetUniformLocationARB(programObject, shader->vectors[i]->GetName()));
    }
    for (int i = 0; i < shader->numEnvBindings; i++) {
      uniformLocations.Append(glExtTable.glGetUniformLocationARB(programObject, shader->envBindings[i]->GetName()));
    }
  }
  jointsLocation = glExtTable.glGetUniformLocationARB(programObject, "joints");
  // glUniform1iARB writes to the program in use, so this one is bound first; it stays bound on
  // return.
  Bind();
  for (int j = 0; decl && j < decl->numTextures; j++) {
    const GLint sampler = glExtTable.glGetUniformLocationARB(programObject, decl->textures[j]->GetName());
    if (sampler >= 0) {
      // The texture's position in the declaration is its texture unit.
      glExtTable.glUniform1iARB(sampler, j);
    }
  }
  return true;
}

void zuRenderProgramGLSL::Bind() { glExtTable.glUseProgramObjectARB(programObject); }

void zuRenderProgramGLSL::SetJoints(const float* matrices, int count) {
  if (jointsLocation != -1) {
    // A joint takes three four-float rows, so 2 joints upload 6 vectors, or 24 floats.
    glExtTable.glUniform4fvARB(jointsLocation, count * 3, matrices);
  }
}

void zuRenderProgramGLSL::UploadParameters() {
  int location = 0;
  for (const zuRenderShader* shader : shaders) {
    if (!shader) {
      continue;
    }
    // The bound on location keeps the walk inside the list if a stage has more bindings than were
    // cached.
    for (int i = 0; i < shader->numVectors && location < uniformLocations.Num(); i++) {
      zuDeclRenderBinding* binding = shader->vectors[i];
      // Vectors are refreshed just before upload, while environment values go up as they stand.
      binding->Refresh();
      glExtTable.glUniform4fvARB(uniformLocations[location++], 1, binding->currentValue.vector);
    }
    for (int i = 0; i < shader->numEnvBindings && location < uniformLocations.Num(); i++) {
      glExtTable.glUniform4fvARB(uniformLocations[location++], 1, shader->envBindings[i]->currentValue.vector);
    }
  }
}
