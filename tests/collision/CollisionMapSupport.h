// Small maps for the collision builders, assembled in code, and a walk that checks a finished
// model holds together.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "tests/collision/CollisionMapBuilder.h"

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
