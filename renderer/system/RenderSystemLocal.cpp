// The render system's frame, its front-end requests (crops, captures, frame buffers), the render
// worlds, the pointer-handle table and the 2D character helpers.
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderDemo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/host/3DContext.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Vector.h"
#include "corelib/memory/Heap.h"
#include "effects/BSEManager.h"
#include "framework/common/CommonAccess.h"
#include "framework/common/EventLoop.h"
#include "framework/demo/DemoFile.h"
#include "renderer/DeviceContext.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/DrawAtmosphere.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/backend/GLState.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/gui/GuiModel.h"
#include "renderer/system/GuiModelBridge.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderLog.h"
#include "renderer/world/RenderWorldLocal.h"

thread_local int32_t renderSideMarker = 0;
int renderThreadIndex = 0;

kyRenderSystemLocal renderSystemLocal;
kyRenderSystem* renderSystem = &renderSystemLocal;

kyRenderSystemLocal::kyRenderSystemLocal() : effectHash(1024, 1024) {
  worlds.SetGranularity(16);
  effectNames.SetGranularity(16);
  effectCounts.SetGranularity(16);
  Clear();
  for (ptrEntry_t& e : ptrTable) {
    e = ptrEntry_t{nullptr, -1};
  }
}

kyRenderSystemLocal::~kyRenderSystemLocal() {
  // A program that ends without Shutdown: the idle thread waits on signals about to be destroyed.
  EndRenderThread();
  worlds.Clear();
  pendingEntityDefs.Clear();
  pendingLightDefs.Clear();
  pendingEffectDefs.Clear();
}

void kyRenderSystemLocal::Clear() {
  frameCount = 0;
  renderThreadFrameCount = 0;
  pendingGeneration = 0;
  frameTimeSeconds = 0.0f;
  sizeOverride[0] = sizeOverride[1] = 0;
  lastSceneWorld.store(nullptr, std::memory_order_relaxed);
  lastSceneView = renderView_t{};
  primaryView = nullptr;
  memset(frontEndCounters, 0, sizeof(frontEndCounters));
  c_entityUpdates = c_lightUpdates = c_entityReferences = c_lightReferences = c_volumePushes = 0;
  glLogFile = nullptr;
  guiModel = nullptr;
  worlds.Clear();
  cropDepth = 0;
}

bool kyRenderSystemLocal::IsOpenGLRunning() const { return glConfig.initialized; }

int kyRenderSystemLocal::GetScreenWidth() const { return renderSideMarker != 0 ? rbState.frameWidth : frameWidth; }
int kyRenderSystemLocal::GetScreenHeight() const { return renderSideMarker != 0 ? rbState.frameHeight : frameHeight; }

const glDriverConfig_t* kyRenderSystem::GetConfig() const { return &glConfig; }
kyImage* kyRenderSystem::ImageFromFile(const char*, imageParms_t) { return nullptr; }
const glDriverConfig_t* kyRenderSystemLocal::GetConfig() const { return &glConfig; }

int kyRenderSystemLocal::GetFrameDataIndex() const { return frameData ? frameData->activeCommandList : 0; }

kyRenderWorld* kyRenderSystemLocal::AllocRenderWorld() {
  kyRenderWorldLocal* world = new kyRenderWorldLocal;
  worlds.Append(world);
  return world;
}

void kyRenderSystemLocal::FreeRenderWorld(kyRenderWorld* world) {
  // Recorded pushes and deletes name the world's defs: they must not outlive it on the thread.
  // Stopped first, the thread cannot make the world primary again once it is forgotten here.
  if (threadedMode == 2) {
    StopRenderThread();
  }
  if (static_cast<kyRenderWorld*>(GetLastSceneWorld()) == world) {
    lastSceneWorld.store(nullptr, std::memory_order_relaxed);
    primaryView = nullptr;
  }
  worlds.Remove(world);
  FlushPendingUpdates();
  delete world;
}

void kyRenderSystemLocal::BeginLevelLoad() {
  if (renderModelManager) {
    renderModelManager->BeginLevelLoad();
  }
  imageManager->BeginLevelLoad();
}

