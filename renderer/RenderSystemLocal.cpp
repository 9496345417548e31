// The render system until the renderer exists: GL runs when the window loaded its entry points
// (never on a dedicated server), worlds remember the map they were given, frames are only
// cleared, and the 2D calls (its own and the device context's) go to a log when one is set.
#include <cstdarg>
#include <cstdio>

#include "corelib/Defines.h"
#include "corelib/Lib.h"
#include "corelib/containers/List.h"
#include "corelib/host/3DContext.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/GLTable.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "renderer/DeviceContext.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "renderer/SurfaceTypeMapManager.h"

// Puts static objects behind the engine's global interface pointers, so callers can draw, allocate
// worlds and look up materials. The render system and the device context both turn 2D calls into
// text through Log, which writes to one shared log pointer and drops everything while that is
// null. Init decides once whether GL is usable, and BeginFrame and EndFrame go by that stored
// answer, so it has to run after the cvars and the GL table are ready. Worlds stay in the render
// system's list until FreeRenderWorld or Shutdown deletes them.
kyCVar r_glDriver("r_glDriver", "", CVF_RENDERER, "the GL library to load; empty loads libGL.so.1");
kyCVar r_swapInterval("r_swapInterval", "0", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE,
                      "0 does not wait for the vertical blank, 1 does");
kyCVar r_frontBuffer("r_frontBuffer", "0", CVF_BOOL | CVF_RENDERER, "draw to front buffer for debugging");
kyCVar r_useFBODestinationBuffer("r_useFBODestinationBuffer", "0", CVF_BOOL | CVF_RENDERER,
                                 "render into a frame buffer object instead of the window");

glconfig_t glConfig;
void (*glDeleteFramebuffersEXT)(int, const unsigned int*) = nullptr;
void (*glDeleteProgramsARB)(int, const unsigned int*) = nullptr;

static const GLbitfield CLEAR_ALL_BUFFERS = 0x4000 | 0x0100 | 0x0400;  // colour, depth, stencil

// Borrowed, not owned: the vector has to outlive its use here, so its owner passes null to
// R_SetDrawLog before destroying it. No lock guards it.
static std::vector<std::string>* drawLog = nullptr;

void R_SetDrawLog(std::vector<std::string>* log) { drawLog = log; }

static const char* MaterialName(const kyMaterial* material) { return material ? material->GetName() : "(null)"; }

static void Log(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
static void Log(const char* fmt, ...) {
  if (!drawLog) {
    return;
  }
  char line[2048];
  va_list args;
  va_start(args, fmt);
  // Output past 2047 characters is cut, so a very long text loses the end of its line: the closing
  // quote, colour and material name.
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  drawLog->push_back(line);
}

class kyRenderWorldLocal final : public kyRenderWorld {
public:
  // Any named map loads; the real geometry comes with the render world.
  bool InitFromMap(const char* name) override {
    mapName = name ? name : "";
    // A null or empty name fails, and by then it has already replaced the name of an earlier map.
    return !mapName.IsEmpty();
  }
  void GenerateAllInteractions() override {}
  void UpdateOcclusionTests() override {}
  void QueueRenderScene(const renderView_t&) override {}

private:
  kyStr mapName;
};

class kyRenderSystemLocal : public kyRenderSystem {
public:
  void Init() override {
    // The null test comes first because Init may run without a cvar system, which counts as GL not
    // running. A loaded glClear stands for the whole table having been loaded.
    glRunning = kyLib::cvarSystem && kyLib::cvarSystem->GetCVarInteger("net_serverDedicated") == 0 &&
                glActiveTable.glClear != nullptr;
  }
  void Shutdown() override {
    // Deletes worlds their users never freed; pointers still held to them dangle afterwards.
    // Emptying the list keeps a second Shutdown from deleting them again.
    for (int i = 0; i < worlds.Num(); i++) {
      delete worlds[i];
    }
    worlds.Clear();
    glRunning = false;
  }
  bool IsOpenGLRunning() const override { return glRunning; }
  void FlushPendingUpdates() override {}
  // Zero also makes the interface's IsRenderThreadActive answer false, as that is derived from
  // this value.
  int GetThreadedMode() const override { return 0; }
  int GetRenderThreadMarker() const override { return 0; }
  void DrawSmallChar(int x, int y, int c, const kyMaterial* material) override {
    if (c == ' ' || y < -16) {
      return;
    }
    // The mask turns a negative character code into its byte value: -23 is logged as 233.
    Log("smallchar %d %d %d %s", x, y, c & 255, MaterialName(material));
  }
  void DrawChar(int width, int height, int x, int y, int c, const kyMaterial* material) override {
    // Unlike DrawSmallChar, this logs spaces and characters at any height.
    Log("char %d %d %d %d %d %s", width, height, x, y, c & 255, MaterialName(material));
  }
  void DrawSmallStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                          const kyMaterial* material) override {
    // The text goes in as given, colour escapes included; forceColor only adds the word "forced".
    Log("smallstring %d %d \"%s\" %g %g %g %g%s %s", x, y, text, colour.x, colour.y, colour.z, colour.w,
        forceColor ? " forced" : "", MaterialName(material));
  }
  void DrawBigStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                        const kyMaterial* material) override {
    Log("bigstring %d %d \"%s\" %g %g %g %g%s %s", x, y, text, colour.x, colour.y, colour.z, colour.w,
        forceColor ? " forced" : "", MaterialName(material));
  }
  kyRenderWorld* AllocRenderWorld() override {
    kyRenderWorld* world = new kyRenderWorldLocal;
    worlds.Append(world);
    return world;
  }
  void FreeRenderWorld(kyRenderWorld* world) override {
    // Unlisted before it is deleted, so Shutdown can't delete the same world a second time.
    worlds.Remove(world);
    delete world;
  }
  void BeginFrame(int width, int height) override {
    if (!glRunning) {
      return;
    }
    glActiveTable.glViewport(0, 0, width, height);
    glActiveTable.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glActiveTable.glClear(CLEAR_ALL_BUFFERS);
  }
  void EndFrame(bool swap) override {
    if (glRunning && swap) {
      context3D->SwapBuffers();
    }
  }
  void StopRenderThread() override {}
  void UpdateRenderThreadState() override {}
  void FreeOcclusionQueries() override {}

