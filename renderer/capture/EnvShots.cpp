// Environment shots (six cube faces from the current view), ambient maps blurred from them, and
// orthographic map shots from above.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/CVar.h"
#include "corelib/image/ImageFile.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Random.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/filesystem/SafePath.h"
#include "framework/session/Session.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/capture/EnvShots.h"
#include "renderer/capture/Screenshot.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"

// Renders the current view's surroundings into six cube faces, blurs such faces into ambient maps,
// and photographs the whole world from above in tiles. The face table ties the parts together: its
// suffixes name the files, its axes aim the camera in R_EnvShot_f, and the same axes turn texels
// into directions and back for the ambient map. The ambient command reads the files that the
// environment command names, so the shots must exist first. Environment and map shots are drawn
// and written by R_TakeScreenshot, while the ambient map is computed on the CPU and encoded here.
const cubeFace_t cubeFaces[6] = {
    {"_px.tga", kyVec3(1, 0, 0), kyVec3(0, 0, 1), kyVec3(0, 1, 0)},
    {"_nx.tga", kyVec3(-1, 0, 0), kyVec3(0, 0, -1), kyVec3(0, 1, 0)},
    {"_py.tga", kyVec3(0, 1, 0), kyVec3(-1, 0, 0), kyVec3(0, 0, -1)},
    {"_ny.tga", kyVec3(0, -1, 0), kyVec3(-1, 0, 0), kyVec3(0, 0, 1)},
    {"_pz.tga", kyVec3(0, 0, 1), kyVec3(-1, 0, 0), kyVec3(0, 1, 0)},
    {"_nz.tga", kyVec3(0, 0, -1), kyVec3(1, 0, 0), kyVec3(0, 1, 0)},
};

// Comparing the signed component with the other two magnitudes tests sign and dominance at once.
// For (0.2, -0.9, 0.3) the first three tests fail, then 0.9 >= 0.2 and 0.9 >= 0.3 give face 3. A
// zero vector passes the first test and gives face 0.
int R_CubeMapFace(const kyVec3& d) {
  const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  if (d.x >= ay && d.x >= az) return 0;
  if (-d.x >= ay && -d.x >= az) return 1;
  if (d.y >= ax && d.y >= az) return 2;
  if (-d.y >= ax && -d.y >= az) return 3;
  // When x and y have both failed, |z| is strictly the largest, so only its sign is left to decide
  // between the last two faces.
  if (d.z >= ay && d.z >= 0) return 4;
  return 5;
}

// Dividing by the forward part projects the direction onto the face plane, where both coordinates
// run from -1 to 1. With size 4 and direction (1, 0, 0) both are 0, so s = t = 2 and the texel
// starts at byte (2 + 2 * 4) * 4 = 40. The direction need not have unit length, but it must not be
// zero, and each face must hold size * size * 4 bytes.
const uint8_t* R_CubeMapTexel(const kyVec3& d, int size, uint8_t* const faces[6]) {
  const int f = R_CubeMapFace(d);
  const cubeFace_t& face = cubeFaces[f];
  const float forward = d * face.forward;
  auto coord = [&](const kyVec3& axis) {
    int v = static_cast<int>(size * 0.5f * (1.0f - (d * axis) / forward));
    // A direction exactly on a face's edge can give v = size: with size 4 and a ratio of -1, 4 *
    // 0.5 * 2 is 4. The clamp brings it back to the last texel, 3.
    return v < 0 ? 0 : (v > size - 1 ? size - 1 : v);
  };
  const int s = coord(face.second), t = coord(face.third);
  return faces[f] + (static_cast<size_t>(s) + static_cast<size_t>(t) * size) * 4;
}

static bool SafeName(const char* command, const char* name) {
  if (IsSafeRelativePath(name)) {
    return true;
  }
  kyLib::common->Printf("%s: '%s' is not a file name inside the data folders\n", command, name);
  return false;
}