void kyRenderSystemLocal::EndLevelLoad() {
  if (renderModelManager) {
    renderModelManager->EndLevelLoad();
  }
  imageManager->EndLevelLoad();
  if (r_forceLoadImages.GetBool() && IsOpenGLRunning()) {
    // Drawing every image once makes the driver bring them all in now. The main thread does not
    // hold GL while the render thread is unlocked from game frames: it takes it for the draw.
    const bool held = AcquireGLContext();
    RB_ShowImages();
    if (!held) {
      ReleaseGLContext();
    }
  }
}

void kyRenderSystemLocal::ResetVonoTextures() { imageManager->ResetVonoTextures(); }

bool kyRenderSystemLocal::UploadImage(const char* name, const uint8_t* pixels, int width, int height,
                                      bool makeMipmaps, bool copyPixels) {
  if (!IsOpenGLRunning() || !name || !pixels || width < 1 || height < 1) {
    return false;
  }
  kyImage* image = imageManager->GetImage(name);
  if (!image) {
    return false;
  }
  if (MustDefer()) {
    const uint8_t* data = pixels;
    if (copyPixels) {
      // The caller may reuse its pixels at once: the replay uploads and frees the copy.
      size_t bytes = static_cast<size_t>(width) * height * 4;
      uint8_t* copy = static_cast<uint8_t*>(Mem_AllocAligned(static_cast<int>(bytes), 16));
      memcpy(copy, pixels, bytes);
      data = copy;
    }
    commandStream.RecordUploadImage(image, data, width, height, makeMipmaps, copyPixels);
    return true;
  }
  UploadToImage(image, pixels, width, height, makeMipmaps);
  return true;
}

void kyRenderSystemLocal::UploadToImage(kyImage* image, const uint8_t* pixels, int width, int height,
                                        bool makeMipmaps) {
  image->UploadScratch(pixels, width, height);
  image->SetImageFilterAndRepeat();
  if (makeMipmaps) {
    image->GenerateMipmaps();
  }
}

// The GL operations the engine and the game module reach through the render system need GL on the
// calling thread.
void kyRenderSystemLocal::BindTexture(int type, unsigned int glName) {
  CheckRenderThread(__FILE__, __LINE__);
  GL_BindTexture(type, glName);
}
void kyRenderSystemLocal::GL_State(uint32_t stateBits) {
  CheckRenderThread(__FILE__, __LINE__);
  ::GL_State(stateBits);
}
void kyRenderSystemLocal::GL_TexEnv(int mode) {
  CheckRenderThread(__FILE__, __LINE__);
  ::GL_TexEnv(mode);
}
void kyRenderSystemLocal::GL_SelectTexture(int unit) {
  CheckRenderThread(__FILE__, __LINE__);
  ::GL_SelectTexture(unit);
}
void kyRenderSystemLocal::GL_SetDefaultState() {
  CheckRenderThread(__FILE__, __LINE__);
  ::GL_SetDefaultState();
}
void kyRenderSystemLocal::SetGL2D() {
  CheckRenderThread(__FILE__, __LINE__);
  RB_SetGL2D();
}
void kyRenderSystemLocal::GL_Cull(int cullType) {
  CheckRenderThread(__FILE__, __LINE__);
  ::GL_Cull(cullType);
}


void kyRenderSystemLocal::LoadImage(const char* name, unsigned char** pic, int* width, int* height,
                                    unsigned int* timestamp, bool makePowerOf2) {
  R_LoadImage(name, pic, width, height, timestamp, makePowerOf2);
}

kyImage* kyRenderSystemLocal::ImageFromFile(const char* name, imageParms_t parms) {
  return imageManager ? imageManager->ImageFromFile(name, parms) : nullptr;
}

kyRenderModel* kyRenderSystemLocal::InstantiateEntityModel(kyRenderModel* model, const renderEntity_t& entity) {
  if (!model) {
    return nullptr;
  }
  kyRenderEntityLocal def;
  def.record = entity;
  model->InstantiateDynamicModel(&def, nullptr, 0);
  // The instantiation stored its model in the calling thread's slot; the caller owns it now.
  return def.dynamicModelCache[renderSideMarker != 0 ? 1 : 0].model;
}

