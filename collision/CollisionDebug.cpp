// What developers use to look at and measure collision data: the cm_ drawing and self-test
// variables, the drawing of a placed model into the game's render world, the timed self-test and
// the polygon-density statistics file.
#include <cstdio>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/host/CVar.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Random.h"
#include "corelib/math/Rotation.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/util/Timer.h"
#include "framework/session/Session.h"
#include "renderer/Material.h"
#include "renderer/RenderWorld.h"

namespace {

// Offers the command's first argument followed by each contents name.
void CompleteContentsName(const kyCmdArgs& args, argCompletionCallback_t callback) {
  // The prefix goes in front of every name, so each suggestion handed to the callback is a whole
  // command line rather than the bare name.
  const char* first = args.Argc() > 0 ? args.Argv(0) : "";
  char text[1024];
  // The list of names ends with a null pointer, which is the loop's only stop. The buffer is
  // overwritten for the next name, so the text a callback is given holds only during that call.
  for (const char** name = kyCollisionModelManagerLocal::ContentsNames(); *name; name++) {
    std::snprintf(text, sizeof(text), "%s %s", first, *name);
    callback(text);
  }
}

constexpr int CVF_SYSTEM_BOOL = CVF_SYSTEM | CVF_BOOL;
constexpr int CVF_SYSTEM_FLOAT = CVF_SYSTEM | CVF_FLOAT;
constexpr int CVF_SYSTEM_INTEGER = CVF_SYSTEM | CVF_INTEGER;

}  // namespace

// The value is text made of contents names. DrawModel turns it into the bits of drawMask, and only
// after the variable has changed. The same name list serves as the variable's value list and feeds
// the completion.
kyCVar cm_drawMask("cm_drawMask", "none", CVF_SYSTEM, "collision mask", kyCollisionModelManagerLocal::ContentsNames(),
                   CompleteContentsName);
// Four numbers that DrawModel parses into drawColor. They colour the filled polygons and the edges
// that are neither internal nor used by more than two polygons.
kyCVar cm_drawColor("cm_drawColor", "1 0 0 .5", CVF_SYSTEM, "color used to draw the collision models");
kyCVar cm_drawFilled("cm_drawFilled", "0", CVF_SYSTEM_BOOL, "draw filled polygons");
kyCVar cm_drawFilledMinArea("cm_drawFilledMinArea", "0", CVF_SYSTEM_FLOAT, "draw filled polygons above min area");
kyCVar cm_drawFilledMaxArea("cm_drawFilledMaxArea", "0", CVF_SYSTEM_FLOAT, "draw filled polygons below min area");
kyCVar cm_drawInternal("cm_drawInternal", "1", CVF_SYSTEM_BOOL, "draw internal edges green");
// The value is the length at which normals are drawn, for polygons and edges alike; 0 turns them
// off.
kyCVar cm_drawNormals("cm_drawNormals", "0", CVF_SYSTEM_FLOAT, "draw polygon and edge normals");
kyCVar cm_drawIndices("cm_drawIndices", "0", CVF_SYSTEM_BOOL, "draw primitive indices");
kyCVar cm_drawIndexScale("cm_drawIndexScale", "0.02", CVF_SYSTEM_FLOAT, "scale of primitive indices");
kyCVar cm_backFaceCull("cm_backFaceCull", "0", CVF_SYSTEM_BOOL, "cull back facing polygons");
kyCVar cm_debugCollision("cm_debugCollision", "0", CVF_SYSTEM_BOOL, "debug the collision detection");
kyCVar cm_debugSetParms("cm_debugSetParms", "1", CVF_SYSTEM_BOOL, "debug set parameters");
kyCVar cm_debugTranslation("cm_debugTranslation", "1", CVF_SYSTEM_BOOL, "debug translation failure");
kyCVar cm_debugRotation("cm_debugRotation", "1", CVF_SYSTEM_BOOL, "debug rotation failure");
kyCVar cm_drawSTMUsage("cm_drawSTMUsage", "0", CVF_SYSTEM_BOOL,
                       "draw filled polygons for triangles using surface types maps");
