// Renderer start-up and shutdown, the GL configuration and the display gamma.
#include "renderer/system/RenderInit.h"
#include "renderer/backend/QueryTimers.h"
#include "renderer/backend/ProgramInit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corelib/host/3DContext.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLimp.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "network/NetworkSystem.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/StuffCache.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/world/InteractionCull.h"
#include "renderer/backend/GLState.h"
#include "renderer/gui/FontManager.h"
#include "renderer/image/filters/ImageFilters.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/GuiModelBridge.h"
#include "renderer/system/RenderBindings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderLog.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/terraintexture/VonoTextureTileDecompressor.h"
#include "renderer/trisurf/TriSurface.h"

// Detects what the GL driver offers, starts and stops the renderer's subsystems, and builds the
// display gamma ramp. R_InitOpenGL fills this global record and the table of extension entry
// points, and raises an error when a required feature is absent. Init runs that step only when a
// GL context is there and the renderer is wanted, then sets up the remaining subsystems either
// way. Shutdown takes them down, with the GL part near the end in ShutdownOpenGL, which clears the
// initialized flag so that a later start can detect again. The completion helpers are independent
// of that sequence.
glDriverConfig_t glConfig;
// Until detection has run, these hold the operations that stop at the ends of the stencil range.
// R_InitOpenGL replaces both together with the wrapping pair when the driver has it, so code that
// uses them need not ask which is available.
int stencilIncrOp = 0x1E02;  // GL_INCR
int stencilDecrOp = 0x1E03;  // GL_DECR

// GL headers define the plain names as macros, which would be expanded inside these declarations;
// the trailing underscore keeps them apart.
static const GLenum GL_VENDOR_ = 0x1F00;
static const GLenum GL_RENDERER_ = 0x1F01;
static const GLenum GL_VERSION_ = 0x1F02;
static const GLenum GL_EXTENSIONS_ = 0x1F03;
static const GLenum GL_MAX_TEXTURE_SIZE_ = 0x0D33;
static const GLenum GL_MAX_TEXTURE_UNITS_ARB_ = 0x84E2;
static const GLenum GL_MAX_TEXTURE_COORDS_ARB_ = 0x8871;
static const GLenum GL_MAX_TEXTURE_IMAGE_UNITS_ARB_ = 0x8872;
static const GLenum GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT_ = 0x84FF;
static const GLenum GL_MAX_VERTEX_ATTRIBS_ARB_ = 0x8869;
static const GLenum GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB_ = 0x88B4;
static const GLenum GL_MAX_PROGRAM_ENV_PARAMETERS_ARB_ = 0x88B5;
static const GLenum GL_VERTEX_PROGRAM_ARB_ = 0x8620;
static const GLenum GL_FRAGMENT_PROGRAM_ARB_ = 0x8804;
static const GLenum GL_SAMPLES_ARB_ = 0x80A9;

// Prefix shared by the two errors that refuse a driver; it ends in a colon and a space because the
// missing feature is appended directly.
static const char* MISSING_FEATURES = "The current video card / driver combination does not support the necessary features: ";