bool kyRenderSystemLocal::ContextHookA(int width, int height) {
  return context3D ? context3D->IsVideoModeAvailable(width, height) : true;
}
int kyRenderSystemLocal::ContextHookB() { return context3D ? context3D->ContextQueryA() : 0; }
const char* kyRenderSystemLocal::ContextHookC(int value, int& out) {
  if (!context3D) {
    out = 0;
    return "";
  }
  return context3D->ContextTextQuery(value, out);
}
bool kyRenderSystemLocal::ContextHookD(int value) { return context3D ? context3D->ContextQueryB(value) : value == 0; }

// Two-dimensional helpers: everything the device context records is also written into the draw
// log while one is set, one line a command, so what the console and overlays draw can be read.
void R_SetDrawLog(std::vector<std::string>* log) { R_GetGuiModel()->SetCommandLog(log); }

// Characters are cells of a 16 x 16 sheet drawn as quads through the device context.
static void DrawCell(float x, float y, float width, float height, int c, const kyMaterial* material) {
  const float col = static_cast<float>(c & 15) / 16.0f;
  const float row = static_cast<float>((c & 255) >> 4) / 16.0f;
  deviceContext->DrawMaterial(x, y, width, height, col, row, col + 1.0f / 16.0f, row + 1.0f / 16.0f, material, 0.0f);
}

void kyRenderSystemLocal::DrawSmallChar(int x, int y, int c, const kyMaterial* material) {
  DrawChar(8, 16, x, y, c, material);
}

void kyRenderSystemLocal::DrawChar(int width, int height, int x, int y, int c, const kyMaterial* material) {
  if ((c & 255) == ' ' || y < -height) {
    return;
  }
  DrawCell(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height), c,
           material);
}

void kyRenderSystemLocal::DrawBigChar(int x, int y, int c, const kyMaterial* material) {
  DrawChar(16, 16, x, y, c, material);
}

// A string of width x height cells; "^" and a character other than the end or a blank is a colour
// escape: unless forced it takes that colour (at the string's alpha). With zeroRestores "^0" is the
// string's own colour, otherwise the colour table's entry for '0'. A blank or a row above the
// screen draws nothing but still advances.
static void DrawCellString(int x, int y, int width, int height, const char* text, const kyVec4& colour,
                           bool forceColor, bool zeroRestores, const kyMaterial* material) {
  deviceContext->SetColor(colour);
  for (const char* p = text; *p;) {
    if (p[0] == '^' && p[1] != 0 && p[1] != ' ') {
      if (!forceColor) {
        if (p[1] == '0' && zeroRestores) {
          deviceContext->SetColor(colour);
        } else {
          const kyStrColor& c = kyStr::ColorForChar(p[1]);
          deviceContext->SetColor(kyVec4(c.r, c.g, c.b, colour.w));
        }
      }
      p += 2;
      continue;
    }
    if ((*p & 255) != ' ' && y >= -height) {
      DrawCell(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height),
               static_cast<unsigned char>(*p), material);
    }
    x += width;
    p++;
  }
  deviceContext->SetColor(kyVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

void kyRenderSystemLocal::DrawStringExt(int width, int height, int x, int y, const char* text, const kyVec4& colour,
                                        bool forceColor, const kyMaterial* material) {
  DrawCellString(x, y, width, height, text, colour, forceColor, false, material);
}

void kyRenderSystemLocal::DrawSmallStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                                             const kyMaterial* material) {
  DrawCellString(x, y, 8, 16, text, colour, forceColor, true, material);
}

void kyRenderSystemLocal::DrawBigStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                                           const kyMaterial* material) {
  DrawCellString(x, y, 16, 16, text, colour, forceColor, true, material);
}

void kyRenderSystemLocal::WriteGuiModelToDemo() { RD_WriteGuiModel(RD_RecordingDemo()); }