kyCVar cm_drawTextureVectors("cm_drawTextureVectors", "0", CVF_SYSTEM_FLOAT, "draw texture vectors");
// The switch of the whole self-test: RunCollisionTest returns at once while it is 0.
kyCVar cm_testCollision("cm_testCollision", "0", CVF_SYSTEM_BOOL, "");
kyCVar cm_testTranslation("cm_testTranslation", "1", CVF_SYSTEM_BOOL, "");
kyCVar cm_testRotation("cm_testRotation", "1", CVF_SYSTEM_BOOL, "");
// An index into the manager's model list, checked against the list's size before use.
kyCVar cm_testModel("cm_testModel", "0", CVF_SYSTEM_INTEGER, "");
// How many sweeps are timed as one measurement. The printed milliseconds are for all of them
// together.
kyCVar cm_testTimes("cm_testTimes", "1000", CVF_SYSTEM_INTEGER, "");
kyCVar cm_testRandomMany("cm_testRandomMany", "0", CVF_SYSTEM_BOOL, "");
// Written by the test while cm_testWalk is on and read while it is off, so switching the walk off
// keeps testing the last place visited, rounded to two decimals.
kyCVar cm_testOrigin("cm_testOrigin", "0 0 0", CVF_SYSTEM, "");
// Acts once: the test clears its statistics and sets the variable back to 0.
kyCVar cm_testReset("cm_testReset", "0", CVF_SYSTEM_BOOL, "");
// The three minimums and then the three maximums. The default is a box 32 wide, 32 deep and 64
// high with its bottom at z 0.
kyCVar cm_testBox("cm_testBox", "-16 -16 0 16 16 64", CVF_SYSTEM, "");
kyCVar cm_testBoxRotation("cm_testBoxRotation", "0 0 0", CVF_SYSTEM, "");
kyCVar cm_testWalk("cm_testWalk", "1", CVF_SYSTEM_BOOL, "");
kyCVar cm_testLength("cm_testLength", "1024", CVF_SYSTEM_FLOAT, "");
kyCVar cm_testRadius("cm_testRadius", "64", CVF_SYSTEM_FLOAT, "");
kyCVar cm_testAngle("cm_testAngle", "60", CVF_SYSTEM_FLOAT, "");

// One DrawModel call: the model as placed, the view in model space and where the drawing goes.
struct collisionDraw_t {
  const kyCollisionModelLocal* model;
  kyVec3 origin;
  kyMat3 axis;
  // Worked out once per DrawModel call so that an unrotated model skips the matrix product for
  // every point.
  bool rotated;
  kyVec3 viewOrigin;  // model space
  // Stays in world space, unlike viewOrigin, because it only orients and offsets the numbers,
  // which are placed at world positions.
  kyMat3 viewAxis;
  // Half the side of the cube around the view in which polygons are drawn; 0 means no limit.
  float radius;
  int lifetime;
  kyRenderWorld* world;
  // Holds a stamp per polygon and per edge. One whose stamp equals the current check count was
  // already drawn in this call.
  collisionCheckCache_t* cache;

  // Model space to world space: turn first, then move. DrawModel does the opposite for the view
  // position, so the two must change together.
  kyVec3 ToWorld(const kyVec3& p) const { return (rotated ? p * axis : p) + origin; }
  kyVec3 DirectionToWorld(const kyVec3& d) const { return rotated ? d * axis : d; }
  kyVec3 Vertex(int vertexNum) const { return ToWorld(model->vertices[vertexNum]); }
};

namespace {

// The library's colours as the render world takes them.
kyVec4 Colour(const float (&c)[4]) { return kyVec4(c[0], c[1], c[2], c[3]); }

// The text is turned by the view's axis so that it faces the viewer. Sixteen characters hold any
// 32-bit integer, the longest being eleven characters and the terminator.
void DrawNumber(const collisionDraw_t& draw, int number, const kyVec3& at, const kyVec4& color) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d", number);
  draw.world->DrawText(text, at, cm_drawIndexScale.GetFloat(), color, draw.viewAxis, 1, draw.lifetime);
}

// The polygon's corners in reverse winding order, in world space, each with the texture
// coordinates of the surface-type lookup when texCoords is set.
void ReversedWinding(const collisionDraw_t& draw, const collisionPolygon_t& polygon, bool texCoords,
                     kyFixedWinding& winding) {
  // The caller reuses one winding for several drawings, so old points have to go first.
  winding.Clear();
  const int16_t* edges = draw.model->PolygonEdges(polygon);
  for (int i = polygon.numEdges - 1; i >= 0; i--) {
    // The polygon stores signed edge numbers, and the start vertex of each edge gives one corner.
    // Walking the list backwards turns corners A, B, C into C, B, A.
    const kyVec3& local = draw.model->vertices[draw.model->EdgeStartVertex(edges[i])];
    const kyVec3 p = draw.ToWorld(local);
    float st[2] = {0.0f, 0.0f};
    // The lookup takes the model-space corner, not the placed one, so the coordinates do not
    // change with the model's placement.
    if (texCoords) CM_SurfaceTexCoords(polygon, local, st);
    winding.AddPoint(kyVec5(p.x, p.y, p.z, st[0], st[1]));
  }
}

}  // namespace

