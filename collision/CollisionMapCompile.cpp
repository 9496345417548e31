// A map's collision models: loaded from its collision files, or compiled from the map's entities
// and written to them, the world split into pieces when it outgrows the 16-bit numbers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "renderer/Material.h"

extern kyCVar cm_showCompiledModelstats;
int CM_CollisionContents(const kyMaterial* material);

namespace {

// A larger range is divided at once, without building a trial piece. A range within this count
// still has to pass the vertex and edge limits.
constexpr int MAX_PIECE_POLYGONS = 60000;

int BeginStep(const collisionCompileRequest_t& request, const char* text, int total) {
  // Progress callbacks are optional; without one the handle is 0 and the compile runs on
  // unchanged.
  return request.beginStep ? request.beginStep(request.userData, text, 0, total) : 0;
}

void EndStep(const collisionCompileRequest_t& request, int handle) {
  if (request.endStep) request.endStep(request.userData, handle, 1);
}

bool HasSurfaceTypeMap(const kyMaterial* material) {
  return material && (material->GetSurfaceTypeMap() || material->surfaceTypeMap);
}

// Joins the stored boxes of polygons and brushes; two opposite corners are enough for each box. A
// model with neither returns the bounds just as Clear leaves them.
kyBounds PolygonAndBrushBounds(const kyCollisionModelLocal* model) {
  kyBounds b;
  b.Clear();
  for (int i = 0; i < model->numPolygons; i++) {
    const kyBoundsShort& s = model->polygons[i].bounds;
    b.AddPoint(kyVec3(s.b[0][0], s.b[0][1], s.b[0][2]));
    b.AddPoint(kyVec3(s.b[1][0], s.b[1][1], s.b[1][2]));
  }
  for (int i = 0; i < model->numBrushes; i++) {
    const kyBoundsShort& s = model->brushes[i].bounds;
    b.AddPoint(kyVec3(s.b[0][0], s.b[0][1], s.b[0][2]));
    b.AddPoint(kyVec3(s.b[1][0], s.b[1][1], s.b[1][2]));
  }
  return b;
}

}  // namespace

// Creates an empty model with a single leaf as root and points the shared vertex and edge hashes
// at its sizes. buildTexCoords must be set before the call, as it decides whether texture
// coordinates are allocated. Counts below 1 are raised to 1.
kyCollisionModelLocal* kyCollisionModelManagerLocal::NewBuildModel(const char* name, int vertices, int edges) {
  kyCollisionModelLocal* model = AllocModel();
  model->name = name;
  model->node = AllocNode(model, 8);
  model->node->planeType = -1;
  model->maxVertices = vertices > 0 ? vertices : 1;
  model->vertices = static_cast<kyVec3*>(Mem_ClearedAlloc(model->maxVertices * static_cast<int>(sizeof(kyVec3))));
  if (buildTexCoords) {
    model->vertexTexCoords = static_cast<float*>(Mem_ClearedAlloc(model->maxVertices * 2 * static_cast<int>(sizeof(float))));
  }
  model->maxEdges = edges > 0 ? edges : 1;
  model->edges = static_cast<collisionEdge_t*>(Mem_ClearedAlloc(model->maxEdges * static_cast<int>(sizeof(collisionEdge_t))));
  // Two 32-bit vertex numbers per edge, because a world can outgrow 16 bits before it is split.
  model->wideEdgeVertices = static_cast<int32_t*>(Mem_ClearedAlloc(model->maxEdges * 2 * 4));
  model->isConvex = false;
  AllocBuildState();
  vertexHash->ResizeIndex(model->maxVertices);
  edgeHash->ResizeIndex(model->maxEdges);
  return model;
}

void kyCollisionModelManagerLocal::PrintSummedStats() const {
  kyCollisionModelLocal totals;
  for (const kyCollisionModelLocal* model : models) totals.AddStats(*model);
  common->Printf("collision data:\n");
  common->Printf("%6i models\n", models.Num());
  PrintModelStats(totals);
}

