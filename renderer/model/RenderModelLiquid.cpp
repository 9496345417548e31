// The liquid grid: its parameter file, the wave simulation and the surface built from its pages.
#include "renderer/model/RenderModelLiquid.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/FileSystem.h"
#include "corelib/math/Math.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Truncates toward zero; values beyond the 32-bit range become the nearest end, so they are
// refused by the range checks that follow rather than wrapping into range.
int TruncateToInt(float v) {
  // NaN fails every comparison below and has no defined conversion to int, so it is settled first.
  // As a verts_x value it becomes 0 and is refused as less than 2.
  if (v != v) return 0;
  // 2147483520 is the largest float below 2^31, so whatever gets past both range tests converts
  // without overflow.
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(v);
}

int ClampToInt(int64_t v) {
  return static_cast<int>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v)));
}

bool Is(const kyToken& token, const char* key) { return kyStr::CompareNoCase(token.c_str(), key) == 0; }

const char* const BAD_VERTS = "Invalid # of verts.  Using default model.";

}  // namespace

kyRenderModelLiquid::kyRenderModelLiquid() = default;

// deformData is a plain record, so its arrays have to be released by hand; the page and vertex
// lists clean up after themselves.
kyRenderModelLiquid::~kyRenderModelLiquid() { R_FreeDeformInfo(&deformData); }

void kyRenderModelLiquid::PurgeModel() {
  {
    // Waits for a thread that is stepping or building to finish before the arrays go. The inner
    // scope drops the lock before the static surfaces are purged.
    std::lock_guard<std::mutex> hold(simulationLock);
    FreeGrid();
  }
  kyRenderModelStatic::PurgeModel();
}

void kyRenderModelLiquid::FreeGrid() {
  // The caller holds simulationLock. Zeroed deformData makes InstantiateDynamicModel return early,
  // and null pages do the same for AddDrop and Height.
  R_FreeDeformInfo(&deformData);
  deformData = {};
  heightPages.Clear();
  gridVerts.Clear();
  newPage = oldPage = nullptr;
}

bool kyRenderModelLiquid::ParseParameters(kyParser& parser) {
  // Sizes are gathered apart from the spacing because size and vertex count may come in either
  // order. Without a size_x, the defaults give 32 * 256 = 8192 units, spread below over 31 gaps of
  // about 264.3.
  float sizeX = vertsX * scaleX;
  float sizeY = vertsY * scaleY;
  kyToken token;
  while (parser.ReadToken(&token)) {
    if (Is(token, "seed")) {
      seed = parser.ParseInt();
    } else if (Is(token, "size_x")) {
      sizeX = parser.ParseFloat();
    } else if (Is(token, "size_y")) {
      sizeY = parser.ParseFloat();
    } else if (Is(token, "verts_x") || Is(token, "verts_y")) {
      int& verts = Is(token, "verts_x") ? vertsX : vertsY;
      verts = TruncateToInt(parser.ParseFloat());
      // The other side has at least 2: past half the limit the grid cannot fit.
      if (verts < 2 || verts > LIQUID_MAX_VERTS / 2) {
        parser.Warning("%s", BAD_VERTS);
        return false;
      }
    } else if (Is(token, "liquid_type")) {
      const int type = parser.ParseInt();
      if (type < 1 || type > 3) {
        parser.Warning("Invalid liquid_type.  Using default model.");
        return false;
      }
      // The file counts types from 1, the switch in Step from 0.
      liquidType = type - 1;
    } else if (Is(token, "density")) {
      density = parser.ParseFloat();
    } else if (Is(token, "drop_height")) {
      dropHeight = parser.ParseFloat();
    } else if (Is(token, "drop_radius")) {
      dropRadius = parser.ParseInt();
    } else if (Is(token, "drop_delay")) {
      // Seconds in the file, whole milliseconds here: 1.5 becomes 1500.
      dropDelay = static_cast<float>(TruncateToInt(parser.ParseFloat() * 1000.0f));
    } else if (Is(token, "shader")) {
      if (!parser.ReadToken(&token)) break;
      material = R_FindMaterial(token.c_str(), true);
    } else if (Is(token, "update_rate")) {
      const float rate = parser.ParseFloat();
      // Written as a negation so that NaN is refused too. The upper limit keeps updateTics at 16
      // or more, so it can serve as a divisor; a rate of 30 gives 33.
      if (!(rate > 0.0f) || rate > 60.0f) {
        parser.Warning("Invalid update_rate.  Must be between 0 and 60.  Using default model.");
        return false;
      }
      updateTics = TruncateToInt(1000.0f / rate);
    } else {
      parser.Warning("Unknown parameter '%s'.  Using default model.", token.c_str());
      return false;
    }
  }
  // Checked once both counts are known: 256 by 256 is exactly 65536 and passes, 300 by 300 is
  // 90000 and is refused.
  if (static_cast<int64_t>(vertsX) * vertsY > LIQUID_MAX_VERTS) {
    parser.Warning("%s", BAD_VERTS);
    return false;
  }
  // n vertexes span n - 1 gaps; the minimum of 2 keeps the divisor above zero.
  scaleX = sizeX / (vertsX - 1);
  scaleY = sizeY / (vertsY - 1);
  return true;
}

