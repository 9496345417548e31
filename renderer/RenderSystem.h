// The render system's interface as the engine framework calls it, reached through one global pointer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct glDriverConfig_t;
struct imageParms_t;
struct renderEntity_t;
class kyImage;
class kyMaterial;
class kyRenderModel;
class kyRenderWorld;
struct renderView_t;
class kyVec4;
class zuFrameBuffer;
class zuRenderSystemUtilities;
struct vertCache_t;

// The slot order of the operations is part of the game-module interface: a module built against it
// calls them by position. The operations with a body do nothing in a render system that lacks them.
class kyRenderSystem {
public:
  virtual ~kyRenderSystem() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Frees the frame data and the render programs, marks GL down and stops the render thread.
  virtual void ShutdownOpenGL() {}
  // False on a dedicated server.
  virtual bool IsOpenGLRunning() const = 0;
  // The size given to the last BeginFrame (or the screenshot override).
  virtual int GetScreenWidth() const { return 0; }
  virtual int GetScreenHeight() const { return 0; }
  // A new world owned by the render system until FreeRenderWorld; null when none can be made.
  virtual kyRenderWorld* AllocRenderWorld() { return nullptr; }
  virtual void FreeRenderWorld(kyRenderWorld* world) { (void)world; }
  // Bracket a map load: models and images not touched in between are freed at the end.
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // Forgets the streamed terrain textures of the last map.
  virtual void ResetVonoTextures() {}
  // One character of the material's 16 x 16 sheet at the given size.
  virtual void DrawChar(int width, int height, int x, int y, int c, const kyMaterial* material) {
    (void)width, (void)height, (void)x, (void)y, (void)c, (void)material;
  }
  // width x height characters; "^0" selects the colour table's entry for '0' like any escape.
  virtual void DrawStringExt(int width, int height, int x, int y, const char* text, const kyVec4& colour,
                             bool forceColor, const kyMaterial* material) {
    (void)width, (void)height, (void)x, (void)y, (void)text, (void)colour, (void)forceColor, (void)material;
  }
  // One 8 x 16 character: glyph (c & 15, c >> 4 & 15) of the material's 16 x 16 sheet; nothing
  // for a space or when y < -16.
  virtual void DrawSmallChar(int x, int y, int c, const kyMaterial* material) {
    (void)x, (void)y, (void)c, (void)material;
  }
  // 8 x 16 characters; colour escapes change the colour unless forceColor is set.
  virtual void DrawSmallStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                                  const kyMaterial* material) {
    (void)x, (void)y, (void)text, (void)colour, (void)forceColor, (void)material;
  }
  // One 16 x 16 character; nothing for a space or when y < -16.
  virtual void DrawBigChar(int x, int y, int c, const kyMaterial* material) { (void)x, (void)y, (void)c, (void)material; }
  // The same with 16 x 16 characters.
  virtual void DrawBigStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                                const kyMaterial* material) {
    (void)x, (void)y, (void)text, (void)colour, (void)forceColor, (void)material;
  }
  // Writes the frame's 2D drawing into the render demo being recorded.
  virtual void WriteGuiModelToDemo() {}
  // Kept empty: they hold the slots of operations this engine does not have.
  virtual void EmptyHookA() {}
  virtual void BeginFrame(int width, int height) { (void)width, (void)height; }
  // With swapBuffers the finished frame is shown.
  virtual void EndFrame(bool swapBuffers) { (void)swapBuffers; }
  // Later frames render into this frame buffer (null: the window).
  virtual void SetDefaultFrameBuffer(zuFrameBuffer* frameBuffer) { (void)frameBuffer; }
  // The frame buffer frames are drawn into; null is the window's.
  virtual zuFrameBuffer* GetDefaultFrameBuffer() const { return nullptr; }
  // Renders and writes a width x height TGA screenshot, averaged over blends jittered frames;
  // true when the whole file was written.
  virtual bool TakeScreenshot(int width, int height, const char* fileName, int blends, renderView_t* view,
                              bool useOffscreen, bool mirror) {
    (void)width, (void)height, (void)fileName, (void)blends, (void)view, (void)useOffscreen, (void)mirror;
    return false;
  }
  // Renders into a width x height corner of the frame until UnCrop.
  virtual void CropRenderSize(int width, int height, bool powerOfTwo) { (void)width, (void)height, (void)powerOfTwo; }
  virtual void CaptureRenderToImage(const char* imageName, int cubeFace, bool copyKind) {
    (void)imageName, (void)cubeFace, (void)copyKind;
  }
  virtual void SetFrameBuffer(zuFrameBuffer* frameBuffer) { (void)frameBuffer; }
  virtual void UnCrop() {}
  virtual void GetDriverInfo(char* buffer) { buffer[0] = '\0'; }
  // Uploads RGBA pixels into an existing image by name; false when it cannot.
  virtual bool UploadImage(const char* name, const uint8_t* pixels, int width, int height, bool makeMipmaps,
                           bool copyPixels) {
    (void)name, (void)pixels, (void)width, (void)height, (void)makeMipmaps, (void)copyPixels;
    return false;
  }
  virtual void BindTexture(int type, unsigned int glName) { (void)type, (void)glName; }
  // The back end's GL state operations, so that code outside the renderer (the game module) keeps
  // the same state cache: the state-bit word, the texture environment and unit, the default state,
  // the 2D projection and face culling. Only on the thread that holds the GL context.
  virtual void GL_State(uint32_t stateBits) { (void)stateBits; }
  virtual void GL_TexEnv(int mode) { (void)mode; }
  virtual void GL_SelectTexture(int unit) { (void)unit; }
  virtual void GL_SetDefaultState() {}
  virtual void SetGL2D() {}
  virtual void GL_Cull(int cullType) { (void)cullType; }
  // The GL call log's file, opened by the platform's GL logging; closed by Shutdown.
  virtual FILE* GetGLLogFile() const { return nullptr; }
  virtual void SetGLLogFile(FILE* file) { (void)file; }
  // Reads an image file into RGBA pixels (a Mem_Alloc buffer the caller frees); *pic stays null
  // when it cannot be read.
  virtual void LoadImage(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                         bool makePowerOf2) {
    (void)name, (void)makePowerOf2;
    if (pic) *pic = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
    if (timestamp) *timestamp = 0xffffffffu;
  }
  // GL errors are not reported: the clear returns at once and the check answers 0.
  virtual void ClearGLErrors(bool) {}
  virtual int CheckGLErrors(bool) { return 0; }
  // The dynamic model a model builds for that entity (no view, nothing cached), owned by the
  // caller; null when the model makes none.
  virtual kyRenderModel* InstantiateEntityModel(kyRenderModel* model, const renderEntity_t& entity) {
    (void)model, (void)entity;
    return nullptr;
  }
  // The global GL configuration record; valid for the whole run.
  virtual const glDriverConfig_t* GetConfig() const;
  virtual void FlushPendingUpdates() = 0;
  // Takes the GL context onto the calling (main) thread while the render thread is in use:
  // false when it was taken now, true when it was held already (or no thread needs it).
  virtual bool AcquireGLContext() { return true; }
  virtual void ReleaseGLContext() {}
  // The image of that name with these load parameters, found or created by the image manager
  // (defined beside GetConfig: the parameter record is complete only there).
  virtual kyImage* ImageFromFile(const char* name, imageParms_t parms);
  // Pass-throughs to the window's context queries (a video mode's availability, two driver
  // queries and a flag test), with their answers.
  virtual bool ContextHookA(int width, int height) {
    (void)width, (void)height;
    return true;
  }
  virtual int ContextHookB() { return 0; }
  virtual const char* ContextHookC(int value, int& out) {
    (void)value;
    out = 0;
    return "";
  }
  virtual bool ContextHookD(int value) { return value == 0; }
  // Waits for the render thread and stops it; it starts again when next needed.
  virtual void StopRenderThread() {}
  // Starts or stops the render thread as its settings ask.
  virtual void UpdateRenderThreadState() {}
  // Which half of the frame data the front end fills; the pending-update generation.
  virtual int GetFrameDataIndex() const { return 0; }
  virtual int GetPendingUpdateGeneration() const { return 0; }
  virtual bool IsRenderThreadActive() const { return GetThreadedMode() != 0; }
  virtual void FreeOcclusionQueries() {}
  // A 32-bit handle for a pointer (index in the low 10 bits, a serial above); an error when all
  // 1024 entries are live. A stale handle resolves to null and unregisters nothing.
  virtual int RegisterPtr(void* pointer) {
    (void)pointer;
    return 0;
  }
  virtual void UnregisterPtr(int handle) { (void)handle; }
  virtual void* GetRegisteredPtr(int handle) const {
    (void)handle;
    return nullptr;
  }
  // Empty, as EmptyHookA.
  virtual void EmptyHookB() {}
  virtual void EmptyHookC() {}

  // Operations beyond the game module's: they follow its slots so they never move them.
  // Non-zero when the back end may run on a render thread of its own; with 2 the main thread
  // hands frames over without taking the GL context back.
  virtual int GetThreadedMode() const = 0;
  // 1 while a render thread exists, else 0.
  virtual int GetRenderThreadMarker() const = 0;
  // Records a vertex-cache allocation into the command stream when the caller is off the render
  // thread while it runs (the render thread makes it); false when the caller makes it itself.
  virtual bool DeferVertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool isIndexBuffer, int usage) {
    (void)data, (void)size, (void)handle, (void)isIndexBuffer, (void)usage;
    return false;
  }
  // The renderer's helpers for code outside it that holds only this interface (the editor
  // plug-ins); null in a render system without them.
  virtual zuRenderSystemUtilities* GetUtilities() { return nullptr; }
};

