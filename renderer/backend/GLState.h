// The back end's cache of GL state: which image and target each texture unit holds, its texture
// environment, face culling, the state-bit word of blend, depth, mask and program state, and the
// enabled vertex-attribute arrays, so that settings which change nothing make no GL call. Every
// caller, the game module included (through the render system), goes through these operations.
#pragma once

#include <cstdint>

#include "renderer/frontend/ScreenRect.h"

class kyImage;
class kyMaterial;
class zuFrameBuffer;
struct viewDef_t;
struct viewEntity_t;
struct viewLight_t;
struct vertCache_t;
struct triSurface_t;
class zuDeclRenderProgram;

enum { MAX_TEXTURE_UNITS = 16 };

// The state-bit word of GL_State.
enum : uint32_t {
  GLSTATE_SRCBLEND_ONE = 0x0,
  GLSTATE_SRCBLEND_ZERO = 0x1,
  GLSTATE_SRCBLEND_DST_COLOR = 0x3,
  GLSTATE_SRCBLEND_ONE_MINUS_DST_COLOR = 0x4,
  GLSTATE_SRCBLEND_SRC_ALPHA = 0x5,
  GLSTATE_SRCBLEND_ONE_MINUS_SRC_ALPHA = 0x6,
  GLSTATE_SRCBLEND_DST_ALPHA = 0x7,
  GLSTATE_SRCBLEND_ONE_MINUS_DST_ALPHA = 0x8,
  GLSTATE_SRCBLEND_ALPHA_SATURATE = 0x9,
  GLSTATE_SRCBLEND_BITS = 0xf,

  GLSTATE_DSTBLEND_ZERO = 0x0,
  GLSTATE_DSTBLEND_ONE = 0x20,
  GLSTATE_DSTBLEND_SRC_COLOR = 0x30,
  GLSTATE_DSTBLEND_ONE_MINUS_SRC_COLOR = 0x40,
  GLSTATE_DSTBLEND_SRC_ALPHA = 0x50,
  GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA = 0x60,
  GLSTATE_DSTBLEND_DST_ALPHA = 0x70,
  GLSTATE_DSTBLEND_ONE_MINUS_DST_ALPHA = 0x80,
  GLSTATE_DSTBLEND_BITS = 0xf0,

  GLSTATE_DEPTHMASK = 0x100,  // set: no depth writes
  GLSTATE_REDMASK = 0x200,    // set: the channel is not written
  GLSTATE_GREENMASK = 0x400,
  GLSTATE_BLUEMASK = 0x800,
  GLSTATE_ALPHAMASK = 0x1000,
  GLSTATE_COLORMASK = GLSTATE_REDMASK | GLSTATE_GREENMASK | GLSTATE_BLUEMASK,
  GLSTATE_POLYMODE_LINE = 0x2000,
  GLSTATE_ALPHATOCOVERAGE = 0x4000,

  GLSTATE_DEPTHFUNC_ALWAYS = 0x10000,
  GLSTATE_DEPTHFUNC_EQUAL = 0x20000,
  GLSTATE_DEPTHFUNC_LEQUAL = 0x40000,
  GLSTATE_DEPTHFUNC_LESS = 0x80000,
  GLSTATE_DEPTHFUNC_BITS = 0xf0000,

  GLSTATE_VERTEX_PROGRAM = 0x100000,
  GLSTATE_FRAGMENT_PROGRAM = 0x200000,
  GLSTATE_GLSL_PROGRAM = 0x400000,  // clear: no shader-objects program bound

  GLSTATE_BLENDOP_ADD = 0x0,
  GLSTATE_BLENDOP_SUB = 0x1000000,
  GLSTATE_BLENDOP_REVSUB = 0x2000000,
  GLSTATE_BLENDOP_MIN = 0x4000000,
  GLSTATE_BLENDOP_MAX = 0x8000000,
  GLSTATE_BLENDOP_BITS = 0xf000000,

  GLSTATE_DEFAULT = GLSTATE_DEPTHFUNC_ALWAYS
};

// Face culling of GL_Cull.
enum cullType_t { CT_FRONT_SIDED = 0, CT_BACK_SIDED = 1, CT_TWO_SIDED = 2 };

struct tmuState_t {
  kyImage* currentImage;    // the image last bound here through the image code
  uint32_t currentName[5];  // the GL name bound on each target type (index: textureType_t)
  int32_t textureType;      // the target type enabled on the unit
  int32_t texEnv;           // GL_TEXTURE_ENV_MODE; 0 before GL_SetDefaultState sets GL_MODULATE
};

