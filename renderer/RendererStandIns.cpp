// The renderer's subsystems that are not built yet, in their smallest working form: the 2D device
// context writes its calls into the draw log, the surface-type maps hold nothing, materials come
// from the declaration manager.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "corelib/Defines.h"
#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "renderer/DeviceContext.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/SurfaceTypeMapManager.h"

std::vector<std::string>* R_DrawLog();

static const char* MaterialName(const kyMaterial* material) { return material ? material->GetName() : "(null)"; }

static void Log(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
static void Log(const char* fmt, ...) {
  std::vector<std::string>* log = R_DrawLog();
  if (!log) {
    return;
  }
  char line[2048];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof(line), fmt, args);
  va_end(args);
  log->push_back(line);
}

class zuDeviceContextLocal : public zuDeviceContext {
public:
  void BeginEmitFullScreen() override {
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
    SetColor(colour);
    Log("filledrect %g %g %g %g", x, y, w, h);
  }
  int RegisterFont(const char* name) override {
    Log("registerfont %s", name);
    return 0;
  }
  void FreeFont(int handle) override { Log("freefont %d", handle); }
  void SetFont(int handle) override { Log("font %d", handle); }
  void SetFontSize(int pointSize) override { Log("fontsize %d", pointSize); }
  void DrawText(const wchar_t* text, const float* rect, int flags) override {
    if (alpha == 0.0f) {
      return;
    }
    char narrow[512];
    size_t n = 0;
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

class zuSurfaceTypeMapManagerLocal final : public zuSurfaceTypeMapManager {
public:
  void Clear() override {}
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  void PurgeAll() override {}
};

static zuDeviceContextLocal deviceContextLocal;
zuDeviceContext* deviceContext = &deviceContextLocal;
static zuSurfaceTypeMapManagerLocal surfaceTypeMapManagerLocal;
zuSurfaceTypeMapManager* surfaceTypeMapManager = &surfaceTypeMapManagerLocal;

kyMaterial* R_FindMaterial(const char* name, bool makeDefault) {
  if (!declManager) {
    return nullptr;
  }
  kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().material, name, makeDefault);
  return dynamic_cast<kyMaterial*>(decl);
}

void R_InitEnvRenderBindings() {}
void R_ShutdownEnvRenderBindings() {}
