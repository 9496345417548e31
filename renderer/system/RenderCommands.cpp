// The renderer's console commands: registered once at start-up. The converters and the render
// world's reports answer that they are not available until their subsystems exist.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/memory/Heap.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/SafePath.h"
#include "framework/session/Session.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/PerformanceQuery.h"
#include "renderer/capture/Benchmarks.h"
#include "renderer/capture/EnvShots.h"
#include "renderer/capture/Screenshot.h"
#include "renderer/image/program/ImageProgram.h"
#include "renderer/image/tools/ImageConverters.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderInit.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderWorldLocal.h"

// Handlers behind the renderer's console commands, with the table at the end that binds each one
// to a name, flags, help text and sometimes an argument completer. A handler receives the parsed
// line, where argument 0 is the command itself, so a command with one parameter tests for a count
// of 2. The handlers share no state of their own: they work on the screen-size cvar, the global
// test image, the image and declaration managers, and the view and world of the last rendered
// scene. Bad input ends a handler early, with a printed line or silently, and leaves the renderer
// running.
static void R_SizeUp_f(const kyCmdArgs&) {
  int fraction = r_screenFraction.GetInteger();
  r_screenFraction.SetInteger(fraction <= 90 ? fraction + 10 : 100);
}

// Lowers the percentage by 10 with a floor of 10: 25 becomes 15, 20 becomes 10, and 19 or less
// lands on 10. R_SizeUp_f mirrors it with a ceiling of 100, so 91 to 99 go straight to 100.
static void R_SizeDown_f(const kyCmdArgs&) {
  int fraction = r_screenFraction.GetInteger();
  r_screenFraction.SetInteger(fraction > 19 ? fraction - 10 : 10);
}

static void R_ShaderPerformance_f(const kyCmdArgs&) {}

static void R_TestImage_f(const kyCmdArgs& args) {
  // Cleared before the arguments are looked at, so the command without a parameter, or with an
  // index out of range, switches the test image off.
  rendererTestImage = nullptr;
  if (args.Argc() != 2 || !imageManager) {
    return;
  }
  const char* arg = args.Argv(1);
  // A numeric argument is taken as an index into the image list and does not fall through to the
  // file lookup: "12" means images[12], not a file of that name.
  if (kyStr::IsNumeric(arg)) {
    const int index = atoi(arg);
    if (index >= 0 && index < imageManager->images.Num()) {
      rendererTestImage = imageManager->images[index];
    }
    return;
  }
  imageParms_t parms;
  parms.allowPicmip = false;
  rendererTestImage = imageManager->ImageFromFile(arg, parms);
}

static void R_WriteImage_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    return;
  }
  // The pixels are read back from this thread further down, so the render thread is stopped before
  // the image is touched.
  renderSystem->StopRenderThread();
  kyStr path;
  path.Format("imagedump/%s.tga", args.Argv(1));
  // The image name comes from the console and becomes part of a file path, so the finished path is
  // checked before anything is looked up or written. The name "textures/a" gives
  // "imagedump/textures/a.tga".
  if (!IsSafeRelativePath(path.c_str())) {
    common->Printf("writeImage: '%s' is not an image name that stays inside the dump folder\n", args.Argv(1));
    return;
  }
  kyImage* image = imageManager ? imageManager->GetImage(args.Argv(1)) : nullptr;
  if (!image || image->defaulted) {
    common->Printf("Non-existant or defaulted image.\n");
    return;
  }
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  image->Download(&pixels, &width, &height);
  if (!pixels) {
    return;
  }
  // Level 0 keeps the rows in the order they were uploaded, top first.
  imageManager->WriteTGA(path.c_str(), pixels, width, height, 4, true, false);
  // Download hands over the pixel buffer; this function owns it from then on and has to free it
  // once the file is written.
  Mem_Free(pixels);
}

static void R_ReportSurfaceAreas_f(const kyCmdArgs&) {
  // Without a declaration manager the type is -1, and the report ends without printing.
  const int type = declManager ? declManager->GetDeclTypeHandles().material : -1;
  if (type < 0) {
    return;
  }
  std::vector<const kyMaterial*> materials;
  const int count = declManager->GetNumDecls(type);
  for (int i = 0; i < count; i++) {
    // The cast gives null both for a null declaration and for one that is not a material, so
    // neither reaches the sort, which dereferences its elements.
    if (const kyMaterial* material = dynamic_cast<const kyMaterial*>(declManager->DeclByIndex(type, i, false))) {
      materials.push_back(material);
    }
  }
  // Ascending order, so the largest areas end up last, nearest the console prompt. Equal areas
  // fall back to the name without regard to case, which keeps the order of the listing steady
  // between runs.
  std::sort(materials.begin(), materials.end(), [](const kyMaterial* a, const kyMaterial* b) {
    if (a->GetSurfaceArea() != b->GetSurfaceArea()) return a->GetSurfaceArea() < b->GetSurfaceArea();
    return kyStr::CompareNoCase(a->GetName(), b->GetName()) < 0;
  });
  for (const kyMaterial* material : materials) {
    if (material->GetSurfaceArea() > 0.0f) {
      // The area is divided by 4096 and truncated: 10000 prints as 2, and a used material below
      // 4096 still appears, with 0.
      common->Printf("%7i %s\n", static_cast<int>(material->GetSurfaceArea() / 4096.0f), material->GetName());
    }
  }
}

