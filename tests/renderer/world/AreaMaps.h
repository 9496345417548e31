// Small generated maps for the area tests: in-memory files with time stamps, a row of slab areas
// split by one node plane each and joined by a portal on each plane (the grid of square areas
// comes from tests/support/GridMap.h), and a test fixture that loads them into a render world.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "effects/BSEManager.h"
#include "renderer/Image.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/GridMap.h"
#include "tests/support/MapGeometryWriter.h"
#include "tests/support/MemoryFileSystem.h"

extern kyCVar r_forceDistancePortalCull;

// Files in memory that also answer length and time stamp questions.
class kyStampedFiles : public kyMemoryFileSystem {
public:
  void Put(const std::string& path, const std::string& data, unsigned int stamp) {
    AddFile(path, data);
    stamps[path] = stamp;
    lengths[path] = static_cast<int>(data.size());
  }
  int ReadFile(const char* path, void** buffer, unsigned int* timestamp, bool) override {
    if (buffer) *buffer = nullptr;
    auto it = lengths.find(path);
    if (it == lengths.end()) return -1;
    if (timestamp) *timestamp = stamps[path];
    return it->second;
  }
  std::map<std::string, unsigned int> stamps;
  std::map<std::string, int> lengths;
};

// A point whose coordinate along `axis` is `along`; the other two axes take u and v in order.
inline std::vector<float> kySlabPoint(int axis, float along, float u, float v) {
  std::vector<float> p(3);
  p[axis] = along;
  p[(axis + 1) % 3] = u;
  p[(axis + 2) % 3] = v;
  return p;
}

// Areas 0 .. flags.size() along `axis`, area k from k * spacing to (k + 1) * spacing and from 0
// to 100 across; the plane at (k + 1) * spacing is node k (its front is area k + 1's side) and
// carries portal k + 1, between areas k and k + 1, with flags[k] and fadeDistances[k] (0 past
// its end). Each area has a model of one triangle inside it.
inline kyMapGeometryWriter kySlabMap(const std::vector<int>& flags, float spacing = 100.0f, int axis = 0,
                                     const std::vector<int>& fadeDistances = {}) {
  const int numAreas = static_cast<int>(flags.size()) + 1;
  kyMapGeometryWriter w;
  w.Materials({"textures/a"});
  for (int a = 0; a < numAreas; a++) {
    kyMapSurface s;
    s.material = 0;
    s.colored = false;
    const float base = a * spacing;
    for (const std::vector<float>& p :
         {kySlabPoint(axis, base + spacing * 0.25f, 10, 10), kySlabPoint(axis, base + spacing * 0.75f, 10, 10),
          kySlabPoint(axis, base + spacing * 0.5f, 90, 90)}) {
      kyMapVert v = {};
      for (int i = 0; i < 3; i++) v.xyz[i] = p[i];
      s.verts.push_back(v);
    }
    s.indexes = {0, 1, 2};
    w.Model(("_area" + std::to_string(a)).c_str(), {a}, {s});
  }
  std::vector<kyMapPortal> portals;
  std::vector<kyMapAreaNode> nodes;
  for (int k = 0; k + 1 < numAreas; k++) {
    const float at = (k + 1) * spacing;
    const int fade = k < static_cast<int>(fadeDistances.size()) ? fadeDistances[k] : 0;
    kyMapPortal p = {{k, k + 1}, flags[k], fade, {1, 1, 1}, {}};
    p.points = {kySlabPoint(axis, at, 0, 0), kySlabPoint(axis, at, 100, 0), kySlabPoint(axis, at, 100, 100),
                kySlabPoint(axis, at, 0, 100)};
    portals.push_back(p);
    kyMapAreaNode n = {};
    n.plane[axis] = 1.0f;
    n.plane[3] = -at;
    n.children[0] = k + 2 < numAreas ? k + 1 : -numAreas;
    n.children[1] = -1 - k;
    nodes.push_back(n);
  }
  w.Portals(numAreas, portals);
  w.Nodes(nodes);
  return w;
}

