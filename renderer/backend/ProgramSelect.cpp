// Render-program version selection, program setup and the per-surface vertex and skinning arrays.
#include "renderer/backend/ProgramSelect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>

#include "corelib/geometry/DrawVert.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/math/JointTransform.h"
#include "renderer/Image.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "renderer/trisurf/TriSurface.h"

// Picks the version of a render program that suits the surface, sets GL up for it and points GL at
// the surface's vertex and skinning arrays. RB_SetupSurfaceVertexArrays writes the skinning flags
// into rbState.programSelect and RB_SelectProgramVersion reads them, so for skinned geometry the
// arrays have to be set up before the version is chosen. SetupProgram then applies state, culling,
// program object, joints, parameters and textures in that order. The last program, geometry and
// caches are remembered in rbState so that unchanged ones are not sent again.
kyCVar r_renderProgramLodDistance("r_renderProgramLodDistance", "200", CVF_RENDERER | CVF_FLOAT | CVF_ARCHIVE | CVF_STATIC,
                                  "Sets global render program lod distance", -1.0f, 1000.0f);
kyCVar r_renderProgramLodFade("r_renderProgramLodFade", "50", CVF_RENDERER | CVF_FLOAT | CVF_ARCHIVE | CVF_STATIC,
                              "Sets global render program fade distance", 1.0f, 2000.0f);
kyCVar r_skinningDualQuaternion("r_skinningDualQuaternion", "0", CVF_RENDERER | CVF_BOOL | CVF_STATIC, "");
kyCVar r_depthFillNoColour("r_depthFillNoColour", "1", CVF_RENDERER | CVF_STATIC, "Disable depth fill colour write");
kyCVar r_depthFillCutoff("r_depthFillCutoff", "1000", CVF_RENDERER | CVF_STATIC, "Screen Rect Area required to render");

namespace {

// Moves a walk may make before it is taken for a cycle.
constexpr int MAX_VERSION_MOVES = 19;
// Only the colour-mask bits: depth writes on, GL_LEQUAL, no blending, no program enables.
constexpr uint32_t DEPTH_FILL_NO_COLOUR_STATE = 0x1E00;

// The first link the context asks for, in priority order; null when none applies.
const zuDeclRenderProgram* NextVersion(const zuDeclRenderProgram* p, const programSelect_t& s) {
  // The order of these tests is the priority. RB_SelectProgramVersion calls this again on each
  // program it reaches, so links chain: with hwSkinning and depth both set, a program holding both
  // links moves to its skinned version first, and on to a depth version only if the skinned one
  // links to it. A wanted feature without a link is passed over.
  if (s.ambientPass && p->versionForAmbientLighting) return p->versionForAmbientLighting;
  if (s.hwSkinning && p->versionForHWSkinning) return p->versionForHWSkinning;
  if (s.hardSkinning && p->versionForHardSkinning) return p->versionForHardSkinning;
  if (s.instancing && p->versionForInstancing) return p->versionForInstancing;
  if (s.alphaToCoverage && p->versionForAlphaToCoverage) return p->versionForAlphaToCoverage;
  if (s.coverage && p->versionForCoverage) return p->versionForCoverage;
  if (s.depth && p->versionForDepth) return p->versionForDepth;
  if (s.lod && p->versionForLOD) return p->versionForLOD;
  if (s.earlyCull && p->versionForEarlyCull) return p->versionForEarlyCull;
  // The program's own machine spec decides whether the weaker hardware takes its fall-back.
  if (p->versionForFallback && s.specLevel != -1 && p->machineSpec > s.specLevel) return p->versionForFallback;
  if (s.ambLit && p->versionForAmbientLit) return p->versionForAmbientLit;
  return nullptr;
}

// When one of these names yields no binding, or one that is not an attribute, AttribIndex gives -1
// and AttribPointer leaves that array as it was.
const kyBindingRef colorAttrib("colorAttrib");
const kyBindingRef normalAttrib("normalAttrib");
const kyBindingRef tangentAttrib("tangentAttrib");
const kyBindingRef signAttrib("signAttrib");
const kyBindingRef texCoordAttrib("texCoordAttrib");
const kyBindingRef weightIndexAttrib("weightIndexAttrib");
const kyBindingRef weightValueAttrib("weightValueAttrib");

// The attribute index the binding holds; -1 without one.
int AttribIndex(const kyBindingRef& ref) {
  const zuDeclRenderBinding* binding = ref.Get();
  return binding && binding->IsAttrib() ? binding->currentValue.attrib : -1;
}

void AttribPointer(int index, int size, GLenum type, bool normalised, int stride, const uint8_t* pointer) {
  // The test must come before the cast, which would turn -1 into a huge unsigned index.
  if (index >= 0) {
    glExtTable.glVertexAttribPointerARB(static_cast<GLuint>(index), size, type, normalised ? GL_TRUE : GL_FALSE,
                                        stride, pointer);
  }
}

// The vertex-program environment size of the context, asked of GL once; 0 without vertex programs.
int EnvironmentParameters() {
  // Zero also stands for not asked yet, so a context that answers 0 is asked again on the next
  // call. While the result is 0, geometry with one joint or more fails RB_JointsFitEnvironment.
  if (rbState.maxEnvParameters == 0 && glExtTable.glGetProgramivARB) {
    GLint n = 0;
    glExtTable.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &n);
    rbState.maxEnvParameters = n;
  }
  return rbState.maxEnvParameters;
}