namespace {

// An image's source evaluated again into RGBA, freed with the record.
struct evaluatedImage_t {
  // Stays null when the source gives no pixels; callers test this field instead of a return code.
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  explicit evaluatedImage_t(const kyImage* image) {
    R_LoadImageProgram(image->GetName(), &pixels, &width, &height, nullptr, nullptr);
  }
  ~evaluatedImage_t() { Mem_Free(pixels); }
  // Copying is forbidden because two records holding the same pointer would both free it.
  evaluatedImage_t(const evaluatedImage_t&) = delete;
  evaluatedImage_t& operator=(const evaluatedImage_t&) = delete;
  // Widened before multiplying, so the product is computed in size_t and not in int. A 256 x 128
  // image takes 131072 bytes.
  size_t Bytes() const { return static_cast<size_t>(width) * height * 4; }
  // The sizes are compared before the bytes, since memcmp reads Bytes() of this record from both
  // buffers and would run past a smaller one. A record without pixels equals nothing, not even
  // another empty one.
  bool SameAs(const evaluatedImage_t& other) const {
    return pixels && other.pixels && width == other.width && height == other.height &&
           memcmp(pixels, other.pixels, Bytes()) == 0;
  }
};

// Mixes in one byte at a time, so the order of the bytes matters; the multiplication wraps modulo
// 2^64. Equal hashes only nominate a pair, and SameAs decides.
uint64_t HashBytes(const unsigned char* bytes, size_t count) {
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < count; i++) {
    hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  return hash;
}

}  // namespace

static void R_ReportImageDuplication_f(const kyCmdArgs&) {
  common->Printf("Images with duplicated contents:\n");
  if (!imageManager) {
    common->Printf("%i / %i collisions\n", 0, 0);
    return;
  }
  // Each source is evaluated once for a hash of its pixels; only equal hashes are evaluated again
  // and compared byte for byte, so the report costs one read of every image, not one per pair.
  struct candidate_t {
    const kyImage* image;
    bool evaluated;
    int width, height;
    uint64_t hash;
  };
  std::vector<candidate_t> candidates;
  int collisions = 0;
  for (int i = 0; i < imageManager->images.Num(); i++) {
    const kyImage* image = imageManager->images[i];
    // Generated images, cube maps and defaulted images are left out of the comparison, though the
    // total printed at the end still counts them.
    if (image->generator || image->cubeFiles != CF_2D || image->defaulted) {
      continue;
    }
    candidate_t self{image, false, 0, 0, 0};
    {
      // The inner scope frees these pixels before the comparisons start. Only the size and hash
      // are kept, so memory does not grow with the pixels of the whole image list.
      evaluatedImage_t pixels(image);
      if (pixels.pixels) {
        self = candidate_t{image, true, pixels.width, pixels.height, HashBytes(pixels.pixels, pixels.Bytes())};
      }
    }
    for (const candidate_t& earlier : candidates) {
      // The cheap tests come first, so that sources are evaluated again only for a probable match.
      // Two entries with the same name, ignoring case, are not reported as duplicates of each
      // other.
      if (!self.evaluated || !earlier.evaluated || earlier.image->uploadWidth != image->uploadWidth ||
          earlier.image->uploadHeight != image->uploadHeight ||
          kyStr::CompareNoCase(earlier.image->GetName(), image->GetName()) == 0 || earlier.width != self.width ||
          earlier.height != self.height || earlier.hash != self.hash) {
        continue;
      }
      const evaluatedImage_t a(image), b(earlier.image);
      if (a.SameAs(b)) {
        common->Printf("%s == %s\n", image->GetName(), earlier.image->GetName());
        if (gameSession) gameSession->UpdateScreen(false);
        collisions++;
        // An image is counted once, against the first earlier match: with A, B and C identical,
        // the report lists B == A and C == A and counts 2.
        break;
      }
    }
    // Added after the search, so an image is never compared with itself and a pair is met only
    // once.
    candidates.push_back(self);
  }
  common->Printf("%i / %i collisions\n", collisions, imageManager->images.Num());
}