void kyRenderSystemLocal::BeginFrame(int width, int height) {
  gameTimings.Stamp(Sys_Milliseconds());
  if (bseManager) {
    bseManager->UpdateRateTimes();
  }
  R_GuiModelClear(guiModel);
  if (sizeOverride[0] != 0 || sizeOverride[1] != 0) {
    width = sizeOverride[0];
    height = sizeOverride[1];
  }
  frameWidth = width;
  frameHeight = height;
  frameCount++;
  R_AdvanceMaterialFrame();
  if (threadedMode == 0 && eventLoop) {
    frameTimeSeconds = eventLoop->Milliseconds() * 0.001f;
  }
  // A fraction below the whole screen is the back end's first crop of every frame.
  cropDepth = r_screenFraction.GetInteger() != 100 ? 1 : 0;
  if (!IsOpenGLRunning()) {
    return;
  }
  if (renderCommand_t* command = R_AllocBackEndCommand(BECMD_SET_BUFFER)) {
    command->setBuffer.frameCount = frameCount;
    command->setBuffer.width = frameWidth;
    command->setBuffer.height = frameHeight;
  }
  SetFrameBuffer(nullptr);
}

void kyRenderSystemLocal::SetFrameBuffer(zuFrameBuffer* frameBuffer) {
  if (!IsOpenGLRunning()) {
    return;
  }
  if (renderCommand_t* command = R_AllocBackEndCommand(BECMD_SET_FRAME_BUFFER)) {
    command->setFrameBuffer.frameBuffer = frameBuffer;
  }
}

void kyRenderSystemLocal::CropRenderSize(int width, int height, bool powerOfTwo) {
  if (!IsOpenGLRunning()) {
    return;
  }
  if (width < 1 || height < 1) {
    common->Error("CropRenderSize: bad sizes");
  }
  // Refused here, on the main thread, rather than as an error on the render thread.
  if (cropDepth >= 7) {
    common->Error("CropRenderSize: more than 8 render crops");
  }
  RD_WriteCropRender(RD_RecordingDemo(), width, height, powerOfTwo);
  if (renderCommand_t* command = R_AllocBackEndCommand(BECMD_CROP_RENDER)) {
    command->crop.width = width;
    command->crop.height = height;
    command->crop.powerOfTwo = powerOfTwo;
    cropDepth++;
  }
}

void kyRenderSystemLocal::UnCrop() {
  if (!IsOpenGLRunning()) {
    return;
  }
  if (cropDepth < 1) {
    common->Error("UnCrop: no render crop to remove");
  }
  if (R_AllocBackEndCommand(BECMD_UNCROP)) {
    cropDepth--;
  }
  RD_WriteUnCrop(RD_RecordingDemo());
}

void kyRenderSystemLocal::CaptureRenderToImage(const char* imageName, int cubeFace, bool copyKind) {
  if (!IsOpenGLRunning()) {
    return;
  }
  RD_WriteCaptureRender(RD_RecordingDemo(), imageName, cubeFace);
  kyImage* image = nullptr;
  if (imageName && imageManager) {
    image = imageManager->ImageForCapture(imageName, cubeFace >= 0);
  }
  // A copy into no image would be an error on the render thread; it is refused here instead.
  if (!image && !r_skipCopyTexture.GetBool()) {
    common->Error("CaptureRenderToImage: no image to copy the render into");
  }
  if (renderCommand_t* command = R_AllocBackEndCommand(BECMD_COPY_RENDER)) {
    command->copyRender.image = image;
    command->copyRender.cubeFace = cubeFace;
    command->copyRender.copyKind = copyKind ? 1 : 0;
    command->copyRender.guiByteCount = R_GuiModelByteCount(guiModel);
  }
}

void R_AddRenderSceneCommand(kyRenderWorld* world, const renderView_t& view) {
  if (renderCommand_t* command = R_AllocBackEndCommand(BECMD_RENDER_SCENE)) {
    command->renderScene.world = world;
    command->renderScene.viewCopy = view;
    command->renderScene.view = &command->renderScene.viewCopy;
  }
}

void R_AddGuiModelCommand(zuGuiModel* guiModel) {
  if (renderCommand_t* command = R_AllocBackEndCommand(BECMD_DRAW_GUI_MODEL)) {
    command->drawGuiModel.guiModel = guiModel;
  }
}

void R_AddDrawViewCommand(viewDef_t* view) {
  if (renderCommand_t* command = R_AllocBackEndCommand(BECMD_DRAW_VIEW)) {
    command->drawView.viewDef = view;
    renderSystemLocal.frontEndCounters[0]++;
  }
}