// glGetString answers null on an error. An empty string in its place lets the vendor search, the
// version parse and the extension scan run without null checks.
static const char* GLText(GLenum name) {
  const GLubyte* text = glActiveTable.glGetString(name);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// A whole space-separated word of the extension list; a longer name that begins with it does not
// count.
static bool HasExtension(const char* name) {
  size_t length = strlen(name);
  for (const char* p = glConfig.extensionList; *p;) {
    while (*p == ' ') {
      p++;
    }
    const char* end = p;
    while (*end && *end != ' ') {
      end++;
    }
    // The lengths are compared first, because strncmp alone would accept a longer word:
    // "GL_EXT_texture" has 14 characters and must not match the 16 of "GL_EXT_texture3D".
    if (static_cast<size_t>(end - p) == length && strncmp(p, name, length) == 0) {
      return true;
    }
    // Continues at the space or terminator after the word. Trailing spaces leave an empty word at
    // the terminator, and the loop ends there.
    p = end;
  }
  return false;
}

// Logs each lookup as it happens. Callers that need a log line for several extensions therefore
// store each result in a variable first, since a short-circuited && or || would skip the later
// lookups.
static bool TestExtension(const char* name) {
  bool found = HasExtension(name);
  common->Printf(found ? "...using %s\n" : "X..%s not found\n", name);
  return found;
}

// Uses one identifier three times: as the table member, as the type to cast to and, made into a
// string, as the name looked up in the driver. A member must therefore be spelled exactly like its
// GL function.
#define R_RESOLVE(name) glExtTable.name = reinterpret_cast<decltype(glExtTable.name)>(context3D->GetProcAddress(#name))

static int GetInteger(GLenum name) {
  // GL leaves the output alone when it rejects a query, so an unsupported limit reads as 0 and not
  // as stack garbage.
  GLint value = 0;
  glActiveTable.glGetIntegerv(name, &value);
  return value;
}

void R_InitOpenGL() {
  common->Printf("----- R_InitOpenGL -----\n");
  // Detection may run once per context; ShutdownOpenGL has to clear the flag before the next call.
  if (glConfig.initialized) {
    common->FatalError("R_InitOpenGL called while active");
  }
  glConfig.vendorName = GLText(GL_VENDOR_);
  glConfig.rendererName = GLText(GL_RENDERER_);
  glConfig.versionText = GLText(GL_VERSION_);
  glConfig.extensionList = GLText(GL_EXTENSIONS_);

  const char* vendor = "unknown";
  if (kyStr::FindText(glConfig.vendorName, "nvidia", false) >= 0) {
    vendor = "NVIDIA";
  } else if (kyStr::FindText(glConfig.vendorName, "ati", false) >= 0) {
    vendor = "ATI";
  } else if (kyStr::FindText(glConfig.vendorName, "intel", false) >= 0) {
    vendor = "Intel";
  }
  r_glDriverVendor.record->InternalSetString(vendor, true, true);

  glConfig.maxTextureSize = GetInteger(GL_MAX_TEXTURE_SIZE_);
  // A failed query is given a value below the minimum, so it ends in the same error as a card that
  // is really too small. A reported 512 is refused too, and 1024 passes.
  if (glConfig.maxTextureSize <= 0) {
    glConfig.maxTextureSize = 256;
  }
  if (glConfig.maxTextureSize <= 512) {
    common->Error("%sMax Texture Size greater than 512", MISSING_FEATURES);
  }
  glConfig.initialized = true;
  // atof stops at the first character that no longer fits a number, so "2.1.2 build" gives 2.1. An
  // empty version text gives 0, which counts as older than 1.4 below.
  glConfig.versionNumber = static_cast<float>(atof(glConfig.versionText));

  glConfig.hasMultitexture = TestExtension("GL_ARB_multitexture");
  if (glConfig.hasMultitexture) {
    R_RESOLVE(glMultiTexCoord2fARB);
    R_RESOLVE(glMultiTexCoord2fvARB);
    R_RESOLVE(glMultiTexCoord4fARB);
    R_RESOLVE(glMultiTexCoord4fvARB);
    R_RESOLVE(glActiveTextureARB);
    R_RESOLVE(glClientActiveTextureARB);
    glConfig.maxTextureUnits = GetInteger(GL_MAX_TEXTURE_UNITS_ARB_);
    // The limits are capped at 8 fixed-function units and 16 image units, whatever the driver
    // reports, so code may size its loops by these fields.
    if (glConfig.maxTextureUnits > 8) {
      glConfig.maxTextureUnits = 8;
    }
    if (glConfig.maxTextureUnits <= 1) {
      // A single unit counts as no multitexturing at all. The flag is cleared here, before the
      // table of required features reads it, so such a driver is refused further down.
      glConfig.hasMultitexture = false;
    }
    glConfig.maxTextureCoords = GetInteger(GL_MAX_TEXTURE_COORDS_ARB_);
    glConfig.maxTextureImageUnits = GetInteger(GL_MAX_TEXTURE_IMAGE_UNITS_ARB_);
    if (glConfig.maxTextureImageUnits > 16) {
      glConfig.maxTextureImageUnits = 16;
    }
    // Coordinate sets never exceed image units: 32 image units are cut to 16 and 8 coordinate sets
    // stay 8, while 8 coordinate sets with 4 image units become 4.
    if (glConfig.maxTextureCoords > glConfig.maxTextureImageUnits) {
      glConfig.maxTextureCoords = glConfig.maxTextureImageUnits;
    }
  }
  glConfig.hasCubeMaps = TestExtension("GL_ARB_texture_cube_map");
  glConfig.hasNonPowerOfTwoTextures = TestExtension("GL_ARB_texture_non_power_of_two");
  // Both extensions are needed, the first for the upload calls and the second for the S3TC
  // formats. When the first is missing, the second is neither looked up nor logged.
  glConfig.hasTextureCompression =
      TestExtension("GL_ARB_texture_compression") && TestExtension("GL_EXT_texture_compression_s3tc");
  if (glConfig.hasTextureCompression) {
    R_RESOLVE(glCompressedTexImage2DARB);
    R_RESOLVE(glCompressedTexSubImage2DARB);
    R_RESOLVE(glGetCompressedTexImageARB);
  }
  glConfig.hasAnisotropicFilter = TestExtension("GL_EXT_texture_filter_anisotropic");
  // 1.0 means no anisotropy. It is set before the query, so the field holds a usable value without
  // the extension.
  glConfig.maxTextureAnisotropy = 1.0f;
  if (glConfig.hasAnisotropicFilter) {
    glActiveTable.glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT_, &glConfig.maxTextureAnisotropy);
    common->Printf("   maxTextureAnisotropy: %f\n", glConfig.maxTextureAnisotropy);
  }
  // Texture LOD bias has been part of core GL since 1.4, so no extension is looked up from that
  // version on.
  if (glConfig.versionNumber >= 1.4f) {
    glConfig.hasTextureLodBias = true;
    common->Printf("...using %s\n", "GL_1.4_texture_lod_bias");
  } else {
    glConfig.hasTextureLodBias = TestExtension("GL_EXT_texture_lod");
    common->Printf(glConfig.hasTextureLodBias ? "...using %s\n" : "X..%s not found\n", "GL_1.4_texture_lod_bias");
  }
  glConfig.hasSharedTexturePalette = TestExtension("GL_EXT_shared_texture_palette");
  if (glConfig.hasSharedTexturePalette) {
    R_RESOLVE(glColorTableEXT);
  }
  glConfig.hasTexture3D = TestExtension("GL_EXT_texture3D");
  if (glConfig.hasTexture3D) {
    R_RESOLVE(glTexImage3D);
  }
  // Two separate variables, so both names are looked up and logged even though either one is
  // enough.
  bool arbRectangle = TestExtension("GL_ARB_texture_rectangle");
  bool extRectangle = TestExtension("GL_EXT_texture_rectangle");
  glConfig.hasRectangleTextures = arbRectangle || extRectangle;
  if (TestExtension("GL_EXT_stencil_wrap")) {
    stencilIncrOp = 0x8507;  // GL_INCR_WRAP_EXT
    stencilDecrOp = 0x8508;
  } else {
    // Written out again because these globals outlive a context: after a restart on a driver
    // without wrapping, the previous values must not remain.
    stencilIncrOp = 0x1E02;
    stencilDecrOp = 0x1E03;
  }
  glConfig.hasTwoSidedStencil = TestExtension("GL_EXT_stencil_two_side");
  if (glConfig.hasTwoSidedStencil) {
    R_RESOLVE(glActiveStencilFaceEXT);
  } else {
    // The ATI variant is only a fallback, looked up when the EXT two-sided stencil is not there.
    glConfig.hasSeparateStencilATI = TestExtension("GL_ATI_separate_stencil");
    if (glConfig.hasSeparateStencilATI) {
      R_RESOLVE(glStencilFuncSeparateATI);
      R_RESOLVE(glStencilOpSeparateATI);
    }
  }
  glConfig.hasVertexBufferObjects = TestExtension("GL_ARB_vertex_buffer_object");
  if (glConfig.hasVertexBufferObjects) {
    R_RESOLVE(glBindBufferARB);
    R_RESOLVE(glDeleteBuffersARB);
    R_RESOLVE(glGenBuffersARB);
    R_RESOLVE(glIsBufferARB);
    R_RESOLVE(glBufferDataARB);
    R_RESOLVE(glBufferSubDataARB);
    R_RESOLVE(glGetBufferSubDataARB);
    R_RESOLVE(glMapBufferARB);
    R_RESOLVE(glUnmapBufferARB);
    R_RESOLVE(glGetBufferParameterivARB);
    R_RESOLVE(glGetBufferPointervARB);
  }
  glConfig.hasVertexPrograms = TestExtension("GL_ARB_vertex_program");
  if (glConfig.hasVertexPrograms) {
    R_RESOLVE(glVertexAttribPointerARB);
    R_RESOLVE(glEnableVertexAttribArrayARB);
    R_RESOLVE(glDisableVertexAttribArrayARB);
    R_RESOLVE(glGetProgramivARB);
    R_RESOLVE(glProgramStringARB);
    R_RESOLVE(glBindProgramARB);
    R_RESOLVE(glDeleteProgramsARB);
    R_RESOLVE(glGenProgramsARB);
    R_RESOLVE(glProgramEnvParameter4fARB);
    R_RESOLVE(glProgramEnvParameter4fvARB);
    R_RESOLVE(glProgramLocalParameter4fARB);
    R_RESOLVE(glProgramLocalParameter4fvARB);
    R_RESOLVE(glGetVertexAttribPointervARB);
    glConfig.maxVertexAttribs = GetInteger(GL_MAX_VERTEX_ATTRIBS_ARB_);
    // The entry point comes from the driver lookup, so it is tested before use; without it the two
    // parameter limits keep their previous values.
    if (glExtTable.glGetProgramivARB) {
      GLint vertexLocal = 0, fragmentLocal = 0, vertexEnv = 0, fragmentEnv = 0;
      glExtTable.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB_, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB_, &vertexLocal);
      glExtTable.glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB_, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB_, &fragmentLocal);
      glExtTable.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB_, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB_, &vertexEnv);
      glExtTable.glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB_, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB_, &fragmentEnv);
      // The smaller of the two stages is kept, so an index below the limit is valid in vertex and
      // fragment programs alike: 256 and 64 give 64.
      glConfig.maxProgramLocalParams = vertexLocal < fragmentLocal ? vertexLocal : fragmentLocal;
      glConfig.maxProgramEnvParams = vertexEnv < fragmentEnv ? vertexEnv : fragmentEnv;
    }
  }
  glConfig.hasFragmentPrograms = TestExtension("GL_ARB_fragment_program");
  if (glConfig.hasFragmentPrograms) {
    // ARB vertex and fragment programs share these entry points. Looking them up again fills the
    // same members, and keeps this block complete without the one above.
    R_RESOLVE(glProgramStringARB);
    R_RESOLVE(glBindProgramARB);
    R_RESOLVE(glProgramEnvParameter4fARB);
    R_RESOLVE(glProgramEnvParameter4fvARB);
    R_RESOLVE(glProgramLocalParameter4fARB);
    R_RESOLVE(glProgramLocalParameter4fvARB);
  }
  glConfig.hasDepthBoundsTest = TestExtension("GL_EXT_depth_bounds_test");
  if (glConfig.hasDepthBoundsTest) {
    R_RESOLVE(glDepthBoundsEXT);
  }
  glConfig.hasPointSprites = TestExtension("GL_ARB_point_sprite");
  glConfig.hasOcclusionQueries = TestExtension("GL_ARB_occlusion_query");
  if (glConfig.hasOcclusionQueries) {
    R_RESOLVE(glGenQueriesARB);
    R_RESOLVE(glDeleteQueriesARB);
    R_RESOLVE(glIsQueryARB);
    R_RESOLVE(glBeginQueryARB);
    R_RESOLVE(glEndQueryARB);
    R_RESOLVE(glGetQueryivARB);
    R_RESOLVE(glGetQueryObjectivARB);
    R_RESOLVE(glGetQueryObjectuivARB);
  }
  // The lookup comes first and the cvar second, so the log shows what the driver supports even
  // when the cvar turns the feature off. The shader and parameter tests below follow the same
  // pattern.
  glConfig.hasFrameBufferObjects = TestExtension("GL_EXT_framebuffer_object") && !r_inhibitFBO.GetBool();
  if (glConfig.hasFrameBufferObjects) {
    R_RESOLVE(glIsRenderbufferEXT);
    R_RESOLVE(glBindRenderbufferEXT);
    R_RESOLVE(glDeleteRenderbuffersEXT);
    R_RESOLVE(glGenRenderbuffersEXT);
    R_RESOLVE(glRenderbufferStorageEXT);
    R_RESOLVE(glGetRenderbufferParameterivEXT);
    R_RESOLVE(glIsFramebufferEXT);
    R_RESOLVE(glBindFramebufferEXT);
    R_RESOLVE(glDeleteFramebuffersEXT);
    R_RESOLVE(glGenFramebuffersEXT);
    R_RESOLVE(glCheckFramebufferStatusEXT);
    R_RESOLVE(glFramebufferTexture1DEXT);
    R_RESOLVE(glFramebufferTexture2DEXT);
    R_RESOLVE(glFramebufferTexture3DEXT);
    R_RESOLVE(glFramebufferRenderbufferEXT);
    R_RESOLVE(glGetFramebufferAttachmentParameterivEXT);
    R_RESOLVE(glGenerateMipmapEXT);
  }
  glConfig.hasPackedDepthStencil = TestExtension("GL_EXT_packed_depth_stencil");
  glConfig.hasBlendMinMax = TestExtension("GL_EXT_blend_minmax");
  if (glConfig.hasBlendMinMax) {
    R_RESOLVE(glBlendEquationEXT);
  }
  glConfig.hasMultisample = TestExtension("GL_ARB_multisample");
  if (glConfig.hasMultisample) {
    R_RESOLVE(glSampleCoverageARB);
  }
  glConfig.hasShaderObjects = TestExtension("GL_ARB_shader_objects") && !r_inhibitGLSL.GetBool();
  if (glConfig.hasShaderObjects) {
    R_RESOLVE(glDeleteObjectARB);
    R_RESOLVE(glGetHandleARB);
    R_RESOLVE(glDetachObjectARB);
    R_RESOLVE(glCreateShaderObjectARB);
    R_RESOLVE(glShaderSourceARB);
    R_RESOLVE(glCompileShaderARB);
    R_RESOLVE(glCreateProgramObjectARB);
    R_RESOLVE(glAttachObjectARB);
    R_RESOLVE(glLinkProgramARB);
    R_RESOLVE(glUseProgramObjectARB);
    R_RESOLVE(glValidateProgramARB);
    R_RESOLVE(glUniform1fARB);
    R_RESOLVE(glUniform2fARB);
    R_RESOLVE(glUniform3fARB);
    R_RESOLVE(glUniform4fARB);
    R_RESOLVE(glUniform1iARB);
    R_RESOLVE(glUniform2iARB);
    R_RESOLVE(glUniform3iARB);
    R_RESOLVE(glUniform4iARB);
    R_RESOLVE(glUniform1fvARB);
    R_RESOLVE(glUniform2fvARB);
    R_RESOLVE(glUniform3fvARB);
    R_RESOLVE(glUniform4fvARB);
    R_RESOLVE(glUniform1ivARB);
    R_RESOLVE(glUniform2ivARB);
    R_RESOLVE(glUniform3ivARB);
    R_RESOLVE(glUniform4ivARB);
    R_RESOLVE(glUniformMatrix2fvARB);
    R_RESOLVE(glUniformMatrix3fvARB);
    R_RESOLVE(glUniformMatrix4fvARB);
    R_RESOLVE(glGetObjectParameterfvARB);
    R_RESOLVE(glGetObjectParameterivARB);
    R_RESOLVE(glGetInfoLogARB);
    R_RESOLVE(glGetAttachedObjectsARB);
    R_RESOLVE(glGetUniformLocationARB);
    R_RESOLVE(glGetActiveUniformARB);
    R_RESOLVE(glGetUniformfvARB);
    R_RESOLVE(glGetUniformivARB);
    R_RESOLVE(glGetShaderSourceARB);
  }
  glConfig.hasVertexShaders = TestExtension("GL_ARB_vertex_shader") && !r_inhibitGLSL.GetBool();
  if (glConfig.hasVertexShaders) {
    R_RESOLVE(glBindAttribLocationARB);
    R_RESOLVE(glGetActiveAttribARB);
    R_RESOLVE(glGetAttribLocationARB);
  }
  glConfig.hasFragmentShaders = TestExtension("GL_ARB_fragment_shader") && !r_inhibitGLSL.GetBool();
  // Shadow maps need all three extensions; separate variables make the log name each one that is
  // missing.
  bool programShadow = TestExtension("GL_ARB_fragment_program_shadow");
  bool shadow = TestExtension("GL_ARB_shadow");
  bool depthTexture = TestExtension("GL_ARB_depth_texture");
  glConfig.hasShadowMapSupport = programShadow && shadow && depthTexture;
  glConfig.hasGpuProgramParameters = TestExtension("GL_EXT_gpu_program_parameters") && !r_inhibitEXTGPP.GetBool();
  if (glConfig.hasGpuProgramParameters) {
    R_RESOLVE(glProgramEnvParameters4fvEXT);
    R_RESOLVE(glProgramLocalParameters4fvEXT);
  }

  kyStr missing;
  // The flags are copied when the table is built, so it must stay below the tests and corrections
  // that set them. A new requirement needs one more row and no other change.
  const struct {
    bool present;
    const char* name;
  } required[] = {
      {glConfig.hasMultitexture, "GL_ARB_multitexture"},
      {glConfig.hasTexture3D, "GL_EXT_texture3D"},
      {glConfig.hasRectangleTextures, "GL_ARB_texture_rectangle or GL_EXT_texture_rectangle"},
      {glConfig.hasOcclusionQueries, "GL_ARB_occlusion_query"},
      {glConfig.hasVertexPrograms, "GL_ARB_vertex_program"},
      {glConfig.hasFragmentPrograms, "GL_ARB_fragment_program"},
  };
  for (const auto& r : required) {
    if (!r.present) {
      // The names are collected before the error is raised, so one message lists all that is
      // missing, separated by spaces.
      if (!missing.IsEmpty()) {
        missing += " ";
      }
      missing += r.name;
    }
  }
  if (!missing.IsEmpty()) {
    GLimp_PrepareFatalError();
    common->Error("%s%s", MISSING_FEATURES, missing.c_str());
  }

  // The features from here on are optional: a missing one leaves its flag false and does not stop
  // start-up.
  glConfig.hasTimerQueries = TestExtension("GL_EXT_timer_query");
  if (glConfig.hasTimerQueries) {
    R_RESOLVE(glGetQueryObjecti64vEXT);
    R_RESOLVE(glGetQueryObjectui64vEXT);
  }
  glConfig.hasStringMarker = TestExtension("GL_GREMEDY_string_marker");
  if (glConfig.hasStringMarker) {
    R_RESOLVE(glStringMarkerGREMEDY);
  }
  R_RESOLVE(glSecondaryColor3b);
  glConfig.has3DcCompression = false;
  glConfig.hasLatcCompression = TestExtension("GL_EXT_texture_compression_latc");
  // Without multisampling the count is 0, and the query is not made.
  glConfig.multisampleSamples = glConfig.hasMultisample ? GetInteger(GL_SAMPLES_ARB_) : 0;

  // Runs last, once the entry points and limits are in place. ShutdownOpenGL makes the matching
  // R_ARB2_Shutdown call.
  R_ARB2_Init();
}

