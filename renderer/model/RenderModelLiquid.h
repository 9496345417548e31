// A flat grid whose heights follow a small two-page wave simulation: drops fall at random cells at
// a fixed interval and a 3 × 3 filter spreads or smooths them each tick. Every entity drawing the
// model sees the one simulation.
#pragma once

#include <cstdint>
#include <mutex>

#include "corelib/containers/List.h"
#include "corelib/geometry/DrawVert.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

class kyParser;

// Grids beyond this many vertexes cannot be drawn with 16-bit indexes.
constexpr int LIQUID_MAX_VERTS = 65536;

class kyRenderModelLiquid : public kyRenderModelStatic {
public:
  kyRenderModelLiquid();
  ~kyRenderModelLiquid() override;

  // Reads the parameter file and builds the grid; a file that cannot be opened or holds an invalid
  // value makes the model the default box, which draws nothing as a liquid.
  void InitFromFile(const char* fileName) override;
  // Frees the grid with the static model's surfaces; a later use reads the file again.
  void PurgeModel() override;
  // Restarts the simulation from flat pages, the first drop due at once and the seed's sequence.
  void Reset() override;
  int32_t IsDynamicModel() const override { return 2; }
  kyBounds Bounds(const renderEntity_t* = nullptr) const override { return bounds; }
  // Steps the simulation to the view's time (at most five ticks a call; a longer pause skips
  // ahead) and replaces the calling thread's cached model of the entity with the heights blended
  // between the last two ticks. Any thread may call it: stepping and building hold the model's
  // lock.
  void InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int lod) override;

  // Adds a drop centred on cell (x, y), a random cell for a negative coordinate, to the newest
  // page (or the previous one); it never touches the outer ring of cells.
  void AddDrop(int x, int y, bool previousPage = false);

  // The simulation, for reports and tests.
  int VertsX() const { return vertsX; }
  int VertsY() const { return vertsY; }
  float ScaleX() const { return scaleX; }
  int UpdateTics() const { return updateTics; }
  int DropDelay() const { return static_cast<int>(dropDelay); }
  int LiquidType() const { return liquidType; }
  int SimTime() const { return simTime; }
  float Height(int x, int y) const { return newPage ? newPage[y * vertsX + x] : 0.0f; }
  bool HasGrid() const { return deformData.numIndexes > 0; }

private:
  // Reads the file and builds the grid and its topology; false on any refused value.
  bool LoadGrid();
  bool ParseParameters(kyParser& parser);
  int RandomInt(int n);
  void Step();
  triSurface_t* BuildSurface(float fraction);
  void FreeGrid();

  int vertsX = 32;
  int vertsY = 32;
  float scaleX = 256.0f;
  float scaleY = 256.0f;
  int simTime = 0;
  int liquidType = 0;
  int updateTics = 33;
  int seed = 0;
  uint32_t randomState = 0;
  const kyMaterial* material = nullptr;
  deformInfo_t deformData = {};
  float density = 0.97f;
  float dropHeight = 4.0f;
  int dropRadius = 4;
  float dropDelay = 1000.0f;
  kyList<float> heightPages;
  float* newPage = nullptr;
  float* oldPage = nullptr;
  kyList<kyDrawVert> gridVerts;
  int dropDueTime = 0;
  // The main thread's and the render thread's front ends may both instantiate the model.
  std::mutex simulationLock;
};
