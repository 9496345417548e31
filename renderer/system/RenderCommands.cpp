// The renderer's console commands: registered once at start-up. The converters and the render
// world's reports answer that they are not available until their subsystems exist.
#include <cstdlib>
#include <cwchar>

#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Image.h"
#include "renderer/capture/Benchmarks.h"
#include "renderer/capture/EnvShots.h"
#include "renderer/capture/Screenshot.h"
#include "renderer/image/tools/ImageConverters.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderInit.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/LightDefData.h"

static void R_SizeUp_f(const kyCmdArgs&) {
  int fraction = r_screenFraction.GetInteger();
  r_screenFraction.SetInteger(fraction <= 90 ? fraction + 10 : 100);
}

static void R_SizeDown_f(const kyCmdArgs&) {
  int fraction = r_screenFraction.GetInteger();
  r_screenFraction.SetInteger(fraction > 19 ? fraction - 10 : 10);
}

static void R_NotAvailable_f(const kyCmdArgs& args) {
  common->Printf("%s: not available in this build of the renderer\n", args.Argv(0));
}

static void R_ShaderPerformance_f(const kyCmdArgs&) {}

// The renderer's test image: drawn centred on the screen while set.
static kyImage* testImage = nullptr;

static void R_TestImage_f(const kyCmdArgs& args) {
  testImage = nullptr;
  if (args.Argc() != 2) {
    return;
  }
  // Images by index or by name come with the image manager; until then nothing is selected.
}

static void R_WriteImage_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    return;
  }
  renderSystem->StopRenderThread();
  kyStr path;
  path.Format("imagedump/%s.tga", args.Argv(1));
  if (!IsSafeRelativePath(path.c_str())) {
    common->Printf("writeImage: '%s' is not an image name that stays inside the dump folder\n", args.Argv(1));
    return;
  }
  // No image is held by name yet, so every name is unknown.
  common->Printf("Non-existant or defaulted image.\n");
}

static void R_ReportSurfaceAreas_f(const kyCmdArgs&) {
  // Surface areas are gathered by the render world's drawing; no material has any yet.
}

static void R_ReportImageDuplication_f(const kyCmdArgs&) {
  common->Printf("Images with duplicated contents:\n");
  common->Printf("%i / %i collisions\n", 0, 0);
}

static void R_ReloadSurface_f(const kyCmdArgs&) {
  if (!renderSystemLocal.GetLastSceneView() || !renderSystemLocal.GetLastSceneWorld()) {
    common->Warning("ReloadSurface: no active renderView or renderWorld");
  }
}

static void R_ReportEffectUsage_f(const kyCmdArgs&) { renderSystemLocal.PrintEffectUsage(); }

static void R_CalcMinDist_f(const kyCmdArgs& args) {
  if (args.Argc() != 6) {
    common->Printf("calcMinDist [prevmindist] [prevmaxdist] [distmult] [newmaxdist] [newdistmult]\n");
    return;
  }
  float a = static_cast<float>(atof(args.Argv(1)));
  float b = static_cast<float>(atof(args.Argv(2)));
  float c = static_cast<float>(atof(args.Argv(3)));
  float d = static_cast<float>(atof(args.Argv(4)));
  float e = static_cast<float>(atof(args.Argv(5)));
  float prevMax = a > 0.0f ? b - c * (b - a) / 2.0f : b - c * b;
  float minDist = (prevMax - d * e / 2.0f) / (1.0f - e / 2.0f);
  if (a > minDist) {
    common->Warning(
        "minDist would be %f but using this value is NOT advisable as lower the prev min dist, use a lower fall off "
        "setting",
        minDist);
    return;
  }
  common->Printf("minDist should be %f, output is in clipboard\n", minDist);
  wchar_t text[64];
  swprintf(text, 64, L"%f", minDist);
  sys->SetClipboardData(text);
}

static void R_ShowTriSurfMemory_cmd(const kyCmdArgs&) { R_ShowTriSurfMemory_f(); }

void R_RegisterRendererCommands() {
  const int R = CMDF_RENDERER;
  const int RC = CMDF_RENDERER | CMDF_CHEAT;
  cmdSystem->AddCommand("sizeUp", R_SizeUp_f, R, "makes the rendered view larger");
  cmdSystem->AddCommand("sizeDown", R_SizeDown_f, R, "makes the rendered view smaller");
  cmdSystem->AddCommand("screenshot", R_Screenshot_f, R, "takes a screenshot");
  cmdSystem->AddCommand("envshot", R_EnvShot_f, R, "takes an environment shot");
  cmdSystem->AddCommand("mapshot", R_MapShot_f, R, "takes an environment shot");
  cmdSystem->AddCommand("halfSphereToCube", R_HalfSphereToCube_f, R, "converts spheremap to cubemap");
  cmdSystem->AddCommand("halfSphereToSkybox", R_HalfSphereToSkybox_f, R, "converts spheremap to a skybox");
  cmdSystem->AddCommand("cubeToSkybox", R_CubeToSkybox_f, R,
                        "converts a cubemap to a skybox (uses less memory than a full cubemap but only stores half a "
                        "sphere)");
  cmdSystem->AddCommand("makePerlin", R_MakePerlin_f, R, "makes perlin nose maps");
  cmdSystem->AddCommand("makeAmbientMap", R_MakeAmbientMap_f, RC, "makes an ambient map");
  cmdSystem->AddCommand("benchmark", R_Benchmark_f, R, "benchmark");
  cmdSystem->AddCommand("benchview", R_BenchView_f, R, "benchview");
  cmdSystem->AddCommand("gfxInfo", R_GfxInfo_f, R, "show graphics info");
  cmdSystem->AddCommand("modulateLights", R_ModulateLights_f, RC, "modifies shader parms on all lights");
  cmdSystem->AddCommand("testImage", R_TestImage_f, RC, "displays the given image centered on screen");
  cmdSystem->AddCommand("writeImage", R_WriteImage_f, RC, "writes the given image to disk");
  cmdSystem->AddCommand("reportSurfaceAreas", R_ReportSurfaceAreas_f, R, "lists all used materials sorted by surface area");
  cmdSystem->AddCommand("reportImageDuplication", R_ReportImageDuplication_f, R, "checks all referenced images for duplications");
  cmdSystem->AddCommand("regenerateWorld", R_NotAvailable_f, R, "regenerates all interactions");
  cmdSystem->AddCommand("showInteractionMemory", R_NotAvailable_f, R, "shows memory used by interactions");
  cmdSystem->AddCommand("showTriSurfMemory", R_ShowTriSurfMemory_cmd, R, "shows memory used by triangle surfaces");
  cmdSystem->AddCommand("listRenderEntityDefs", R_NotAvailable_f, R, "lists the entity defs");
  cmdSystem->AddCommand("listRenderLightDefs", R_NotAvailable_f, R, "lists the light defs");
  cmdSystem->AddCommand("reloadSurface", R_ReloadSurface_f, R, "reloads the decl and images for selected surface");
  cmdSystem->AddCommand("shaderPerformance", R_ShaderPerformance_f, RC, "Export some shader performance info",
                        R_ArgCompletion_MaterialName);
  cmdSystem->AddCommand("reportEffectUsage", R_ReportEffectUsage_f, R, "");
  cmdSystem->AddCommand("calcMinDist", R_CalcMinDist_f, R,
                        "calc required min dist given [prevmindist] [prevmaxdist] [distmult] [newmaxdist] "
                        "[newdistmult]");
}