// Maps 8-bit levels to 16-bit ramp entries, with brightness applied first and gamma second. With
// brightness 1 and gamma 2, level 64 becomes sqrt(64 / 255) * 65535, rounded to 32832, where a
// gamma of 1 gives 16448.
void R_BuildGammaTable(float brightness, float gamma, uint16_t table[256]) {
  for (int i = 0; i < 256; i++) {
    int v = static_cast<int>(static_cast<float>(i) * brightness);
    // Bright levels saturate: at brightness 2, level 200 becomes 400 and is held at 255, so the
    // upper half of the ramp is flat.
    if (v > 255) {
      v = 255;
    }
    int entry;
    if (gamma == 1.0f) {
      // 257 is 65535 / 255, so this integer path reaches both ends exactly: 0 stays 0, 128 gives
      // 32896 and 255 gives 65535.
      entry = v * 257;
    } else {
      entry = static_cast<int>(pow(v / 255.0, 1.0 / gamma) * 65535.0 + 0.5);
    }
    // Clamped before narrowing, because a value outside 16 bits would wrap. At gamma 1, a
    // brightness of -1 turns level 10 into -2570, which is stored as 0.
    table[i] = static_cast<uint16_t>(entry < 0 ? 0 : entry > 65535 ? 65535 : entry);
  }
}