private:
  bool glRunning = false;
  kyList<kyRenderWorld*> worlds;
};

class zuDeviceContextLocal : public zuDeviceContext {
public:
  void BeginEmitFullScreen() override {
    // Back to opaque, since an alpha of 0 left by earlier drawing would make DrawText skip its
    // text.
    alpha = 1.0f;
    Log("begin");
  }
  void End() override { Log("end"); }
  void SetColor(const kyVec4& c) override { SetColorRGBA(c.x, c.y, c.z, c.w); }
  void SetColorRGBA(float r, float g, float b, float a) override {
    alpha = a;
    Log("color %g %g %g %g", r, g, b, a);
  }
  void SetRegister(int index, float value) override { Log("register %d %g", index, value); }
  void DrawMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                    const kyMaterial* material, float angle) override {
    Log("material %g %g %g %g %g %g %g %g %s %g", x, y, w, h, s1, t1, s2, t2, MaterialName(material), angle);
  }
  void DrawMaterialScaled(float x, float y, float w, float h, const kyMaterial* material, const kyVec4& colour,
                          float scaleS, float scaleT, float offsetS, float offsetT, float angle) override {
    // A null material is drawn (and named): the declaration manager holds no materials yet.
    if (colour.w < 1.1920929e-7f) {
      // Leaves before SetColor, so an invisible draw logs nothing and the current alpha stays as
      // it was.
      return;
    }
    SetColor(colour);
    Log("materialscaled %g %g %g %g %s %g %g %g %g %g", x, y, w, h, MaterialName(material), scaleS, scaleT, offsetS,
        offsetT, angle);
  }
  void DrawClippedFilledRect(float x, float y, float w, float h, const kyVec4& colour) override {
    if (colour.w < 1.1920929e-7f) {
      return;
    }
    // Adds a "color" line ahead of the rectangle's own, and the alpha stays set for later calls:
    // after a rectangle at alpha 0.5, DrawText works with 0.5.
    SetColor(colour);
    Log("filledrect %g %g %g %g", x, y, w, h);
  }
  int RegisterFont(const char* name) override {
    Log("registerfont %s", name);
    // Every font gets handle 0, so handles don't tell fonts apart.
    return 0;
  }
  void FreeFont(int handle) override { Log("freefont %d", handle); }
  void SetFont(int handle) override { Log("font %d", handle); }
  void SetFontSize(int pointSize) override { Log("fontsize %d", pointSize); }
  void DrawText(const wchar_t* text, const float* rect, int flags) override {
    // Tests for exactly 0, not the small threshold the filled shapes use, so a barely visible
    // alpha still logs text.
    if (alpha == 0.0f) {
      return;
    }
    char narrow[512];
    size_t n = 0;
    // Stops after 511 characters to leave room for the terminator. Each element gives one
    // character, with '?' for anything from 128 up: 233 becomes '?'.
    for (; text[n] && n < sizeof(narrow) - 1; n++) {
      narrow[n] = text[n] < 128 ? static_cast<char>(text[n]) : '?';
    }
    narrow[n] = '\0';
    Log("text %g %g %g %g %d \"%s\"", rect[0], rect[1], rect[2], rect[3], flags, narrow);
  }
  float GetAspectRatioScale() override { return 1.0f; }

private:
  float alpha = 1.0f;
};

class kyImageManagerLocal final : public kyImageManager {
public:
  int LoadPendingImages(bool) override { return 0; }
};

class zuSurfaceTypeMapManagerLocal final : public zuSurfaceTypeMapManager {
public:
  void Clear() override {}
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  void PurgeAll() override {}
};

thread_local int32_t renderSideMarker = 0;

static kyRenderSystemLocal renderSystemLocal;
// Initialised with a constant address, so the pointer is already set when constructors of other
// files' globals run, though the object behind it may not be constructed yet.
kyRenderSystem* renderSystem = &renderSystemLocal;
static zuDeviceContextLocal deviceContextLocal;
zuDeviceContext* deviceContext = &deviceContextLocal;
static kyImageManagerLocal imageManagerLocal;
kyImageManager* imageManager = &imageManagerLocal;
static zuSurfaceTypeMapManagerLocal surfaceTypeMapManagerLocal;
zuSurfaceTypeMapManager* surfaceTypeMapManager = &surfaceTypeMapManagerLocal;

// Gives null before the declaration manager exists, when no declaration comes back, or when the
// one found isn't a kyMaterial, so callers have to allow for null. makeDefault is passed straight
// on to the manager's lookup.
kyMaterial* R_FindMaterial(const char* name, bool makeDefault) {
  if (!declManager) {
    return nullptr;
  }
  kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().material, name, makeDefault);
  return dynamic_cast<kyMaterial*>(decl);
}

void R_ResetFrameData() {}
void R_InitEnvRenderBindings() {}
void R_ShutdownEnvRenderBindings() {}