void kyRenderModelLiquid::InitFromFile(const char* fileName) {
  name = fileName ? fileName : "";
  // A default box left by an earlier load goes.
  kyRenderModelStatic::PurgeModel();
  purged = false;
  defaulted = false;
  // LoadGrid has released simulationLock again when the default box is made.
  if (!LoadGrid()) MakeDefaultModel();
}

bool kyRenderModelLiquid::LoadGrid() {
  std::lock_guard<std::mutex> hold(simulationLock);
  FreeGrid();
  kyParser parser;
  if (!parser.loadFile(name.c_str(), false, 1) || !ParseParameters(parser)) {
    // Parsing may stop halfway; freeing again leaves the model plainly without a grid.
    FreeGrid();
    return false;
  }
  const int numVerts = vertsX * vertsY;
  // One allocation holds both pages; newPage and oldPage point into it and trade places, so the
  // list must not be resized while they are in use.
  heightPages.SetNum(2 * numVerts);
  newPage = heightPages.Ptr();
  oldPage = heightPages.Ptr() + numVerts;
  gridVerts.SetNum(numVerts);
  for (int y = 0; y < vertsY; y++) {
    for (int x = 0; x < vertsX; x++) {
      const int i = y * vertsX + x;
      newPage[i] = oldPage[i] = 0.0f;
      kyDrawVert& v = gridVerts[i];
      memset(&v, 0, sizeof(v));
      v.position = kyVec3(scaleX * x, scaleY * y, 0.0f);
      // 4096 stands for 1.0, so the texture spans the grid once: with 32 columns, x = 31 gives
      // 4096. The second coordinate runs from 0 down to -4096.
      v.texCoord[0] = static_cast<int16_t>(TruncateToInt(static_cast<float>(x) / (vertsX - 1) * 4096.0f));
      v.texCoord[1] = static_cast<int16_t>(TruncateToInt(-static_cast<float>(y) / (vertsY - 1) * 4096.0f));
    }
  }
  kyList<uint16_t> indexes;
  indexes.SetNum((vertsY - 1) * (vertsX - 1) * 6);
  int n = 0;
  for (int y = 0; y < vertsY - 1; y++) {
    for (int x = 1; x < vertsX; x++) {
      const int a = x + y * vertsX;
      // Two triangles for the cell left of and below a. In a grid 32 wide the first cell has a = 1
      // and gives 1, 0, 32 and 32, 33, 1.
      const uint16_t tri[6] = {static_cast<uint16_t>(a), static_cast<uint16_t>(a - 1),
                               static_cast<uint16_t>(a - 1 + vertsX), static_cast<uint16_t>(a - 1 + vertsX),
                               static_cast<uint16_t>(a + vertsX), static_cast<uint16_t>(a)};
      for (uint16_t index : tri) indexes[n++] = index;
    }
  }
  R_BuildDeformInfo(&deformData, numVerts, gridVerts.Ptr(), indexes.Num(), indexes.Ptr(), false);
  // Drops add up and waves overlap, so the height range allows ten drop heights each way: 40 units
  // for the default of 4.
  bounds = kyBounds(kyVec3(0.0f, 0.0f, -10.0f * dropHeight),
                    kyVec3((vertsX - 1) * scaleX, (vertsY - 1) * scaleY, 10.0f * dropHeight));
  unsigned int stamp = 0;
  if (fileSystem && fileSystem->ReadFile(name.c_str(), nullptr, &stamp) >= 0) timeStamp = static_cast<int32_t>(stamp);
  // The lock is held: restart in place rather than through Reset.
  dropDueTime = 0;
  simTime = 0;
  randomState = static_cast<uint32_t>(seed);
  return true;
}