void R_SetColorMappings() {
  uint16_t table[256];
  R_BuildGammaTable(r_brightness.GetFloat(), r_gamma.GetFloat(), table);
  // Without a context the table is dropped, so Init can call this on a dedicated server as well.
  // With one, the same curve goes to red, green and blue.
  if (context3D) {
    context3D->SetGammaRamp(table, table, table);
  }
}

// Both ends are included, so -2 to 2 offers five values. Each suggestion is the whole line,
// command name first, as in "name -2".
static void CompleteIntegerRange(const kyCmdArgs& args, argCompletionCallback_t callback, int low, int high) {
  for (int n = low; n <= high; n++) {
    callback(kyStr::FormatTemp("%s %d", args.Argv(0), n));
  }
}

void R_ArgCompletion_Integer0To1(const kyCmdArgs& args, argCompletionCallback_t callback) {
  CompleteIntegerRange(args, callback, 0, 1);
}
void R_ArgCompletion_Integer0To2(const kyCmdArgs& args, argCompletionCallback_t callback) {
  CompleteIntegerRange(args, callback, 0, 2);
}
void R_ArgCompletion_Integer0To3(const kyCmdArgs& args, argCompletionCallback_t callback) {
  CompleteIntegerRange(args, callback, 0, 3);
}
void R_ArgCompletion_Integer0To4(const kyCmdArgs& args, argCompletionCallback_t callback) {
  CompleteIntegerRange(args, callback, 0, 4);
}
void R_ArgCompletion_IntegerMinus2To2(const kyCmdArgs& args, argCompletionCallback_t callback) {
  CompleteIntegerRange(args, callback, -2, 2);
}
// Leaves the search to the command system, which lists the names of declarations of the given
// type.
void R_ArgCompletion_MaterialName(const kyCmdArgs& args, argCompletionCallback_t callback) {
  cmdSystem->ArgCompletion_DeclName(args, callback, "material");
}