void kyCollisionModelManagerLocal::DrawModel(kyCollisionModel* model, const kyVec3& modelOrigin,
                                             const kyMat3& modelAxis, const kyVec3& viewOrigin,
                                             const kyMat3& viewAxis, float radius, int lifetime) {
  kyRenderWorld* world = gameSession ? gameSession->GameRenderWorld() : nullptr;
  // The cast is unchecked: a caller must pass a model of this manager's own type.
  const kyCollisionModelLocal* local = static_cast<const kyCollisionModelLocal*>(model);
  // The main query is required too, because its check cache holds the stamps of the walk.
  if (!world || !local || !local->node || !mainQuery) return;
  // The text is parsed only after a change. If it holds fewer than four numbers, the remaining
  // parts of drawColor keep their earlier values.
  if (cm_drawColor.IsModified()) {
    std::sscanf(cm_drawColor.GetString(), "%f %f %f %f", &drawColor.x, &drawColor.y, &drawColor.z, &drawColor.w);
    cm_drawColor.ClearModified();
  }
  if (cm_drawMask.IsModified()) {
    drawMask = ContentsFromString(cm_drawMask.GetString());
    cm_drawMask.ClearModified();
  }
  // Brings the view into model space by undoing the placement: subtract the origin, then take the
  // dot product with each axis row. With rows (0,1,0), (-1,0,0), (0,0,1), origin (10,0,0) and view
  // (10,5,0), the difference (0,5,0) becomes (5,0,0).
  const kyVec3 relative = viewOrigin - modelOrigin;
  collisionDraw_t draw{local,    modelOrigin, modelAxis, CM_AxisIsRotated(modelAxis),
                       kyVec3(relative * modelAxis[0], relative * modelAxis[1], relative * modelAxis[2]),
                       viewAxis, radius,      lifetime,  world,
                       &mainQuery->checkCache};
  // The stamps are indexed by this model's polygon and edge numbers, so the arrays must cover them
  // before the walk begins. The new check count then makes all earlier stamps stale without
  // clearing them.
  GrowCheckCache(*draw.cache, *local);
  NextCheckCount(*draw.cache);
  DebugDrawNode(draw, local->node);
}

// Walks the tree by recursing into the first child and looping on to the second. A polygon can be
// linked from several nodes, which is why it is stamped once drawn.
void kyCollisionModelManagerLocal::DebugDrawNode(const collisionDraw_t& draw, const collisionNode_t* node) {
  const kyVec3& view = draw.viewOrigin;
  const float radius = draw.radius;
  while (node) {
    for (const collisionRef_t* ref = node->polygons; ref; ref = ref->next) {
      const collisionPolygon_t& polygon = draw.model->polygons[ref->index];
      // Compares bounds with a cube around the view, axis by axis. With the view at x 100 and a
      // radius of 50, a polygon spanning x 160 to 200 is skipped because 160 is beyond 150.
      if (radius != 0.0f) {
        bool far = false;
        for (int a = 0; a < 3 && !far; a++) {
          far = polygon.bounds.b[0][a] > view[a] + radius || polygon.bounds.b[1][a] < view[a] - radius;
        }
        if (far) continue;
      }
      if (draw.cache->polygonStamp[ref->index] == draw.cache->checkCount) continue;
      // One shared contents bit is enough to be drawn; an empty mask draws nothing.
      if (!(polygon.contents & drawMask)) continue;
      DebugDrawPolygon(draw, ref->index);
      draw.cache->polygonStamp[ref->index] = draw.cache->checkCount;
    }
    if (node->planeType == -1) return;
    const int a = node->planeType;
    // Both sides are visited when the cube touches the splitting plane, else only the view's side.
    // With the plane at 64 and a radius of 16, a view at 70 visits both children, one at 90 only
    // child 0 and one at 40 only child 1.
    if (radius == 0.0f || (view[a] <= node->planeDist + radius && view[a] >= node->planeDist - radius)) {
      DebugDrawNode(draw, node->children[0]);
      node = node->children[1];
    } else {
      node = node->children[view[a] > node->planeDist + radius ? 0 : 1];
    }
  }
}