// Takes the last primary view's settings but replaces its axes, field of view and rectangle, so
// the six pictures share that view's origin.
void R_EnvShot_f(const kyCmdArgs& args) {
  if (args.Argc() < 2 || args.Argc() > 4) {
    kyLib::common->Printf("USAGE: envshot <basename> [size] [blends]\n");
    return;
  }
  const char* base = args.Argv(1);
  const int size = args.Argc() > 2 ? atoi(args.Argv(2)) : 256;
  const int blends = args.Argc() > 3 ? atoi(args.Argv(3)) : 1;
  kyStr name;
  // The six names differ only in their suffix, so checking the first one up front stands for all
  // of them before anything is drawn.
  name.Format("env/%s%s", base, cubeFaces[0].suffix);
  if (!SafeName("envshot", name.c_str())) {
    return;
  }
  renderView_t view = {};
  if (!renderSystemLocal.GetLastSceneView(view)) {
    kyLib::common->Printf("No primary view.\n");
    return;
  }
  int windowWidth = 0, windowHeight = 0;
  R_GetWindowSize(windowWidth, windowHeight);
  for (int i = 0; i < 6; i++) {
    const kyVec3* axes[3] = {&cubeFaces[i].forward, &cubeFaces[i].second, &cubeFaces[i].third};
    for (int r = 0; r < 3; r++) {
      view.axis[r][0] = axes[r]->x;
      view.axis[r][1] = axes[r]->y;
      view.axis[r][2] = axes[r]->z;
    }
    // Ninety degrees both ways makes each picture cover exactly one face of the cube, so the six
    // meet at their edges without gaps or overlap.
    view.fovX = view.fovY = 90.0f;
    view.x = view.y = 0;
    view.width = windowWidth;
    view.height = windowHeight;
    name.Format("env/%s%s", base, cubeFaces[i].suffix);
    R_TakeScreenshot(size, size, name.c_str(), blends, &view, false, false);
  }
  kyLib::common->Printf("Wrote %s, etc\n", name.c_str());
}