// Whether the window loaded GL: tests and a dedicated server run without it.
static bool GLAvailable() { return glActiveTable.glGetString != nullptr && context3D != nullptr; }

void kyRenderSystemLocal::Init() {
  common->Printf("------- Initializing renderSystem --------\n");
  // The network system may not exist yet; a missing one counts as not dedicated.
  bool dedicated = networkSystem && networkSystem->IsDedicated();
  bool skip = cvarSystem->GetCVarInteger("com_skipRenderer") != 0;
  // Only this block needs a GL context. The rest of the function also runs for tests, a dedicated
  // server or a skipped renderer, so what is added below must cope without one.
  if (!skip && !dedicated && GLAvailable()) {
    renderSystemBackend.ResetRenderCrops();
    StartRenderThread();
    R_InitOpenGL();
  }
  // Registered in each mode, so the commands exist even when nothing is drawn.
  R_RegisterRendererCommands();
  rbState = rbState_t{};
  guiModel = R_CreateGuiModel();
  R_InitInteractionMemory();
  R_InitTriSurfData();
  // Both filter registries exist before the first image is made.
  R_ImageResampler();
  R_ImageProcessor();
  imageManager->Init();
  // The decompressor first: the loader wakes it as soon as it reads a tile.
  vonoTileDecompressor.Init();
  vonoTileLoader.Init();
  R_InitBuiltinRenderBindings(builtinRenderBindings);
  // Applies the brightness and gamma cvars once at start-up; it does nothing when there is no
  // context.
  R_SetColorMappings();
  int material = declManager ? declManager->GetDeclTypeHandles().material : -1;
  if (material >= 0) {
    // The default material is the one whose absence ends the program. The results of the three
    // lookups after it are not tested.
    if (!declManager->FindType(material, "_default", true)) {
      common->FatalError("_default material not found");
    }
    declManager->FindType(material, "shadow/multiplitive", true);
    declManager->FindType(material, "lights/defaultPointLight", true);
    declManager->FindType(material, "lights/defaultProjectedLight", true);
  }
  vertexCache->Init();
  R_InitFrameData();
  if (renderModelManager) renderModelManager->Init();
  R_InitStuffCache();
  fontManager->Init();
  // The entries, the count and the first free index describe one table and are reset together, so
  // the first slot handed out is 0.
  for (ptrEntry_t& e : ptrTable) {
    e = ptrEntry_t{nullptr, -1};
  }
  numPtrs = 0;
  firstFreePtr = 0;
  common->Printf("renderSystem initialized.\n");
  common->Printf("--------------------------------------\n");
}