// The facing test and the centre are worked out in model space, and only what is drawn is moved to
// the world.
void kyCollisionModelManagerLocal::DebugDrawPolygon(const collisionDraw_t& draw, int polygonNum) {
  const kyCollisionModelLocal& model = *draw.model;
  const collisionPolygon_t& polygon = model.polygons[polygonNum];
  const int16_t* edges = model.PolygonEdges(polygon);
  const kyVec3& normal = polygon.plane.Normal();
  if (cm_backFaceCull.GetBool()) {
    // Either end of the first edge will do, since both are corners of the polygon; the sign is
    // therefore dropped.
    const kyVec3& first = model.vertices[model.edges[std::abs(static_cast<int>(edges[0]))].vertexNum[0]];
    // The vector runs from the eye to the polygon. When it points the same way as the normal, the
    // polygon shows its back.
    if ((first - draw.viewOrigin) * normal > 0.0f) return;
  }
  kyVec3 localCentre = vec3_zero;
  for (int i = 0; i < polygon.numEdges; i++) localCentre += model.vertices[model.EdgeStartVertex(edges[i])];
  // Divides by the edge count, so a polygon needs at least one edge; the collision file readers
  // insist on three.
  localCentre *= 1.0f / static_cast<float>(polygon.numEdges);
  const kyVec3 centre = draw.ToWorld(localCentre);
  const kyVec3 worldNormal = draw.DirectionToWorld(normal);

  if (cm_drawNormals.GetFloat() != 0.0f) {
    draw.world->DebugArrow(Colour(colorMagenta), centre, centre + worldNormal * cm_drawNormals.GetFloat(), 1, draw.lifetime);
  }
  kyFixedWinding winding;
  if (cm_drawFilled.GetBool()) {
    ReversedWinding(draw, polygon, false, winding);
    const float minArea = cm_drawFilledMinArea.GetFloat(), maxArea = cm_drawFilledMaxArea.GetFloat();
    const float area = winding.GetArea();
    // With both limits at 0 or below there is no filter. Once either is above 0 both apply: limits
    // of 10 and 100 draw an area of 50 but not one of 5 or 200.
    if ((minArea <= 0.0f && maxArea <= 0.0f) || (area >= minArea && area <= maxArea)) {
      draw.world->DebugPolygon(drawColor, winding, draw.lifetime);
    }
  } else {
    for (int i = 0; i < polygon.numEdges; i++) {
      const int edgeNum = std::abs(static_cast<int>(edges[i]));
      // Neighbouring polygons share edges, so an edge is drawn by the first polygon that reaches
      // it and skipped by the others.
      if (draw.cache->edgeStamp[edgeNum] == draw.cache->checkCount) continue;
      draw.cache->edgeStamp[edgeNum] = draw.cache->checkCount;
      DebugDrawEdge(draw, edges[i]);
    }
  }
  if (cm_drawIndices.GetBool()) {
    // The mean of the corners may lie slightly off the plane. Subtracting its distance along the
    // normal puts the number on it: a centre 0.25 above the plane moves back by 0.25.
    DrawNumber(draw, polygonNum, draw.ToWorld(localCentre - normal * polygon.plane.Distance(localCentre)),
               Colour(colorMagenta));
  }
  const kyMaterial* material = CM_MaterialForNumber(polygon.material);
  const bool declaredMap = material && material->GetSurfaceTypeMap();
  const bool binaryMap = material && material->surfaceTypeMap;
  if (cm_drawSTMUsage.GetBool() && (declaredMap || binaryMap)) {
    ReversedWinding(draw, polygon, false, winding);
    // Green stands for a map the material declares and blue for one it only holds in
    // surfaceTypeMap; the declared one wins when both exist.
    draw.world->DebugPolygon(declaredMap ? kyVec4(0.0f, 1.0f, 0.0f, 0.5f) : kyVec4(0.0f, 0.0f, 1.0f, 0.5f), winding,
                             draw.lifetime);
  }
  if (cm_drawTextureVectors.GetFloat() < 0.0f && (declaredMap || binaryMap)) {
    ReversedWinding(draw, polygon, true, winding);
    draw.world->DebugPolygon(Colour(colorWhite), winding, draw.lifetime);
  }
}

