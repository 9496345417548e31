// The render system: until the renderer exists it starts no GL and draws nothing; its 2D calls
// and those of the device context go to a log when one is set.
#include <cstdarg>
#include <cstdio>

#include "corelib/Defines.h"
#include "corelib/math/Vector.h"
#include "renderer/DeviceContext.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"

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
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  drawLog->push_back(line);
}

class kyRenderSystemLocal : public kyRenderSystem {
public:
  void Init() override {}
  void Shutdown() override {}
  bool IsOpenGLRunning() const override { return false; }
  void FlushPendingUpdates() override {}
  int GetThreadedMode() const override { return 0; }
  int GetRenderThreadMarker() const override { return 0; }
  void DrawSmallChar(int x, int y, int c, const kyMaterial* material) override {
    if (c == ' ' || y < -16) {
      return;
    }
    Log("smallchar %d %d %d %s", x, y, c & 255, MaterialName(material));
  }
  void DrawChar(int width, int height, int x, int y, int c, const kyMaterial* material) override {
    Log("char %d %d %d %d %d %s", width, height, x, y, c & 255, MaterialName(material));
  }
  void DrawSmallStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                          const kyMaterial* material) override {
    Log("smallstring %d %d \"%s\" %g %g %g %g%s %s", x, y, text, colour.x, colour.y, colour.z, colour.w,
        forceColor ? " forced" : "", MaterialName(material));
  }
  void DrawBigStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                        const kyMaterial* material) override {
    Log("bigstring %d %d \"%s\" %g %g %g %g%s %s", x, y, text, colour.x, colour.y, colour.z, colour.w,
        forceColor ? " forced" : "", MaterialName(material));
  }
};

class zuDeviceContextLocal : public zuDeviceContext {
public:
  void BeginEmitFullScreen() override { Log("begin"); }
  void End() override { Log("end"); }
  void SetColor(const kyVec4& c) override { SetColorRGBA(c.x, c.y, c.z, c.w); }
  void SetColorRGBA(float r, float g, float b, float a) override { Log("color %g %g %g %g", r, g, b, a); }
  void DrawMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                    const kyMaterial* material, float angle) override {
    Log("material %g %g %g %g %g %g %g %g %s %g", x, y, w, h, s1, t1, s2, t2, MaterialName(material), angle);
  }
  float GetAspectRatioScale() override { return 1.0f; }
};

thread_local int32_t renderSideMarker = 0;

static kyRenderSystemLocal renderSystemLocal;
kyRenderSystem* renderSystem = &renderSystemLocal;
static zuDeviceContextLocal deviceContextLocal;
zuDeviceContext* deviceContext = &deviceContextLocal;

void R_ResetFrameData() {}
void R_InitEnvRenderBindings() {}
void R_ShutdownEnvRenderBindings() {}
