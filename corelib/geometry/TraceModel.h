// The small convex solid the collision code sweeps: explicit vertices, edges and polygons in fixed
// arrays, so a model is a plain value that can be copied, stored and written without heap memory.
#pragma once

#include "corelib/geometry/Bounds.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"

class kyFile;
class kyMaterial;
class kyWinding;

constexpr int MAX_TRACEMODEL_VERTS = 32;
constexpr int MAX_TRACEMODEL_EDGES = 32;
constexpr int MAX_TRACEMODEL_POLYS = 16;
constexpr int MAX_TRACEMODEL_POLYEDGES = 16;

enum traceModel_t {
  TRM_INVALID = 0,
  TRM_BOX = 1,
  TRM_OCTAHEDRON = 2,
  TRM_DODECAHEDRON = 3,
  TRM_CYLINDER = 4,
  TRM_CONE = 5,
  TRM_BONE = 6,
  TRM_POLYGON = 7,
  TRM_POLYGONVOLUME = 8,
  TRM_CUSTOM = 9
};

// An edge from vertex v[0] to vertex v[1].
struct traceModelEdge_t {
  int v[2];
  kyVec3 normal;
};

// A face: its outward plane (normal·p = dist on it), the bounds of its vertices and its boundary loop
// of signed edge numbers (+e walks edge e from v[0] to v[1], -e backwards), anticlockwise seen from
// the front.
struct traceModelPoly_t {
  kyVec3 normal;
  float dist;
  kyBounds bounds;
  int numEdges;
  int edges[MAX_TRACEMODEL_POLYEDGES];
};

// Turns a polygon's material into the name the file holds, and a name back into a material.
typedef const char* (*traceModelMaterialName_t)(const kyMaterial* material);
typedef const kyMaterial* (*traceModelMaterialFind_t)(const char* name);

class kyTraceModel {
public:
  kyTraceModel() { Clear(); }
  explicit kyTraceModel(const kyBounds& boxBounds) {
    Clear();
    InitBox();
    SetupBox(boxBounds);
  }

  // Shapes. Set-ups that exceed a limit print a "WARNING: " line and clamp; none fails.
  void InitBox();
  void SetupBox(const kyBounds& boxBounds);
  void SetupBox(float size);
  void InitOctahedron();
  void SetupOctahedron(const kyBounds& octBounds);
  void SetupOctahedron(float size);
  void InitDodecahedron();
  void SetupDodecahedron(const kyBounds& dodBounds);
  void SetupDodecahedron(float size);
  // axis 1: along y, 2: along x, anything else: along z.
  void SetupCylinder(const kyBounds& cylBounds, int numSides, float angleOffset = 0.0f, int axis = 0);
  void SetupCylinder(float height, float width, int numSides);
  void SetupCone(const kyBounds& coneBounds, int numSides);
  void SetupCone(float height, float width, int numSides);
  void InitBone();
  void SetupBone(float length, float width);
  // Fewer than three points leave the model invalid (type 0, nothing in use).
  void SetupPolygon(const kyVec3* points, int count);
  void SetupPolygon(const kyWinding& winding);
  void SetupPolygonVolume(const kyWinding& winding, float thickness);
  void SetupTaperedBox(const kyBounds& boxBounds, float widen);

  // Derived data and clean-up.
  int GenerateEdgeNormals();  // returns the number of sharp edges
  void TestConvexity();
  bool IsClosedSurface() const;
  bool ArePolygonsPlanar() const;
  void ClearUnused();
  void ClearPolygonMaterials();

  void Translate(const kyVec3& translation);
  void Rotate(const kyMat3& rotation);
  void Shrink(float margin);

  bool ContainsPoint(const kyVec3& p) const;
  float GetPolygonArea(int polyNum) const;
  // Silhouettes as chains of signed edge numbers in room for MAX_TRACEMODEL_EDGES; return their length.
  int GetSilhouetteEdgesForDirection(const kyVec3& dir, int silEdges[MAX_TRACEMODEL_EDGES]) const;
  int GetSilhouetteEdgesFromOrigin(const kyVec3& origin, int silEdges[MAX_TRACEMODEL_EDGES]) const;
  // Chains the edges whose flag (indexed by edge number 1 .. numEdges) is set.
  int OrderSilhouetteEdges(const int edgeIsSil[MAX_TRACEMODEL_EDGES + 1], int silEdges[MAX_TRACEMODEL_EDGES]) const;

  bool Compare(const kyTraceModel& trm) const;
  bool operator==(const kyTraceModel& trm) const { return Compare(trm); }
  bool operator!=(const kyTraceModel& trm) const { return !Compare(trm); }

  // Mass, centre of mass and inertia about the centre of mass of the solid at the given density; a
  // polygon counts as its 1-unit-thick volume.
  void GetMassProperties(float density, float& mass, kyVec3& centerOfMass, kyMat3& inertiaTensor) const;
  // Builds in out the slab of a polygon model extruded by thickness behind its face.
  void MakePolygonVolume(kyTraceModel& out, float thickness) const;

  void Write(kyFile* file, traceModelMaterialName_t nameOfMaterial) const;
  // Refuses a file whose counts pass the limits, whose edge numbers or vertex numbers point outside
  // the model or which ends early: prints a warning naming the file and returns false, the model
  // untouched.
  bool Read(kyFile* file, traceModelMaterialFind_t materialFromName);

  int type;
  int numVerts;
  kyVec3 verts[MAX_TRACEMODEL_VERTS];
  int numEdges;
  traceModelEdge_t edges[MAX_TRACEMODEL_EDGES + 1];
  int numPolys;
  traceModelPoly_t polys[MAX_TRACEMODEL_POLYS];
  const kyMaterial* polyMaterials[MAX_TRACEMODEL_POLYS];
  kyVec3 offset;
  kyBounds bounds;
  bool isConvex;

private:
  struct volumeIntegrals_t;
  struct projectionIntegrals_t;
  struct polygonIntegrals_t;

  void Clear();
  void SetupPolygonFromPoints(const kyVec3* points, int count);
  void PolyPlaneFromVerts(traceModelPoly_t& poly) const;
  void PolyBoundsFromVerts(traceModelPoly_t& poly) const;
  int EdgeStart(int signedEdge) const { return signedEdge > 0 ? edges[signedEdge].v[0] : edges[-signedEdge].v[1]; }
  int EdgeEnd(int signedEdge) const { return signedEdge > 0 ? edges[signedEdge].v[1] : edges[-signedEdge].v[0]; }
  void SetEdges(const int (*pairs)[2], int count);
  // A fixed topology: kind, counts, edges and polygon entries (entriesPerPoly each), null materials, convex.
  void InitTopology(int kind, int vertCount, const int (*edgePairs)[2], int edgeCount, const int* entries, int polyCount,
                    int entriesPerPoly);
  // Planes and polygon bounds from the vertices, then the model bounds, offset and edge normals.
  void FinishFromVerts(const kyBounds& modelBounds, const kyVec3& center);
  // The end of a set-up that builds its topology from a side count: null materials, bounds, offset,
  // convex, edge normals.
  void FinishSideCountShape(const kyBounds& modelBounds, const kyVec3& center);
  void SetPolyEdges(int poly, const int* entries, int count);

  void ProjectionIntegrals(int polyNum, int a, int b, projectionIntegrals_t& integrals) const;
  void PolygonIntegrals(int polyNum, int a, int b, int c, polygonIntegrals_t& integrals) const;
  void VolumeIntegrals(volumeIntegrals_t& integrals) const;
};