void UploadJoints(const triSurface_t* geo, bool hard) {
  // Nothing is uploaded for joints that do not fit; DrawableWith repeats the same test, so the
  // draw functions skip such geometry with an assembly program. The warning appears once per run,
  // not once per surface.
  if (!RB_JointsFitEnvironment(geo)) {
    static bool warned = false;
    if (!warned) {
      warned = true;
      common->Warning("RB_SetupSurfaceVertexArrays: %i joints do not fit %i vertex program parameters",
                      geo->numJoints, EnvironmentParameters());
    }
    return;
  }
  const GLenum target = GL_VERTEX_PROGRAM_ARB;
  // A dual quaternion fills two of the three parameters a joint owns. The spacing stays at three,
  // so a joint starts at the same parameter in both layouts: joint 2 starts at 32 + 6 = 38, fills
  // 38 and 39 and leaves 40 alone. Hard skinning uses the matrix rows whatever the setting.
  if (r_skinningDualQuaternion.GetBool() && !hard) {
    for (int j = 0; j < geo->numJoints; j++) {
      kyDualQuat dq;
      geo->joints[j].ToDualQuat(dq);
      // Four floats are read from the address of w, so w has to be the first of the four in memory
      // in both halves.
      glExtTable.glProgramEnvParameter4fvARB(target, JOINT_ENV_PARAMETER_BASE + 3 * j, &dq.real.w);
      glExtTable.glProgramEnvParameter4fvARB(target, JOINT_ENV_PARAMETER_BASE + 3 * j + 1, &dq.dual.w);
    }
  } else if (glExtTable.glProgramEnvParameters4fvEXT) {
    // One call covers the whole joint array, which therefore has to be packed as 12 floats a
    // joint; the loop below gives the same layout row by row where this entry point is absent.
    glExtTable.glProgramEnvParameters4fvEXT(target, JOINT_ENV_PARAMETER_BASE, 3 * geo->numJoints,
                                            geo->joints[0].ToFloatPtr());
  } else {
    for (int j = 0; j < geo->numJoints; j++) {
      const float* rows = geo->joints[j].ToFloatPtr();
      for (int r = 0; r < 3; r++) {
        glExtTable.glProgramEnvParameter4fvARB(target, JOINT_ENV_PARAMETER_BASE + 3 * j + r, rows + 4 * r);
      }
    }
  }
}

}  // namespace

bool RB_JointsFitEnvironment(const triSurface_t* geo) {
  // With 256 parameters, 74 joints end at 32 + 222 = 254 and fit, while 75 would need 257 and do
  // not.
  return geo->numJoints <= 0 || JOINT_ENV_PARAMETER_BASE + 3 * geo->numJoints <= EnvironmentParameters();
}

const zuDeclRenderProgram* RB_SelectProgramVersion(const zuDeclRenderProgram* program) {
  const programSelect_t& select = rbState.programSelect;
  const zuDeclRenderProgram* p = program;
  for (int moves = 0;; moves++) {
    const zuDeclRenderProgram* next = NextVersion(p, select);
    if (!next) {
      return p;
    }
    // The limit is tested only once a further link is found, so a chain that ends after exactly 19
    // moves still returns its last program.
    if (moves == MAX_VERSION_MOVES) {
      common->Warning("Select render program '%s' to '%s'", program->GetName(), next->GetName());
      return R_FindRenderProgram("trivial");
    }
    p = next;
  }
}