void kyCollisionModelManagerLocal::LoadMap(const char* mapName, bool forceReload) {
  kyStr worldName;
  BuildModelName(worldName, mapName, "worldMap");
  // The world model stands for the whole map: if it is already present, nothing is loaded unless a
  // reload is forced.
  if (FindModel(worldName.c_str()) && !forceReload) return;
  AllocBuildState();
  LoadMapCollisionFiles(mapName ? mapName : "");
  FreeBuildState();
}

void kyCollisionModelManagerLocal::LoadMapCollisionFiles(const char* mapName) {
  const auto start = std::chrono::steady_clock::now();
  // The binary file is preferred; the other loader runs only when the binary one reports failure,
  // and the time printed covers both attempts.
  if (!LoadCollisionModelFile_Binary(mapName)) LoadCollisionModelFile(mapName);
  const double msec = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  PrintSummedStats();
  common->Printf("%.0f msec to load collision data.\n", msec);
}

void kyCollisionModelManagerLocal::CompileMapCollision(const collisionCompileRequest_t& request) {
  // The list must start empty, because BuildEntityModels treats the first model as the world, both
  // for its name and for splitting. The world entity therefore has to come first in the request.
  ClearModels();
  AllocBuildState();
  if (request.procNodes.Num() > 0) CopyProcNodes(&request.procNodes[0], request.procNodes.Num());
  for (int i = 0; i < request.entities.Num(); i++) BuildEntityModels(request, request.entities[i]);
  FreeProcNodes();
  const int handle = BeginStep(request, kyStr::FormatTemp("Writing '%s'", request.fileName.c_str()), 0);
  WriteCollisionModelsToFile(request.fileName.c_str());
  WriteCollisionModelsToFile_Binary(request.fileName.c_str());
  EndStep(request, handle);
  FreeBuildState();
  PrintSummedStats();
  if (cm_showCompiledModelstats.GetBool()) WriteCollisionStats();
}