// Each output texel is the average of 1000 random directions in a cone around its own direction,
// looked up in the six source faces. The cost grows with the square of the size: the default 32
// takes 32 * 32 * 6 * 1000, about 6.1 million look-ups.
void R_MakeAmbientMap_f(const kyCmdArgs& args) {
  if (args.Argc() < 2 || args.Argc() > 4) {
    kyLib::common->Printf("USAGE: makeAmbientMap <source name> [destination image size] [blur radius in degrees]\n");
    return;
  }
  const char* source = args.Argv(1);
  const int size = args.Argc() > 2 ? atoi(args.Argv(2)) : 32;
  const float blur = args.Argc() > 3 ? static_cast<float>(atof(args.Argv(3))) : 30.0f;
  kyStr name;
  name.Format("env/%s_b%s", source, cubeFaces[0].suffix);
  if (!SafeName("makeAmbientMap", name.c_str())) {
    return;
  }
  // The directions below divide by size - 1, so a size of 1 would divide by zero.
  if (size < 2 || size > SCREENSHOT_MAX_SIDE) {
    kyLib::common->Printf("makeAmbientMap: size %d is outside 2..%d\n", size, SCREENSHOT_MAX_SIDE);
    return;
  }
  uint8_t* faces[6] = {};
  int faceSize = 0;
  // Each exit after loading has begun must go through this, since the faces are raw allocations
  // that nothing else releases.
  auto freeFaces = [&]() {
    for (uint8_t*& f : faces) {
      Mem_Free(f);
      f = nullptr;
    }
  };
  for (int i = 0; i < 6; i++) {
    name.Format("env/%s%s", source, cubeFaces[i].suffix);
    kyLib::common->Printf("loading %s\n", name.c_str());
    if (gameSession) gameSession->UpdateScreen(false);
    int width = 0, height = 0;
    unsigned char* pic = nullptr;
    R_LoadImage(name.c_str(), &pic, &width, &height, nullptr, false);
    if (!pic) {
      kyLib::common->Printf("failed.\n");
      freeFaces();
      return;
    }
    // The picture is stored before its size is checked, so that freeFaces also releases one that
    // is refused.
    faces[i] = pic;
    // Every face is sampled at one size: faces that are not square or differ from the first are
    // refused rather than read past their ends.
    if (width != height || (i > 0 && width != faceSize)) {
      kyLib::common->Printf("makeAmbientMap: %s is %d x %d, the faces must be square and of one size\n",
                            name.c_str(), width, height);
      freeFaces();
      return;
    }
    faceSize = width;
  }
  // The fixed seed starts each run from the same random sequence, so repeating the command does
  // not change the noise in the result. The sequence runs on across texels and faces.
  kyRandom random(0);
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
  const float halfAngle = blur;
  for (int i = 0; i < 6; i++) {
    for (int r = 0; r < size; r++) {
      for (int c = 0; c < size; c++) {
        kyVec3 dir = cubeFaces[i].forward + cubeFaces[i].second * (2.0f * c / (size - 1) - 1.0f) +
                     cubeFaces[i].third * (1.0f - 2.0f * r / (size - 1));
        // The sum lies on the face plane at distance 1, so its length runs from 1 at the centre to
        // about 1.73 at a corner. It is scaled to unit length before it serves as the cone's axis.
        const float length = dir.Length();
        if (length >= 1.1920929e-7f) dir = dir * (1.0f / length);
        float sum[3] = {0, 0, 0};
        // The sums reach at most 255 * 1000 = 255000, which a float holds exactly, so no precision
        // is lost before the division.
        for (int s = 0; s < 1000; s++) {
          const kyVec3 test = kyRandom::RandomConeDirection(random, dir, halfAngle);
          const uint8_t* texel = R_CubeMapTexel(test, faceSize, faces);
          sum[0] += texel[0];
          sum[1] += texel[1];
          sum[2] += texel[2];
        }
        uint8_t* o = out.data() + (static_cast<size_t>(r) * size + c) * 4;
        for (int k = 0; k < 3; k++) {
          const int v = static_cast<int>(sum[k] / 1000.0f);
          o[k] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        o[3] = 255;
      }
    }
    name.Format("env/%s_b%s", source, cubeFaces[i].suffix);
    kyLib::common->Printf("writing %s\n", name.c_str());
    if (gameSession) gameSession->UpdateScreen(false);
    unsigned char* file = nullptr;
    const int bytes = Image_EncodeTGA(&file, out.data(), size, size, 4, true, false);
    if (bytes > 0 && kyLib::fileSystem) {
      kyLib::fileSystem->WriteFile(name.c_str(), file, bytes);
    }
    // The encoder allocates the file's bytes and this function owns them, whether or not they were
    // written.
    Mem_Free(file);
  }
  freeFaces();
}

namespace {

// Sets a console variable for one tile and puts its value back afterwards; a variable nobody
// registered is left alone.
class kyCVarOverride {
public:
  // The old value is copied into saved before the new one is set, because the destructor needs it.
  // If the variable is not found, cvar stays null and both ends do nothing.
  kyCVarOverride(const char* name, const char* value) : cvar(cvarSystem ? cvarSystem->Find(name) : nullptr) {
    if (cvar) {
      saved = cvar->GetString();
      cvar->SetString(value);
    }
  }
  ~kyCVarOverride() {
    if (cvar) cvar->SetString(saved.c_str());
  }
  // A copy would put the saved value back a second time, at the end of its own lifetime, so
  // copying is ruled out.
  kyCVarOverride(const kyCVarOverride&) = delete;
  kyCVarOverride& operator=(const kyCVarOverride&) = delete;

private:
  kyCVar* cvar;
  kyStr saved;
};

}  // namespace

// Angles missing from the string keep their 0, because sscanf leaves unmatched arguments
// untouched: "0 45" gives a yaw of 45 and no roll. The rows of the result are the view's forward,
// left and up axes.
void R_MapShotAxis(float axis[3][3]) {
  float pitch = 0, yaw = 0, roll = 0;
  sscanf(r_mapShotAngles.GetString(), "%f %f %f", &pitch, &yaw, &roll);
  const kyMat3 rotation = kyAngles(pitch, yaw, roll).ToMat3();
  // Looking straight down: forward -z, left +x, up +y, then turned by the angles.
  const kyMat3 down(kyVec3(0, 0, -1), kyVec3(1, 0, 0), kyVec3(0, 1, 0));
  const kyMat3 result = down * rotation;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) axis[r][c] = result[r][c];
  }
}