namespace {

// The setup of a chosen version; a depth fill may mask every colour write off.
void SetupProgram(const zuDeclRenderProgram* program, int stateBits, int cullType, const triSurface_t* geo,
                  bool depthFill) {
  repeatDraw_t& repeat = rbState.repeatDraw;
  // Clearing the record first means that an early return below cannot leave the previous draw's
  // program in it. The program is filled in again only at the end, and valid is not set here.
  repeat.valid = false;
  repeat.program = nullptr;
  if (!program) {
    return;
  }
  uint32_t bits = static_cast<uint32_t>(stateBits);
  if (program->flags & RPF_STATE) {
    // Bits under stateMask come from the program and the rest from the caller: caller bits 0x0F,
    // mask 0x0C and program bits 0x04 give 0x03 | 0x04 = 0x07.
    bits = (bits & ~static_cast<uint32_t>(program->stateMask)) | static_cast<uint32_t>(program->stateBits);
    if (program->flags & RPF_CULL) {
      cullType = program->cullType;
    }
  }
  zuRenderProgram* object = program->program;
  if (object) {
    // The kind flags join the state so that GL_State also receives the enables the program object
    // needs.
    bits |= static_cast<uint32_t>(object->GetKindFlags());
  }
  GL_State(bits);
  GL_Cull(cullType);
  if (depthFill && rbState.programSelect.depthFillNoColour) {
    // This replaces the whole state set above, not just its colour bits, so the caller's blending
    // and depth bits are dropped as well.
    GL_State(DEPTH_FILL_NO_COLOUR_STATE);
  }
  // A declaration without a program object still gets its state and culling, but repeat.program
  // stays null.
  if (!object) {
    return;
  }
  // The declaration is what is compared, so code that binds a program by another route has to
  // reset lastProgram, or this Bind is skipped.
  if (program != rbState.lastProgram) {
    object->Bind();
    rbState.lastProgram = program;
  }
  const programSelect_t& select = rbState.programSelect;
  if ((select.hwSkinning || select.hardSkinning) && geo && geo != rbState.lastSkinnedGeometry) {
    object->SetJoints(geo->joints ? geo->joints[0].ToFloatPtr() : nullptr, geo->numJoints);
    rbState.lastSkinnedGeometry = geo;
  }
  object->UploadParameters();
  for (int i = 0; i < program->numTextures; i++) {
    zuDeclRenderBinding* binding = program->textures[i];
    if (!binding) {
      // An empty slot is recorded as null to keep images lined up with the texture units; the unit
      // itself keeps what it had.
      if (i < MAX_TEXTURE_UNITS) {
        repeat.images[i] = nullptr;
      }
      continue;
    }
    // The image has to be read after the refresh, because refresh functions such as
    // RefreshSpecular in ProgramInit.cpp write that very field.
    binding->Refresh();
    kyImage* image = binding->currentValue.texture.image;
    if (!image) {
      common->Warning("RB_ARB2_SetupProgram : NULL image for render binding %s", binding->GetName());
      image = imageManager ? imageManager->defaultImage : nullptr;
    }
    if (image) {
      image->BindToUnit(i);
    }
    if (i < MAX_TEXTURE_UNITS) {
      repeat.images[i] = image;
    }
  }
  // The record counts only if all its images fitted into the array. State and culling are copied
  // from rbState because a depth fill may have replaced the local bits.
  if (program->numTextures <= MAX_TEXTURE_UNITS) {
    repeat.program = program;
    repeat.stateBits = rbState.cachedStateBits;
    repeat.cullType = rbState.cachedCullType;
    repeat.numTextures = program->numTextures;
  }
}

// Skinned geometry whose joints the assembly programs cannot hold is not drawn through them.
bool DrawableWith(const zuDeclRenderProgram* program, const triSurface_t* geo) {
  // Only a program object with the vertex-program bit takes its joints from the environment; the
  // joint count does not hold back other programs.
  const bool assembly = program && program->program && (program->program->GetKindFlags() & GLSTATE_VERTEX_PROGRAM);
  return !assembly || RB_JointsFitEnvironment(geo);
}

}  // namespace