void kyRenderModelLiquid::Reset() {
  std::lock_guard<std::mutex> hold(simulationLock);
  const int numVerts = vertsX * vertsY;
  // Without a grid there are no pages to restart, and the pointers stay null.
  if (heightPages.Num() < 2 * numVerts) return;
  dropDueTime = 0;
  simTime = 0;
  randomState = static_cast<uint32_t>(seed);
  newPage = heightPages.Ptr();
  oldPage = heightPages.Ptr() + numVerts;
  for (int i = 0; i < 2 * numVerts; i++) heightPages[i] = 0.0f;
  for (int i = 0; i < gridVerts.Num(); i++) gridVerts[i].position.z = 0.0f;
}

int kyRenderModelLiquid::RandomInt(int n) {
  // The state advances before the test for 0, so a call uses up one step of the sequence whatever
  // its range.
  randomState = randomState * 69069u + 1u;
  if (n == 0) return 0;
  const int64_t range = n < 0 ? -static_cast<int64_t>(n) : n;
  return static_cast<int>((randomState & 0x7FFF) % range);
}

void kyRenderModelLiquid::AddDrop(int x, int y, bool previousPage) {
  if (!newPage) return;
  float* page = previousPage ? oldPage : newPage;
  // 64-bit arithmetic: the radius comes from the file unchecked.
  const int64_t r = dropRadius;
  int64_t cx = x, cy = y;
  // Keeps the whole drop inside the ring when the grid has room. With seed 0 and the defaults the
  // range is 23: the first states, 1 and 69070, give remainders 1 and 15, so the first drop lands
  // on cell (6, 20).
  if (cx < 0) cx = r + 1 + RandomInt(static_cast<int>(std::max<int64_t>(INT32_MIN, vertsX - 2 * r - 1)));
  if (cy < 0) cy = r + 1 + RandomInt(static_cast<int>(std::max<int64_t>(INT32_MIN, vertsY - 2 * r - 1)));
  // Offsets are trimmed so that cx + dx runs from 1 to vertsX - 2 at most, and likewise for y,
  // even for a centre outside the grid.
  int64_t left = -r, right = r, top = -r, bottom = r;
  if (cx - r < 1) left = 1 - cx;
  if (cx + r > vertsX - 1) right = vertsX - 1 - cx;
  if (cy - r < 1) top = 1 - cy;
  if (cy + r > vertsY - 1) bottom = vertsY - 1 - cy;
  const double r2 = static_cast<double>(r) * r;
  // The upper ends are exclusive. A radius of 0 leaves the loops empty, so the division by r2 is
  // not reached.
  for (int64_t dy = top; dy < bottom; dy++) {
    for (int64_t dx = left; dx < right; dx++) {
      const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
      if (d2 < r2) {
        // A quarter cosine wave: full dropHeight at the centre, 0 at the rim. With radius 4 and
        // height 4, a cell 2 away gains about 2.83.
        const float f = kyMath::Cos16(kyMath::HALF_PI * std::sqrt(static_cast<float>(d2 / r2)));
        page[(cy + dy) * vertsX + (cx + dx)] += dropHeight * f;
      }
    }
  }
}