// Builds one entity's geometry into a model, splits it if needed, and finishes each piece into
// models. An entity without brush sides, patches or model references yields nothing.
void kyCollisionModelManagerLocal::BuildEntityModels(const collisionCompileRequest_t& request,
                                                     const collisionCompileEntity_t& entity) {
  ResetBuildHashes(entity.bounds);
  if (entity.brushSides.Num() == 0 && entity.patches.Num() == 0 && entity.modelRefs.Num() == 0) return;
  // The name comes from the model key, then from the entity's own name, and for worldspawn or a
  // nameless entity from its position: the first model is the world, later ones are inline.
  kyStr name = entity.spawnArgs.GetString("model");
  if (name.Length() == 0) {
    if (entity.name.Length() && entity.name.CompareNoCase("worldspawn") != 0) {
      name = entity.name;
    } else {
      name = models.Num() == 0 ? "worldMap" : "inline model";
    }
  }
  // One material with a surface type map is enough to keep texture coordinates for the whole
  // model. The flag has to be settled before NewBuildModel reads it.
  bool keep = false;
  for (int i = 0; i < entity.brushSides.Num() && !keep; i++) keep = HasSurfaceTypeMap(entity.brushSides[i].material);
  for (int i = 0; i < entity.patches.Num() && !keep; i++) keep = HasSurfaceTypeMap(entity.patches[i].material);
  buildTexCoords = keep;

  int vertices = 0, edges = 0;
  for (int i = 0; i < entity.patches.Num(); i++) {
    const int a = entity.patches[i].width, b = entity.patches[i].height;
    vertices += a * b;
    // Grid edges plus one diagonal per cell: a 3 by 3 patch has 9 vertices and 3 * 2 + 2 * 5 = 16
    // edges.
    edges += a * (b - 1) + (a - 1) * (2 * b - 1);
  }
  for (int i = 0; i < entity.brushes.Num(); i++) {
    const int n = entity.brushes[i].endSide - entity.brushes[i].firstSide;
    // Counts for a solid with three edges meeting at each corner: a box with 6 sides gives 8
    // vertices and 12 edges.
    vertices += 2 * n - 4;
    edges += 3 * n - 6;
  }
  kyCollisionModelLocal* model = NewBuildModel(name.c_str(), vertices, edges);
  // Brushes count twice because they are walked twice, once for the brushes themselves and once
  // for their polygons.
  const int total = entity.modelRefs.Num() + entity.patches.Num() + 2 * entity.brushes.Num();
  const int handle = BeginStep(request, kyStr::FormatTemp("Processing '%s'", name.c_str()), total);
  int counter = 0;
  auto progress = [&]() {
    if (counter % 50 == 0 && request.stepProgress) request.stepProgress(request.userData, handle, counter);
    counter++;
  };

  buildPrimitiveNum = model->primitiveCount;
  for (int i = 0; i < entity.brushes.Num(); i++) {
    BrushFromMapBrush(model, entity, i);
    buildPrimitiveNum++;
    progress();
  }
  model->primitiveCount += buildPrimitiveNum;
  GrowCheckCache(mainQuery->checkCache, *model);
  buildPrimitiveNum = model->primitiveCount;
  for (int i = 0; i < entity.brushes.Num(); i++) {
    PolygonsFromMapBrush(model, entity, i);
    buildPrimitiveNum++;
    progress();
  }
  for (int i = 0; i < entity.patches.Num(); i++) {
    const collisionPatch_t& patch = entity.patches[i];
    if (patch.material && CM_CollisionContents(patch.material) != 0) {
      PolygonsFromMapPatch(model, patch, patch.material, i, patch.contentsAdd, patch.contentsRemove);
    }
    // The number and the progress move on even for a patch that was skipped, so the counter still
    // reaches the total.
    buildPrimitiveNum++;
    progress();
  }
  for (int i = 0; i < entity.modelRefs.Num(); i++) {
    const collisionModelRef_t& ref = entity.modelRefs[i];
    LoadModelFromRenderModel(ref.name.c_str(), ref.contentsAdd, ref.contentsRemove, model, ref.axis, ref.origin, false);
    buildPrimitiveNum++;
    progress();
  }
  model->primitiveCount += buildPrimitiveNum;

  kyList<kyCollisionModelLocal*> pieces(16);
  // Vertex numbers are unsigned 16-bit, while edge numbers give up one bit to direction, hence
  // 65536 against 32768. Only the first model may be split; a later one goes on whole and is left
  // to the limit check in FinalizeModel.
  if (models.Num() > 0 || (model->numVertices < 65536 && model->numEdges < 32768)) {
    pieces.Append(model);
  } else {
    const int split = BeginStep(request, "Subdividing", 0);
    SplitModel(pieces, model);
    EndStep(request, split);
  }
  for (int i = 0; i < pieces.Num(); i++) {
    kyCollisionModelLocal* piece = pieces[i];
    // The hashes serve one model at a time and after a split still describe the last piece built,
    // so they are refilled for each piece before it is finished.
    ResetBuildHashes(PolygonAndBrushBounds(piece));
    RehashModel(piece);
    // A piece with fewer than 16 polygons gets no tree built for it.
    if (piece->numPolygons >= 16) BuildNodeTree(piece, piece->node);
    const int finish = BeginStep(request, kyStr::FormatTemp("Finishing '%s%d'", name.c_str(), i), 0);
    bool kept = false;
    if (piece->numVertices > 0 || piece->numBrushes > 0) {
      GrowCheckCache(mainQuery->checkCache, *piece);
      kept = FinalizeModel(piece);
    }
    // models takes ownership of a kept piece; an empty or refused one is released here.
    if (kept) {
      models.Append(piece);
    } else {
      piece->Clear();
      delete piece;
    }
    EndStep(request, finish);
  }
  EndStep(request, handle);
}