void RB_ARB2_SetupSelectedProgram(const zuDeclRenderProgram* program, int stateBits, int cullType,
                                  const triSurface_t* geo) {
  SetupProgram(program, stateBits, cullType, geo, false);
}

void RB_ARB2_SetupProgram(const zuDeclRenderProgram* program, int stateBits, int cullType, const triSurface_t* geo) {
  // A null program leaves everything alone here, including the repeat record, which
  // RB_ARB2_SetupSelectedProgram would clear.
  if (program) {
    SetupProgram(RB_SelectProgramVersion(program), stateBits, cullType, geo, true);
  }
}

void RB_ARB2_DrawWithProgram(const triSurface_t* geo, const zuDeclRenderProgram* program, int stateBits,
                             int cullType) {
  if (!program) {
    return;
  }
  // The version is chosen first because the fit test depends on it. SetupProgram is then called
  // directly, which saves a second walk along the links.
  const zuDeclRenderProgram* selected = RB_SelectProgramVersion(program);
  if (!DrawableWith(selected, geo)) {
    return;
  }
  SetupProgram(selected, stateBits, cullType, geo, true);
  RB_DrawIndexedCounted(geo);
}

void RB_ARB2_DrawWithSelectedProgram(const triSurface_t* geo, const zuDeclRenderProgram* program, int stateBits,
                                     int cullType) {
  if (!DrawableWith(program, geo)) {
    return;
  }
  RB_ARB2_SetupSelectedProgram(program, stateBits, cullType, geo);
  RB_DrawIndexedCounted(geo);
}

bool RB_SetupSurfaceVertexArrays(const triSurface_t* geo) {
  if (geo->ambientCache && geo->ambientCache != rbState.currentVertexCache) {
    const uint8_t* v = static_cast<const uint8_t*>(vertexCache->Position(geo->ambientCache));
    const int stride = static_cast<int>(sizeof(kyDrawVert));
    glActiveTable.glVertexPointer(3, GL_FLOAT, stride, v + offsetof(kyDrawVert, position));
    // Each attribute takes four bytes of the vertex: colour at 12, normal at 16, tangent at 20,
    // sign at 24, texture coordinates at 28. Only the colour is scaled to 0..1; the others reach
    // the vertex program as raw integer values, so it has to scale them itself.
    AttribPointer(AttribIndex(colorAttrib), 4, GL_UNSIGNED_BYTE, true, stride, v + 12);
    AttribPointer(AttribIndex(normalAttrib), 2, GL_SHORT, false, stride, v + 16);
    AttribPointer(AttribIndex(tangentAttrib), 2, GL_SHORT, false, stride, v + 20);
    AttribPointer(AttribIndex(signAttrib), 4, GL_UNSIGNED_BYTE, false, stride, v + 24);
    AttribPointer(AttribIndex(texCoordAttrib), 2, GL_SHORT, false, stride, v + 28);
    rbState.currentVertexCache = geo->ambientCache;
  }
  programSelect_t& select = rbState.programSelect;
  if (geo->weightsCache || geo->hardSkinning) {
    const bool hard = geo->hardSkinning;
    select.hwSkinning = !hard;
    select.hardSkinning = hard;
    // The joints go up on every call, before and regardless of the key test below, so a new pose
    // reaches GL even when the buffers are the same.
    UploadJoints(geo, hard);
    const vertCache_t* key = hard ? geo->ambientCache : geo->weightsCache;
    if (!hard) {
      const uint8_t* w = static_cast<const uint8_t*>(vertexCache->Position(geo->weightsCache));
      // A weight record is 8 bytes: four joint indexes kept as whole numbers, then four weights
      // scaled so that 255 becomes 1.0.
      AttribPointer(AttribIndex(weightIndexAttrib), 4, GL_UNSIGNED_BYTE, false, 8, w);
      AttribPointer(AttribIndex(weightValueAttrib), 4, GL_UNSIGNED_BYTE, true, 8, w + 4);
    }
    // Hard skinning has no weight array, so its vertex cache serves as the key. Drawing one
    // skinned geometry twice returns true, then false.
    if (key != rbState.currentWeightsKey) {
      rbState.currentWeightsKey = key;
      return true;
    }
    return false;
  }
  // Leaving skinning counts as a change once; the next unskinned surface returns false.
  if (rbState.currentWeightsKey) {
    rbState.currentWeightsKey = nullptr;
    return true;
  }
  return false;
}