void kyCollisionModelManagerLocal::DebugDrawEdge(const collisionDraw_t& draw, int signedEdge) {
  const collisionEdge_t& edge = draw.model->edges[std::abs(signedEdge)];
  if (edge.internal && !cm_drawInternal.GetBool()) return;
  // The sign gives the direction. For edge 3 with vertices 5 and 9, the value 3 runs from 5 to 9
  // and -3 from 9 to 5.
  const kyVec3 a = draw.Vertex(edge.vertexNum[signedEdge < 0 ? 1 : 0]);
  const kyVec3 b = draw.Vertex(edge.vertexNum[signedEdge < 0 ? 0 : 1]);
  const kyVec3 middle = (a + b) * 0.5f;
  // Internal edges take precedence over shared ones, so an internal edge with three users is
  // green, not blue.
  const kyVec4 color = edge.internal ? Colour(colorGreen) : (edge.numUsers > 2 ? Colour(colorBlue) : drawColor);
  draw.world->DebugLine(color, a, b, draw.lifetime);
  if (cm_drawNormals.GetFloat() != 0.0f) {
    draw.world->DebugLine(Colour(colorCyan), middle, middle + draw.DirectionToWorld(edge.normal) * cm_drawNormals.GetFloat(),
                          draw.lifetime);
  }
  if (cm_drawIndices.GetBool()) {
    // Lifts the numbers half a unit along the view's third axis so that they do not sit on the
    // line itself.
    const kyVec3 up = draw.viewAxis[2] * 0.5f;
    DrawNumber(draw, std::abs(signedEdge), middle + up, Colour(colorWhite));
    DrawNumber(draw, edge.vertexNum[signedEdge < 0 ? 1 : 0], a + up, Colour(colorYellow));
    DrawNumber(draw, edge.vertexNum[signedEdge < 0 ? 0 : 1], b + up, Colour(colorYellow));
  }
}

// The axis goes unused: the test needs only the position.
void kyCollisionModelManagerLocal::DebugOutput(const kyVec3& viewOrigin, const kyMat3&) { RunCollisionTest(viewOrigin); }

namespace {

// "%4d" runs, or "%3dK" thousands from 10000 on.
void RunLabel(int runs, char (&label)[16]) {
  if (runs < 10000) {
    std::snprintf(label, sizeof(label), "%4d", runs);
  } else {
    // Whole division drops the rest, so 12500 runs read as 12K.
    std::snprintf(label, sizeof(label), "%3dK", runs / 1000);
  }
}

// A random offset within +-extent on every axis.
kyVec3 RandomOffset(kyRandom& random, float extent) {
  // Separate declarators fix the order x, y, z. As arguments of one call the three draws could be
  // evaluated in any order, and the same seed could give different points.
  const float x = random.NextSignedFloat(), y = random.NextSignedFloat(), z = random.NextSignedFloat();
  return kyVec3(x, y, z) * extent;
}

}  // namespace