// Splits the world's x and y extent into tiles * tiles rectangles and writes one orthographic
// picture for each. The camera keeps one direction and height and moves only in x and y.
void R_MapShot_f(const kyCmdArgs& args) {
  if (args.Argc() < 2 || args.Argc() > 5) {
    kyLib::common->Printf("USAGE: mapshot <filename> [size] [blends] [tiles]\n");
    return;
  }
  kyStr base = args.Argv(1);
  // The extension comes off so that a tile's indices can go before it: "a.tga" with two tiles a
  // side gives a_0_0.tga to a_1_1.tga, while a single tile is written as a.tga.
  base.StripFileExtension();
  const int size = args.Argc() > 2 ? atoi(args.Argv(2)) : 256;
  const int blends = args.Argc() > 3 ? atoi(args.Argv(3)) : 16;
  const int tiles = args.Argc() > 4 ? atoi(args.Argv(4)) : 1;
  kyStr single = base;
  single += ".tga";
  if (!SafeName("mapshot", single.c_str())) {
    return;
  }
  renderView_t view = {};
  const bool primary = renderSystemLocal.GetLastSceneView(view);
  const kyRenderWorldLocal* world = renderSystemLocal.GetLastSceneWorld();
  if (!primary || !world) {
    kyLib::common->Printf("No primary view.\n");
    return;
  }
  kyLib::common->Printf("Patience is a virtue! This will take at least 10 seconds!\n");
  const kyBounds& bounds = world->GetBounds();
  // The tile sizes and camera positions below come from these bounds, so a cleared box has to be
  // turned away first.
  if (bounds.IsCleared()) {
    kyLib::common->Printf("mapshot: the world has no geometry to take a picture of\n");
    return;
  }
  int windowWidth = 0, windowHeight = 0;
  R_GetWindowSize(windowWidth, windowHeight);
  R_MapShotAxis(view.axis);
  const float w = (bounds[1].x - bounds[0].x) / tiles;
  const float h = (bounds[1].y - bounds[0].y) / tiles;
  for (int i = 0; i < tiles; i++) {
    for (int j = 0; j < tiles; j++) {
      view.x = view.y = 0;
      view.width = windowWidth;
      view.height = windowHeight;
      view.orthoSize[0] = w / 2;
      view.orthoSize[1] = h / 2;
      // The camera sits over the tile's centre. For x bounds of -1024 to 1024 and two tiles, w is
      // 1024, the half width is 512 and the centres are -512 and 512.
      view.origin[0] = bounds[0].x + i * w + w / 2;
      view.origin[1] = bounds[0].y + j * h + h / 2;
      // The height is taken from the top of the bounds, which puts the eye above all the geometry
      // they enclose.
      view.origin[2] = bounds[1].z + 2000.0f;
      kyStr name;
      if (tiles >= 2) {
        name.Format("%s_%i_%i.tga", base.c_str(), i, j);
      } else {
        name = single;
      }
      // These must stay named locals of the loop body: they hold their values through both
      // pictures of the tile and restore them at its end, in reverse order.
      const kyCVarOverride visDist("r_useMaxVisDist", "0");
      const kyCVarOverride atmosphere("r_skipAtmosphere", "1");
      const kyCVarOverride imposters("r_skipImposters", "1");
      const kyCVarOverride occlusion("r_useOcclusionQueries", "0");
      R_TakeScreenshot(size, size, name.c_str(), blends, &view, false, true);
      // Once the terrain texture has every tile at full detail, the same picture again.
      kyVonoTextureTileLoader::WaitForPendingTiles();
      R_TakeScreenshot(size, size, name.c_str(), blends, &view, false, true);
    }
  }
}