// Spreads the polygons over pieces, then gives each brush to one piece. The source model is
// consumed, so the caller must not touch it afterwards.
void kyCollisionModelManagerLocal::SplitModel(kyList<kyCollisionModelLocal*>& out, kyCollisionModelLocal* model) {
  std::vector<int> indexes(static_cast<size_t>(model->numPolygons));
  for (int i = 0; i < model->numPolygons; i++) indexes[static_cast<size_t>(i)] = i;
  model->bounds = PolygonAndBrushBounds(model);
  SplitPolygonRange(out, model, 0, model->numPolygons, indexes.data());
  for (int b = 0; b < model->numBrushes && out.Num() > 0; b++) {
    const collisionBrush_t& brush = model->brushes[b];
    kyVec3 centre;
    for (int a = 0; a < 3; a++) centre[a] = (brush.bounds.b[0][a] + brush.bounds.b[1][a]) * 0.5f;
    auto area = [](const kyBounds& bb) {
      const kyVec3 d = bb[1] - bb[0];
      return 2.0f * (d.x * d.y + d.y * d.z + d.z * d.x);
    };
    int chosen = 0;
    // The piece bounds were taken from polygons alone, so earlier brushes do not influence where
    // later ones go.
    float chosenDist = out[0]->bounds.ShortestDistance(centre);
    for (int p = 1; p < out.Num(); p++) {
      const float dist = out[p]->bounds.ShortestDistance(centre);
      // A later piece has to beat the whole-unit floor of the best distance: against 5.7, a
      // distance of 5.3 loses and 4.9 wins. If the centre lies within several pieces, the one with
      // the smallest surface is taken.
      if (dist < std::floor(chosenDist) ||
          (dist < 0.0001f && area(out[p]->bounds) < area(out[chosen]->bounds))) {
        chosen = p;
        chosenDist = dist;
      }
    }
    kyCollisionModelLocal* piece = out[chosen];
    collisionBrush_t* copy = AllocBrush(piece, brush.numPlanes);
    CopyBrush(copy, &model->brushes[b]);
    AddBrushRef(piece, piece->node, static_cast<int>(copy - piece->brushes));
  }
  model->Clear();
  delete model;
}

// Builds a piece from the range and keeps it if it fits; otherwise the piece is discarded and the
// range is halved along its longest axis. Real counts are needed because shared vertexes and edges
// cannot be told from the polygon count.
void kyCollisionModelManagerLocal::SplitPolygonRange(kyList<kyCollisionModelLocal*>& out,
                                                     kyCollisionModelLocal* source, int first, int end,
                                                     int* indexes) {
  if (end - first <= MAX_PIECE_POLYGONS) {
    ResetBuildHashes(source->bounds);
    const bool keep = buildTexCoords;
    // The piece must have texture coordinates exactly when the source does, whatever the current
    // setting, which is restored after the allocation.
    buildTexCoords = source->vertexTexCoords != nullptr;
    kyCollisionModelLocal* piece =
        NewBuildModel(kyStr::FormatTemp("%s%d", source->name.c_str(), out.Num()), 3, 3);
    buildTexCoords = keep;
    piece->primitiveCount = source->primitiveCount;
    for (int i = first; i < end; i++) CopyPolygonToModel(piece, source, indexes[i]);
    piece->bounds = PolygonAndBrushBounds(piece);
    if (piece->numVertices < 65536 && piece->numEdges < 32768) {
      out.Append(piece);
      return;
    }
    piece->Clear();
    delete piece;
  }
  // A single polygon cannot be divided further, so the recursion ends here; with two or more, both
  // halves are non-empty.
  if (end - first < 2) return;
  kyBounds b;
  b.Clear();
  for (int i = first; i < end; i++) {
    const kyBoundsShort& s = source->polygons[indexes[i]].bounds;
    b.AddPoint(kyVec3(s.b[0][0], s.b[0][1], s.b[0][2]));
    b.AddPoint(kyVec3(s.b[1][0], s.b[1][1], s.b[1][2]));
  }
  const kyVec3 size = b[1] - b[0];
  const int axis = size.z > std::max(size.x, size.y) ? 2 : (size.y > size.x ? 1 : 0);
  // Polygons of equal centres keep the order they had: a row of a mesh's cells shares one centre,
  // and an unstable sort would scatter the row's neighbours through the piece's arrays and
  // reference blocks, which the queries then read a cache line each.
  std::stable_sort(indexes + first, indexes + end, [&](int p, int q) {
    const kyBoundsShort& a = source->polygons[p].bounds;
    const kyBoundsShort& c = source->polygons[q].bounds;
    // The sum of both limits is twice the centre, which orders the same way without halving.
    return a.b[0][axis] + a.b[1][axis] < c.b[0][axis] + c.b[1][axis];
  });
  // Halved by count, not by position: 100000 polygons become two ranges of 50000, each small
  // enough for a trial piece.
  const int mid = (first + end) / 2;
  SplitPolygonRange(out, source, first, mid, indexes);
  SplitPolygonRange(out, source, mid, end, indexes);
}