inline kyMapVert kyMapVertAt(float x, float y, float z) {
  kyMapVert v = {};
  v.xyz[0] = x, v.xyz[1] = y, v.xyz[2] = z;
  return v;
}

// Area 0 from x 0 to 100, area 1 from 100 to 200, solid beyond both ends. Each area's model is
// one triangle facing -x (in the plane x = 50, and x = 150), covering y and z from -50 with y + z
// up to 100.
inline kyMapGeometryWriter kyTwoRoomsMap() {
  kyMapGeometryWriter w;
  w.Materials({"textures/rooms"});
  kyMapSurface s;
  s.material = 0;
  s.colored = false;
  s.verts = {kyMapVertAt(50, -50, 150), kyMapVertAt(50, -50, -50), kyMapVertAt(50, 150, -50)};
  s.indexes = {0, 1, 2};
  w.Model("_area0", {0}, {s});
  kyMapSurface far = s;
  for (kyMapVert& v : far.verts) v.xyz[0] = 150;
  w.Model("_area1", {1}, {far});
  kyMapPortal p = {{0, 1}, 0, 0, {1, 1, 1}, {{100, -50, -50}, {100, 150, -50}, {100, 150, 150}, {100, -50, 150}}};
  w.Portals(2, {p});
  kyMapAreaNode split = {{1, 0, 0, -100}, {1, 2}};
  kyMapAreaNode right = {{1, 0, 0, -200}, {0, -2}};  // in front, past x 200: solid
  kyMapAreaNode left = {{-1, 0, 0, 0}, {0, -1}};     // in front, below x 0: solid
  w.Nodes({split, right, left});
  return w;
}

// A render world reading its maps from in-memory files: the file systems and the image manager
// are swapped in for the test and put back after it.
class kyMapWorldTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedLibFiles = kyLib::fileSystem;
    kyLib::fileSystem = &files;
    savedFiles = fileSystem;
    fileSystem = &files;
    savedImages = imageManager;
    imageManager = nullptr;
  }
  void TearDown() override {
    world.reset();
    renderSystemLocal.FlushPendingUpdates();
    kyLib::fileSystem = savedLibFiles;
    fileSystem = savedFiles;
    imageManager = savedImages;
  }
  // The text of the error the call raises; "" when it returns.
  static std::string ErrorOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }
  // A static entity at the origin showing the model (its bounds the model's), pushed at once.
  int AddModelEntity(kyRenderModel* model, const kyMaterial* replacement = nullptr,
                     deferredEntityCallback_t callback = nullptr) {
    renderEntity_t e = {};
    e.model = model;
    e.callback = callback;
    e.replacementMaterial = replacement;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    const kyBounds b = model->Bounds();
    for (int i = 0; i < 3; i++) e.bounds[0][i] = b[0][i], e.bounds[1][i] = b[1][i];
    const int handle = world->AddEntityDef(&e);
    renderSystemLocal.FlushPendingUpdates();
    return handle;
  }
  // Loads the map under a name of its own.
  void Load(const kyMapGeometryWriter& map) {
    static int n = 0;
    const std::string name = "maps/generated" + std::to_string(n++);
    files.Put(name + ".procb", map.bin, 1);
    ASSERT_TRUE(world->InitFromMap(name.c_str())) << env.recorded.printed;
  }

  kyFrontEndTestEnv env{{&r_skipUpdates, &r_useEntityCallbacks, &r_useNodeCommonChildren, &r_useInteractionTable,
                         &r_usePortals, &r_singleArea, &r_singleEntity, &r_singleLight, &r_useEntityCulling,
                         &r_useLightCulling, &r_skipSuppress, &r_forceDistancePortalCull, &bse_enabled, &r_useCulling}};
  kyStampedFiles files;
  std::unique_ptr<kyRenderWorldLocal> world = std::make_unique<kyRenderWorldLocal>();
  kyFileSystem* savedLibFiles = nullptr;
  kyFileSystem* savedFiles = nullptr;
  kyImageManager* savedImages = nullptr;
};