void kyRenderSystemLocal::Shutdown() {
  common->Printf("kyRenderSystem::Shutdown()\n");
  // Worlds still listed here belong to callers that did not free them. They are reported and not
  // deleted.
  if (worlds.Num() > 0) {
    common->Warning("Leaked %d renderWorlds", worlds.Num());
  }
  if (glLogFile) {
    fprintf(glLogFile, "*** CLOSING LOG ***\n");
    fclose(glLogFile);
    // Nulled after closing, so a second shutdown does not close the same file twice.
    glLogFile = nullptr;
  }
  R_LogClose();
  R_ClearFrameSettings();
  fontManager->Shutdown();
  imageManager->PurgeAllImages();
  imageManager->FreeVonoTextures();
  // The reverse of the order in Init: the loader wakes the decompressor, so it has to stop first.
  vonoTileLoader.Shutdown();
  vonoTileDecompressor.Shutdown();
  R_FreeImageFilters();
  frameBufferManager.Shutdown();
  imageManager->Shutdown();
  // ShutdownOpenGL calls this again a moment later, so it has to tolerate being called when the
  // frame data is already gone.
  R_ShutdownFrameData();
  // The cached clutter surfaces hold vertex-cache handles: they go while the cache still exists.
  R_ClearStuffCache();
  vertexCache->Shutdown();
  if (renderModelManager) renderModelManager->Shutdown();
  R_ShutdownStuffCache();
  R_ShutdownTriSurfData();
  R_ShutdownInteractionMemory();
  R_ShutdownDebugTools();
  R_ShutdownQueryTimers();
  // The images have been shut down by now, so the pointer left by the testImage command must not
  // survive into the next run.
  rendererTestImage = nullptr;
  guiModel = nullptr;
  // The leaked worlds stay listed, as the warning says; the rest of the per-run state resets.
  kyList<kyRenderWorld*> leaked = worlds;
  // Resets the list of worlds along with everything else, which is why a copy is taken before it
  // and put back after.
  Clear();
  worlds = leaked;
  ShutdownOpenGL();
  // Comes after ShutdownOpenGL has ended the render thread. That thread replays commands from this
  // storage, so freeing it earlier would pull the buffer from under a replay.
  commandStream.Free();
  ClearEffectUsage();
}

void kyRenderSystemLocal::ShutdownOpenGL() {
  // The render thread is stopped before the queries, frame data and programs it may be using are
  // released; it is ended for good only after that.
  StopRenderThread();
  // The query objects go with the context; their records stay for the next one.
  FreeOcclusionQueries();
  R_ShutdownFrameData();
  // Skipped when detection never ran, as on a dedicated server, so no GL program is released
  // without a context.
  if (glConfig.initialized) {
    R_ARB2_Shutdown();
  }
  glConfig.initialized = false;
  EndRenderThread();
  // Back to the single-threaded state with index 0, so the next start does not inherit the mode of
  // the thread that has ended.
  threadedMode = 0;
  renderThreadIndex = 0;
}