void kyCollisionModelManagerLocal::RunCollisionTest(const kyVec3& viewOrigin) {
  if (!cm_testCollision.GetBool()) return;
  if (cm_testReset.GetBool()) {
    translationStats = rotationStats = collisionTestStats_t();
    cm_testReset.SetBool(false);
  }
  kyVec3 origin = vec3_zero;
  if (cm_testWalk.GetBool()) {
    origin = viewOrigin;
    char text[128];
    std::snprintf(text, sizeof(text), "%1.2f %1.2f %1.2f", origin.x, origin.y, origin.z);
    cm_testOrigin.SetString(text);
  } else {
    // Numbers missing from the text leave the zeros set above.
    std::sscanf(cm_testOrigin.GetString(), "%f %f %f", &origin.x, &origin.y, &origin.z);
  }
  kyBounds bounds(vec3_zero, vec3_zero);
  std::sscanf(cm_testBox.GetString(), "%f %f %f %f %f %f", &bounds[0].x, &bounds[0].y, &bounds[0].z, &bounds[1].x,
              &bounds[1].y, &bounds[1].z);
  kyAngles angles(0.0f, 0.0f, 0.0f);
  std::sscanf(cm_testBoxRotation.GetString(), "%f %f %f", &angles.pitch, &angles.yaw, &angles.roll);
  const kyMat3 boxAxis = angles.ToMat3();
  kyTraceModel box;
  box.SetupBox(bounds);

  const int modelNum = cm_testModel.GetInteger();
  if (modelNum < 0 || modelNum >= models.Num()) {
    common->Warning("cm_testModel %d names no collision model (%d models): the collision test is skipped", modelNum,
                    models.Num());
    return;
  }
  kyCollisionModel* model = models[modelNum];
  constexpr int TEST_CONTENTS = 9;  // solid and playerclip
  const int runs = cm_testTimes.GetInteger();
  char label[16];
  RunLabel(runs, label);

  // The box moves down from 10 units above the test origin and turns a quarter about y from 30
  // units beside it. The end points (within cm_testLength of the origin) and rotation origins
  // (within cm_testRadius of the start) come from a generator seeded the same every time, so that
  // each call times the same sweeps: one draw shared by all runs with cm_testRandomMany, else one
  // a run. With both extents 0 the box moves onto the origin and turns about its start.
  const bool shared = cm_testRandomMany.GetBool();
  const float length = cm_testLength.GetFloat(), radius = cm_testRadius.GetFloat();
  // Times the runs of one sweep, each handed its random point within extent of base.
  const auto timeRuns = [&](const char* what, collisionTestStats_t& stats, const kyVec3& base, float extent,
                            const auto& sweep) {
    kyRandom random(0);
    // The first point is drawn before the clock starts, and run 0 uses it. Later points are drawn
    // inside the timed span, so their small cost is part of the result.
    kyVec3 point = base + RandomOffset(random, extent);
    kyTimer timer;
    timer.Start();
    for (int i = 0; i < runs; i++) {
      if (!shared && i > 0) point = base + RandomOffset(random, extent);
      sweep(point);
    }
    timer.Stop();
    // Cut to whole milliseconds. The average printed below is over the calls since the last reset,
    // not over the runs of one call.
    const int t = static_cast<int>(timer.Milliseconds());
    if (t < stats.min) stats.min = t;
    if (t > stats.max) stats.max = t;
    stats.sum += t;
    stats.count++;
    common->Printf("%s %s: %4d milliseconds, (min = %d, max = %d, av = %1.1f)\n", label, what, t, stats.min, stats.max,
                   static_cast<float>(stats.sum) / static_cast<float>(stats.count));
  };
  // Every sweep overwrites the same result and nobody reads it; only the time counts.
  trace_t trace;
  if (cm_testTranslation.GetBool()) {
    const kyVec3 start = origin + kyVec3(0.0f, 0.0f, 10.0f);
    timeRuns("translations", translationStats, origin, length, [&](const kyVec3& end) {
      Translation(&trace, start, end, &box, boxAxis, TEST_CONTENTS, model, vec3_zero, mat3_identity);
    });
  }
  if (cm_testRotation.GetBool()) {
    const kyVec3 start = origin + kyVec3(30.0f, 0.0f, 0.0f);
    timeRuns("rotation", rotationStats, start, radius, [&](const kyVec3& pivot) {
      Rotation(&trace, start, kyRotation(pivot, kyVec3(0.0f, 1.0f, 0.0f), 90.0f), &box, boxAxis, TEST_CONTENTS, model,
               vec3_zero, mat3_identity);
    });
  }
}

void kyCollisionModelManagerLocal::WriteCollisionStats() {
  const char* fileName = "collisionstats.txt";
  kyFile* file = fileSystem->OpenFileWrite(fileName, "fs_savepath");
  if (!file) {
    common->Warning("Could not open '%s'", fileName);
    return;
  }
  // Each load is paired with a free, and the list is cleared so that a second call does not load
  // the same names again. When the file cannot be opened the names stay for the next try.
  for (const kyStr& name : convertedModelNames) FreeModel(LoadModel("", name.c_str()));
  convertedModelNames.Clear();
  file->Printf("Collision Model Name,Density,Count,Volume,Memory\n");
  for (const kyCollisionModelLocal* model : models) {
    const int count = model->numPolygons;
    const kyVec3 size = model->bounds[1] - model->bounds[0];
    // All three sides must be positive. Testing only the product would let two negative sides of
    // empty bounds pass as a real volume.
    const float volume = size.x > 0.0f && size.y > 0.0f && size.z > 0.0f ? size.x * size.y * size.z : 0.0f;
    // Flat or empty bounds print their infinity (or not-a-number without polygons).
    const float density = static_cast<float>(count) * 100.0f / volume;
    file->Printf("%s,%f,%d,%f,%d\n", model->name.c_str(), density, count, volume, model->usedMemory);
  }
  fileSystem->CloseFile(file);
}