void kyRenderSystemLocal::EndFrame(bool swapBuffers) {
  gameTimings.Stamp(Sys_Milliseconds());
  if (!IsOpenGLRunning()) {
    R_GuiModelSwapBuffers(guiModel);
    return;
  }
  // A filter change stops the render thread to re-apply the filters here; it must come before the
  // pending pass takes the thread's idle token, or the stop would wait for a token never returned.
  imageManager->CheckFilterCvars();
  ProcessPendingUpdates();
  // The render thread is idle now; the gamma settings' changed marks are read and cleared here, on
  // the thread that changes the settings, and the settings the render side reads as text are taken.
  CheckGammaChange();
  R_TakeFrameSettings();
  recordedWorld = R_RecordedWorld();
  R_LogFrameEnd();
  if (threadedMode != 0) {
    renderThreadFrameCount = frameCount;
  }
  Com_SetRenderTimes(RB_LastRunMsec(), lastSwapMsec);
  R_GuiModelSwapBuffers(guiModel);
  R_AddGuiModelCommand(guiModel);
  if (swapBuffers) {
    R_AllocBackEndCommand(BECMD_SWAP_BUFFERS);
  }
  frameParity ^= 1;
  R_ToggleFrameData();
  if (threadedMode != 0) {
    context3D->ReleaseContext(context3D->GetGLContext());
    frameReady.Set();
    if (threadedMode == 1) {
      renderDone.Wait();
      renderDone.Set();
      context3D->MakeContextCurrent(context3D->GetGLContext());
    } else if (recordedWorld) {
      // A recording holds each frame's definitions before its end: the definitions this frame's
      // views draw are known only once the render thread has drawn them, so a recording gives up
      // the overlap with the next frame.
      renderDone.Wait();
      renderDone.Set();
    }
  } else {
    renderSideMarker = renderThreadIndex;
    RunBackEndFrame();
    renderSideMarker = 0;
  }
  // The definitions the render thread's views wrote belong to this frame's records.
  R_FlushDemoDefRecords();
  RD_WriteEndFrame(RD_RecordingDemo());
}

int kyRenderSystemLocal::RegisterPtr(void* pointer) {
  for (int i = firstFreePtr; i < numPtrs; i++) {
    ptrEntry_t& e = ptrTable[i];
    if (e.serial < 0) {
      e.serial = 1 - e.serial;
      if (e.serial > MAX_PTR_SERIAL) {
        e.serial = 1;
      }
      e.pointer = pointer;
      firstFreePtr = i + 1;
      return i | e.serial << 10;
    }
  }
  if (numPtrs == MAX_PTRS) {
    common->Error("kyGameLocal::RegisterPtr: no free ptrs\n");
  }
  int i = numPtrs;
  ptrEntry_t& e = ptrTable[i];
  e.serial = (e.serial < 0 ? -e.serial : e.serial) + 1;
  if (e.serial > MAX_PTR_SERIAL) {
    e.serial = 1;
  }
  e.pointer = pointer;
  numPtrs++;
  firstFreePtr = numPtrs;
  return i | e.serial << 10;
}

void kyRenderSystemLocal::UnregisterPtr(int handle) {
  int i = handle & (MAX_PTRS - 1);
  ptrEntry_t& e = ptrTable[i];
  if (e.serial < 0 || e.serial != (handle >> 10)) {
    return;
  }
  e.pointer = nullptr;
  e.serial = -e.serial;
  if (i < firstFreePtr) {
    firstFreePtr = i;
  }
}

void* kyRenderSystemLocal::GetRegisteredPtr(int handle) const {
  const ptrEntry_t& e = ptrTable[handle & (MAX_PTRS - 1)];
  return e.serial >= 0 && e.serial == (handle >> 10) ? e.pointer : nullptr;
}

void kyRenderSystemLocal::CountEffectUse(const char* name) {
  int key = 0;
  for (int i = 0; name[i]; i++) {
    key += static_cast<unsigned char>(name[i]) * (119 + i);
  }
  key &= 1023;
  for (int i = effectHash.First(key); i != -1; i = effectHash.Next(i)) {
    if (effectNames[i] == name) {
      effectCounts[i]++;
      return;
    }
  }
  effectHash.Add(key, effectNames.Append(kyStr(name)));
  effectCounts.Append(1);
}