extern kyRenderSystem* renderSystem;

// The GL configuration: what the driver is and offers, filled by the renderer's GL start-up (the
// window writes the four pixel-format counts when it creates the context). One global record,
// returned by GetConfig to the engine and the game module.
struct glDriverConfig_t {
  const char* rendererName;
  const char* vendorName;
  const char* versionText;
  const char* extensionList;
  const char* platformExtensionList;  // not filled on this platform
  float versionNumber;                // the number the version text starts with: "2.1.2" gives 2.1
  int32_t maxTextureSize;
  int32_t maxTextureUnits;       // at most 8
  int32_t maxTextureCoords;      // at most maxTextureImageUnits
  int32_t maxTextureImageUnits;  // at most 16
  float maxTextureAnisotropy;    // 1 without anisotropic filtering
  int32_t maxVertexAttribs;
  int32_t maxProgramLocalParams;
  int32_t maxProgramEnvParams;
  int32_t colorBits;  // the red channel's size alone
  int32_t depthBits;
  int32_t stencilBits;
  int32_t multisampleSamples;
  bool hasMultitexture;
  bool hasTextureCompression;  // ARB compression and S3TC both
  bool hasAnisotropicFilter;
  bool hasTextureLodBias;
  bool hasCubeMaps;
  bool hasTexture3D;
  bool hasRectangleTextures;
  bool hasSharedTexturePalette;
  bool hasVertexBufferObjects;
  bool hasVertexPrograms;
  bool hasFragmentPrograms;
  bool hasTwoSidedStencil;
  bool hasNonPowerOfTwoTextures;
  bool hasDepthBoundsTest;
  bool hasPointSprites;
  bool hasOcclusionQueries;
  bool hasFrameBufferObjects;
  bool hasPackedDepthStencil;
  bool hasBlendMinMax;
  bool hasShadowMapSupport;
  bool hasMultisample;
  bool hasShaderObjects;
  bool hasVertexShaders;
  bool hasFragmentShaders;
  bool hasGpuProgramParameters;
  bool hasSeparateStencilATI;
  bool hasTimerQueries;
  bool hasStringMarker;
  bool has3DcCompression;  // always false: no driver test exists
  bool hasLatcCompression;
  bool programsReady;
  bool cgAvailable;
  bool initialized;  // GL is up: IsOpenGLRunning
};
extern glDriverConfig_t glConfig;

// Set to the render-thread marker on the render thread (and on the main thread while it runs the
// back end itself), 0 otherwise; printing is dropped on that side.
extern thread_local int32_t renderSideMarker;

// Frees the frame's deferred surfaces and rewinds the frame memory.
void R_ResetFrameData();
// The declaration callback of "renderBinding" declarations; after the declaration manager starts.
void R_InitEnvRenderBindings();
void R_ShutdownEnvRenderBindings();

// Until the renderer draws, its 2D calls can be written as text lines into a log (null: none), one
// line a call, so what the console and the overlays draw can be read back.
void R_SetDrawLog(std::vector<std::string>* log);
