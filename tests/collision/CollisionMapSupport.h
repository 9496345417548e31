// Small maps for the collision builders, assembled in code: boxes and other brushes as a map
// compiler hands them over (sides with their faces), patches, and a walk that checks a finished
// model holds together.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "collision/CollisionCompile.h"
#include "collision/CollisionModelManagerLocal.h"

// Appends a brush of the planes (facing out) to the entity, each side's face cut from its plane
// by the others, wound as the map compiler winds it.
inline void CM_AddBrush(collisionCompileEntity_t& entity, const std::vector<kyPlane>& planes,
                        const kyMaterial* material, int contentsAdd = 0, int contentsRemove = 0) {
  collisionBrushRange_t range;
  range.firstSide = entity.brushSides.Num();
  for (size_t i = 0; i < planes.size(); i++) {
    collisionBrushSide_t side;
    side.plane = planes[i];
    side.material = material;
    side.contentsAdd = contentsAdd;
    side.contentsRemove = contentsRemove;
    kyFixedWinding w;
    w.BaseForPlane(planes[i]);
    for (size_t j = 0; j < planes.size() && w.GetNumPoints(); j++) {
      if (j != i) w.ClipInPlace(-planes[j], 0.0f);
    }
    for (int k = 0; k < w.GetNumPoints(); k++) {
      side.winding.AddPoint(w[k]);
      entity.bounds.AddPoint(w[k].ToVec3());
    }
    entity.brushSides.Append(side);
  }
  range.endSide = entity.brushSides.Num();
  entity.brushes.Append(range);
}

inline std::vector<kyPlane> CM_BoxPlanes(const kyVec3& lo, const kyVec3& hi) {
  return {kyPlane(0, 0, 1, -hi.z), kyPlane(0, 0, -1, lo.z), kyPlane(1, 0, 0, -hi.x),
          kyPlane(-1, 0, 0, lo.x), kyPlane(0, 1, 0, -hi.y), kyPlane(0, -1, 0, lo.y)};
}

inline void CM_AddBox(collisionCompileEntity_t& entity, const kyVec3& lo, const kyVec3& hi,
                      const kyMaterial* material) {
  CM_AddBrush(entity, CM_BoxPlanes(lo, hi), material);
}

// A patch of width x height points; point (i, j) is points[i + j * width].
inline void CM_AddPatch(collisionCompileEntity_t& entity, int width, int height, const std::vector<kyVec3>& points,
                        const kyMaterial* material) {
  collisionPatch_t patch;
  patch.material = material;
  patch.width = width;
  patch.height = height;
  for (const kyVec3& p : points) {
    kyDrawVert v{};
    v.position = p;
    patch.verts.Append(v);
    entity.bounds.AddPoint(p);
  }
  entity.patches.Append(patch);
}

inline collisionCompileEntity_t& CM_NewEntity(collisionCompileRequest_t& request, const char* name = "") {
  request.entities.Append(collisionCompileEntity_t());
  collisionCompileEntity_t& e = request.entities[request.entities.Num() - 1];
  e.name = name;
  e.bounds.Clear();
  return e;
}

// A finished model refers to nothing it does not hold: edge 0 is the dummy, every capacity equals
// its count, every number is in its array and every edge and polygon is alive.
inline void CM_ExpectFinished(const kyCollisionModelLocal& m) {
  SCOPED_TRACE(m.name.c_str());
  EXPECT_EQ(m.maxVertices, m.numVertices);
  EXPECT_EQ(m.maxEdges, m.numEdges);
  EXPECT_EQ(m.maxPolygons, m.numPolygons);
  EXPECT_EQ(m.maxPolygonEdges, m.numPolygonEdges);
  EXPECT_EQ(m.maxBrushes, m.numBrushes);
  EXPECT_EQ(m.maxBrushPlanes, m.numBrushPlanes);
  EXPECT_EQ(m.vertexTexCoords, nullptr);
  EXPECT_EQ(m.wideEdgeVertices, nullptr);
  if (m.numEdges > 0) {
    EXPECT_EQ(m.edges[0].vertexNum[0], 0);
    EXPECT_EQ(m.edges[0].vertexNum[1], 0);
  }
  for (int e = 1; e < m.numEdges; e++) {
    EXPECT_GE(m.edges[e].numUsers, 1) << "edge " << e;
    EXPECT_LT(m.edges[e].vertexNum[0], m.numVertices) << "edge " << e;
    EXPECT_LT(m.edges[e].vertexNum[1], m.numVertices) << "edge " << e;
  }
  int edgeSum = 0;
  for (int p = 0; p < m.numPolygons; p++) {
    const collisionPolygon_t& polygon = m.polygons[p];
    EXPECT_GE(polygon.numEdges, 3) << "polygon " << p;
    EXPECT_LE(polygon.numEdges, 64) << "polygon " << p;
    edgeSum += polygon.numEdges;
    for (int i = 0; i < polygon.numEdges; i++) {
      const int e = m.PolygonEdges(polygon)[i];
      EXPECT_NE(e, 0);
      EXPECT_LT(std::abs(e), m.numEdges);
    }
  }
  EXPECT_EQ(edgeSum, m.numPolygonEdges);
  std::function<void(const collisionNode_t*)> walk = [&](const collisionNode_t* node) {
    for (const collisionRef_t* r = node->polygons; r; r = r->next) EXPECT_LT(r->index, m.numPolygons);
    for (const collisionRef_t* r = node->brushes; r; r = r->next) EXPECT_LT(r->index, m.numBrushes);
    if (node->planeType != -1) {
      walk(node->children[0]);
      walk(node->children[1]);
    }
  };
  ASSERT_NE(m.node, nullptr);
  walk(m.node);
}

// The polygons of a model whose plane normal is n, as (edge count) values.
inline std::vector<int> CM_PolygonsFacing(const kyCollisionModelLocal& m, const kyVec3& n) {
  std::vector<int> out;
  for (int p = 0; p < m.numPolygons; p++) {
    if ((m.polygons[p].plane.Normal() - n).Length() < 0.001f) out.push_back(m.polygons[p].numEdges);
  }
  return out;
}