// What decides which version of a render program a surface is drawn with; every flag but
// ambientPass and depthFillNoColour is cleared after each surface.
struct programSelect_t {
  bool depthFillNoColour;  // a depth fill writes no colour
  bool ambientPass;
  bool hwSkinning;    // blended weights
  bool hardSkinning;  // one joint a vertex
  bool instancing;
  bool coverage;  // the space fades through the dither mask
  bool depth;     // the surface reads scene depth
  bool lod;       // farther than r_renderProgramLodDistance
  bool earlyCull;
  bool alphaToCoverage;
  bool ambLit;
  int32_t specLevel;  // 999 outside a surface, -1 not detected
};

// The one-stage draw of the surface just drawn, which the next surface repeats with one draw call
// when it has the same material, registers and space in the same pass: the setup below then left
// every binding, parameter and state it would set as it stands.
struct repeatDraw_t {
  bool valid;  // cleared by every program setup, pass end and frame-buffer copy
  const kyMaterial* material;
  const float* registers;
  const viewEntity_t* space;
  const viewLight_t* light;
  uint8_t wantsDepth;
  bool ambientPass;
  bool depthFillNoColour;
  float stuffParameter;
  // Left by the program setup: the version bound, its state and the images on its units.
  const zuDeclRenderProgram* program;
  uint32_t stateBits;
  int32_t cullType;
  int32_t numTextures;
  kyImage* images[MAX_TEXTURE_UNITS];
};

struct rbState_t {
  int32_t activeTextureUnit;
  int32_t frameCount;      // the back end's frame count, stamped into every bound image
  int32_t frameWidth;      // the size of the frame the back end draws (from its begin-frame command)
  int32_t frameHeight;
  tmuState_t textureUnits[MAX_TEXTURE_UNITS];
  int32_t cachedCullType;  // -1: nothing cached, the next GL_Cull calls GL
  uint32_t cachedStateBits;
  bool forceFullState;     // the next GL_State applies every bit
  uint32_t vertexAttribMask;  // bit i: generic attribute array i enabled
  const viewDef_t* drawnView;       // the view being drawn (its mirror flag swaps culled faces)
  const viewEntity_t* currentSpace;  // whose matrices and instances the next draws use
  const viewLight_t* vLight;         // the light being drawn, null outside light passes
  programSelect_t programSelect;
  const zuDeclRenderProgram* lastProgram;  // the version last bound
  const triSurface_t* lastSkinnedGeometry;  // whose joints a program was last given
  const vertCache_t* currentVertexCache;    // whose 32-byte vertex arrays are set
  const vertCache_t* currentWeightsKey;     // the weights (or hard-skinned vertexes) last set up
  zuFrameBuffer* currentFrameBuffer;  // null: the window's
  // What the passes of one view share.
  kyScreenRect activeScissor;      // relative to the view's viewport
  const kyMaterial* lastMaterial;  // whose stage scan and attribute mask are current
  float lightScale;                // r_lightScale, taken at the start of each view
  bool sampleCoverage;             // GL_SAMPLE_COVERAGE_ARB is on for a fading space
  bool viewCopied;                 // the post-process buffers hold this view's picture
  bool surfaceCopied;              // ... copied for the surface being drawn
  float localLightPlanes[4][4];    // S, T, Q and falloff of the light in the current space
  int32_t maxEnvParameters;        // the vertex-program environment size; 0: not asked yet
  repeatDraw_t repeatDraw;
};

extern rbState_t rbState;

// Makes (type, name) current on the active unit: the cached image is forgotten, the unit's enabled
// target follows the type (within the units GL reports) and the name is bound when it differs.
void GL_BindTexture(int type, uint32_t name);
// Selects the active unit (and the client unit) when it differs; a unit outside the GL's
// texture-coordinate sets warns and changes nothing.
void GL_SelectTexture(int unit);
// Forgets everything cached, so the next bind makes real GL calls.
void GL_ForgetTextureState();
// The current unit's texture environment (GL_ADD, GL_REPLACE, GL_MODULATE, GL_DECAL, GL_COMBINE);
// any other mode is an error.
void GL_TexEnv(int mode);
// Face culling (cullType_t); a mirrored view swaps the culled faces.
void GL_Cull(int cullType);
// Applies the blend, depth, mask, polygon-mode and program state of the word; only the bits that
// changed reach GL while r_useStateCaching is set. Invalid blend bits are an error.
void GL_State(uint32_t stateBits);
// Enables exactly the generic vertex-attribute arrays of the mask (attribute 0 is never touched).
void GL_SetVertexAttribMask(uint32_t mask);
// The next GL_State applies every bit.
void GL_ForceFullState();
// The state every view starts from; leaves every cache forgotten and the next GL_State full.
void GL_SetDefaultState();
// A 640 x 480 orthographic projection over the window, alpha blending, no depth test, no culling.
void RB_SetGL2D();
// Draws every loaded image once in a 20 x 15 grid (r_showImages 2: scaled by its size) and prints
// the time taken.
void RB_ShowImages();