void kyRenderModelLiquid::Step() {
  simTime = ClampToInt(static_cast<int64_t>(simTime) + updateTics);
  // After the swap oldPage holds the latest heights and newPage those of the tick before, which
  // the filter reads as it overwrites them.
  std::swap(newPage, oldPage);
  // The delay comes from the file: the next drop's time saturates rather than wrapping.
  const int nextDrop = ClampToInt(static_cast<int64_t>(simTime) + static_cast<int64_t>(dropDelay));
  if (simTime > dropDueTime) {
    // The drop goes into the page the filter reads; in the other one it would count as part of the
    // past tick.
    AddDrop(-1, -1, true);
    dropDueTime = nextDrop;
  } else if (simTime < dropDueTime - dropDelay) {
    // A due time more than one delay ahead is pulled back to one delay from now.
    dropDueTime = nextDrop;
  }
  const int w = vertsX;
  // The outer ring is skipped, so its cells stay 0 and all eight neighbours of a filtered cell
  // exist.
  for (int y = 1; y < vertsY - 1; y++) {
    for (int x = 1; x < vertsX - 1; x++) {
      const float* o = oldPage + y * w + x;
      const float h0 = o[0];
      const float n8 = o[-w - 1] + o[-w] + o[-w + 1] + o[-1] + o[1] + o[w - 1] + o[w] + o[w + 1];
      float& out = newPage[y * w + x];
      switch (liquidType) {
        case 0:
          // Twice the average of nine cells minus the height one tick earlier, which carries the
          // motion on. An even height h gives 2h - h = h before density damps it.
          out = ((n8 + h0) * 0.22222222f - out) * density;
          break;
        case 1:
          // The same wave step from the eight neighbours alone: 8h / 4 - h is again h.
          out = (n8 * 0.25f - out) * density;
          break;
        default:
          // A plain average of nine cells with no earlier height in it, so drops spread and sink
          // without swinging back.
          out = (n8 + h0) * 0.11111111f * density;
          break;
      }
    }
  }
}

triSurface_t* kyRenderModelLiquid::BuildSurface(float fraction) {
  for (int i = 0; i < gridVerts.Num(); i++) {
    gridVerts[i].position.z = fraction * newPage[i] + (1.0f - fraction) * oldPage[i];
  }
  triSurface_t* tri = R_AllocStaticTriSurf();
  // The index, silhouette and mirror arrays set below are deformData's own, not copies, and the
  // flag marks them as shared. Only the vertexes belong to this surface.
  tri->sharesDeformInfo = true;
  tri->numIndexes = deformData.numIndexes;
  tri->indexes = deformData.indexes;
  tri->silIndexes = deformData.silIndexes;
  tri->numMirroredVerts = deformData.numMirroredVerts;
  tri->mirroredVerts = deformData.mirroredVerts;
  tri->numSilEdges = deformData.numSilEdges;
  tri->silEdges = deformData.silEdges;
  R_AllocStaticTriSurfVerts(tri, deformData.numOutputVerts);
  // Source vertexes come first and each mirrored duplicate follows them, the order in which the
  // shared indexes refer to them.
  memcpy(tri->verts, gridVerts.Ptr(), static_cast<size_t>(deformData.numSourceVerts) * sizeof(kyDrawVert));
  for (int i = 0; i < deformData.numMirroredVerts; i++) {
    tri->verts[deformData.numSourceVerts + i] = tri->verts[deformData.mirroredVerts[i]];
  }
  tri->numVerts = deformData.numOutputVerts;
  R_BoundTriSurf(tri);
  if (!r_useDeferredTangents.GetBool()) R_DeriveTangents(tri);
  return tri;
}

void kyRenderModelLiquid::InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int) {
  kyRenderEntityLocal::dynamicModelCache_t& cache = entityDef->dynamicModelCache[R_FrameDataSet()];
  delete cache.model;
  // Cleared before the early return, so a model without a grid leaves the entity with nothing to
  // draw rather than a stale pointer.
  cache.model = nullptr;
  std::lock_guard<std::mutex> hold(simulationLock);
  if (deformData.numIndexes == 0) return;
  const int t = view ? view->renderView.time : 0;
  // Whole ticks only; the remainder becomes the blend fraction. At 33 ms a tick, a view time of
  // 100 from 0 gives 3 steps, simTime 99 and a fraction of 1/33.
  int64_t steps = (static_cast<int64_t>(t) - simTime) / updateTics;
  if (steps > 5) {
    // The clock jumps over the surplus without simulating it: from 0 to a time of 500 there are 15
    // ticks, so simTime becomes 330 and five steps take it to 495.
    simTime = ClampToInt(simTime + updateTics * (steps - 5));
    steps = 5;
  }
  for (int64_t i = 0; i < steps; i++) Step();
  triSurface_t* tri = BuildSurface(static_cast<float>(t - simTime) / static_cast<float>(updateTics));
  kyRenderModelStatic* instance = new kyRenderModelStatic;
  instance->AddSurface(modelSurface_t{0, material ? material : R_FindMaterial("_default", true), tri});
  instance->SetBounds(tri->bounds);
  cache.model = instance;
}