void kyRenderSystemLocal::ClearEffectUsage() {
  effectHash.Free();
  effectNames.Clear();
  effectCounts.Clear();
}

void kyRenderSystemLocal::PrintEffectUsage() const {
  for (int i = 0; i < effectNames.Num(); i++) {
    common->Printf("'%s' %d\n", effectNames[i].c_str(), effectCounts[i]);
  }
}

void kyRenderSystemLocal::PrintFrameStatistics() {
  // Counters of the front end; the back end's and the image totals come with their subsystems.
  const int* c = frontEndCounters;
  if (r_showPrimitives.GetInteger() == 1) {
    common->Printf("views:%i draws:%i tris:%i (shdw:%i) (vbo:%i) image:%5.1f MB\n", c[0], c[1], c[2] / 3, c[3] / 3,
                   c[4] / 3, 0.0);
  } else if (r_showPrimitives.GetInteger() >= 2) {
    common->Printf("v:%i ds:%i t:%i/%i v:%i/%i st:%i sv:%i image:%5.1f MB\n", c[0], c[1], c[2] / 3, c[2] / 3, c[5],
                   c[5], c[3] / 3, c[6], 0.0);
  }
  if (r_showBatchInfo.GetBool()) {
    // The back end tells shadow volumes from the rest; terrain, area, level-of-detail and model
    // kinds are not told apart yet and count as other.
    const backEndDrawCounters_t& b = rbDrawCounters;
    const atmosphereCounters_t& a = rbAtmosphereCounters;
    const int otherDraws = b.drawElements - b.shadowElements;
    const int otherIndexes = b.drawIndexes - b.shadowIndexes;
    const int otherVertexes = b.drawVertexes - b.shadowVertexes;
    common->Printf("vonos: %d:%d:%d, shadows: %d:%d:%d, areas: %d:%d:%d, lodEnt: %d:%d:%d, md5 %d:%d:%d, lwo %d:%d:%d, "
                   "other: %d:%d:%d,\ntot: %d:%d:%d of which atmos: %d:%d:%d\n",
                   0, 0, 0, b.shadowElements, b.shadowIndexes / 3, b.shadowVertexes, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                   otherDraws, otherIndexes / 3, otherVertexes, b.drawElements, b.drawIndexes / 3, b.drawVertexes,
                   a.surfaces, a.triangles, a.lastVertexes);
  }
  if (r_showDynamic.GetBool()) {
    common->Printf("callback:%i md5:%i dfrmVerts:%i dfrmTris:%i tangTris:%i guis:%i\n", c[7], c[8], c[9], c[10],
                   c[11], c[12]);
  }
  if (r_showCull.GetBool()) {
    common->Printf("%i sin %i sclip  %i sout %i bin %i bout\n", c[13], c[14], c[15], c[16], c[17]);
  }
  if (r_showAlloc.GetBool()) {
    common->Printf("alloc:%i free:%i\n", c[18], c[19]);
  }
  if (r_showInteractions.GetBool()) {
    common->Printf("createInteractions:%i createLightTris:%i createShadowVolumes:%i\n", c[20], c[21], c[22]);
  }
  if (r_showDefs.GetBool()) {
    common->Printf("viewEntities:%i  shadowEntities:%i  viewLights:%i\n", c[23], c[24], c[25]);
  }
  if (r_showUpdates.GetBool()) {
    common->Printf("entityUpdates:%i  entityRefs:%i  lightUpdates:%i  lightRefs:%i  volumePushes:%i\n",
                   c_entityUpdates.load(), c_entityReferences, c_lightUpdates.load(), c_lightReferences,
                   c_volumePushes);
  }
  if (r_showMemory.GetBool()) {
    common->Printf("frameData: %i (%i)\n", R_CountFrameData(), frameData ? frameData->highWaterMark : 0);
  }
  if (r_showLightScale.GetBool()) {
    common->Printf("lightScale: %f\n", r_lightScale.GetFloat());
  }
  memset(frontEndCounters, 0, sizeof(frontEndCounters));
  rbDrawCounters = backEndDrawCounters_t{};
  rbAtmosphereCounters = atmosphereCounters_t{};
  c_entityUpdates = c_lightUpdates = c_entityReferences = c_lightReferences = c_volumePushes = 0;
}