static void R_ReloadSurface_f(const kyCmdArgs&) {
  renderView_t view = {};
  const bool primary = renderSystemLocal.GetLastSceneView(view);
  const kyRenderWorldLocal* world = renderSystemLocal.GetLastSceneWorld();
  if (!primary || !world) {
    common->Warning("ReloadSurface: no active renderView or renderWorld");
    return;
  }
  const kyVec3 origin(view.origin[0], view.origin[1], view.origin[2]);
  const kyVec3 forward(view.axis[0][0], view.axis[0][1], view.axis[0][2]);
  // The trace begins 16 units in front of the eye and runs 1000 further, so it reaches surfaces
  // between 16 and 1016 units along the view direction.
  const kyVec3 start = origin + forward * 16.0f;
  const kyVec3 end = start + forward * 1000.0f;
  renderTrace_t trace;
  // The world's own traces are not const: they may instantiate dynamic models.
  if (!const_cast<kyRenderWorldLocal*>(world)->Trace(trace, start, end, 0.0f) || !trace.material) {
    return;
  }
  // The materials belong to the declaration manager; reloading one is the point of the command.
  kyMaterial* material = const_cast<kyMaterial*>(trace.material);
  common->Printf("Reloading %s\n", material->GetName());
  // The declaration is reloaded before its images, so the image pass works on the material as it
  // now stands.
  material->Reload();
  material->ReloadImages(false);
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
  // The distance at which the previous range counts as faded: half of its fade band is taken off
  // the far end, or the full c * b when it has no near distance. With a = 0, b = 1000 and c = 0.2
  // this is 800.
  float prevMax = a > 0.0f ? b - c * (b - a) / 2.0f : b - c * b;
  // Solves m + e * (d - m) / 2 = prevMax for m, so the middle of the new range's near fade falls
  // on prevMax. With prevMax 800, d = 5000 and e = 0.2 it is (800 - 500) / 0.9, about 333.3.
  float minDist = (prevMax - d * e / 2.0f) / (1.0f - e / 2.0f);
  // A result nearer than the previous near distance is only warned about; the clipboard keeps what
  // it held.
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

// Gives the report, which is called without arguments, the signature that AddCommand expects.
static void R_ShowTriSurfMemory_cmd(const kyCmdArgs&) { R_ShowTriSurfMemory_f(); }

void R_ArgCompletion_ImageName(const kyCmdArgs& args, argCompletionCallback_t callback) {
  kyStr completion;
  for (kyImage* image : imageManager->images) {
    completion = args.Argv(0);
    completion += " ";
    completion += image->GetName();
    // The text lives in a string that the next round overwrites, so a callback that wants to keep
    // it has to copy it.
    callback(completion.c_str());
  }
}

void R_RegisterRendererCommands() {
  const int R = CMDF_RENDERER;
  // Commands with this combination carry the cheat flag as well; the others are plain renderer
  // commands.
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
  cmdSystem->AddCommand("testImage", R_TestImage_f, RC, "displays the given image centered on screen",
                        R_ArgCompletion_ImageName);
  // The debug tools add their own commands from their own module, in the same start-up pass.
  R_AddRenderToolCommands();
  cmdSystem->AddCommand("writeImage", R_WriteImage_f, RC, "writes the given image to disk", R_ArgCompletion_ImageName);
  cmdSystem->AddCommand("reportSurfaceAreas", R_ReportSurfaceAreas_f, R, "lists all used materials sorted by surface area");
  cmdSystem->AddCommand("reportImageDuplication", R_ReportImageDuplication_f, R, "checks all referenced images for duplications");
  cmdSystem->AddCommand("regenerateWorld", R_RegenerateWorld_f, R, "regenerates all interactions");
  cmdSystem->AddCommand("showInteractionMemory", R_InteractionMemoryReport_f, R, "shows memory used by interactions");
  cmdSystem->AddCommand("showTriSurfMemory", R_ShowTriSurfMemory_cmd, R, "shows memory used by triangle surfaces");
  cmdSystem->AddCommand("listRenderEntityDefs", R_ListRenderEntityDefs_f, R, "lists the entity defs");
  cmdSystem->AddCommand("listRenderLightDefs", R_ListRenderLightDefs_f, R, "lists the light defs");
  cmdSystem->AddCommand("reloadSurface", R_ReloadSurface_f, R, "reloads the decl and images for selected surface");
  cmdSystem->AddCommand("shaderPerformance", R_ShaderPerformance_f, RC, "Export some shader performance info",
                        R_ArgCompletion_MaterialName);
  cmdSystem->AddCommand("reportEffectUsage", R_ReportEffectUsage_f, R, "");
  cmdSystem->AddCommand("calcMinDist", R_CalcMinDist_f, R,
                        "calc required min dist given [prevmindist] [prevmaxdist] [distmult] [newmaxdist] "
                        "[newdistmult]");
}
