// Trace model set-ups: boxes, octahedra, dodecahedra, cylinders, cones, bones, polygons, polygon
// volumes and tapered boxes, each with its fixed or side-count topology.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Math.h"

namespace {

// The cube is centred on the origin: size 4 gives -2 to 2 on each axis.
kyBounds CubeBounds(float size) {
  const float h = size * 0.5f;
  return kyBounds(kyVec3(-h, -h, -h), kyVec3(h, h, h));
}

// Box topology shared by the box and the tapered box.
const int BOX_EDGES[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                              {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Entries are edge numbers counted from 1, since 0 could not carry a sign; edge e is row e - 1 of
// the edge table. Face 0 reads -4, -3, -2, -1, which walks vertices 0, 3, 2, 1 and back to 0,
// anticlockwise seen from below. Across the six faces each edge appears once with each sign, so
// neighbouring faces walk their shared edge in opposite directions. The other solids' tables keep
// the same rule.
const int BOX_POLYS[6][4] = {{-4, -3, -2, -1}, {5, 6, 7, 8}, {1, 10, -5, -9},
                             {2, 11, -6, -10}, {3, 12, -7, -11}, {4, 9, -8, -12}};

// Vertices 0 to 5 are the +x, -x, +y, -y, +z and -z tips, in the order SetupOctahedron places
// them. Reordering either one alone would turn faces inside out.
const int OCTAHEDRON_EDGES[12][2] = {{4, 0}, {0, 2}, {2, 4}, {2, 1}, {1, 4}, {1, 3},
                                     {3, 4}, {3, 0}, {5, 2}, {0, 5}, {5, 1}, {5, 3}};
const int OCTAHEDRON_POLYS[8][3] = {{1, 2, 3},   {-3, 4, 5},  {-5, 6, 7},   {-7, 8, -1},
                                    {9, -2, 10}, {11, -4, -9}, {12, -6, -11}, {-10, -8, -12}};

const int DODECAHEDRON_EDGES[30][2] = {
    {0, 8},   {8, 9},   {9, 4},   {4, 16},  {16, 0},  {16, 17}, {17, 2},  {2, 12},  {12, 0},  {2, 10},
    {10, 3},  {3, 13},  {13, 12}, {9, 5},   {5, 15},  {15, 14}, {14, 4},  {3, 19},  {19, 18}, {18, 1},
    {1, 13},  {7, 11},  {11, 6},  {6, 14},  {15, 7},  {1, 8},   {18, 5},  {6, 17},  {11, 10}, {19, 7}};
// Face 0 walks vertices 0, 8, 9, 4, 16. Twelve pentagons have 60 sides, and each edge serves two
// of them, hence the 30 edges, which just fit the limit of 32.
const int DODECAHEDRON_POLYS[12][5] = {
    {1, 2, 3, 4, 5},       {-5, 6, 7, 8, 9},       {-8, 10, 11, 12, 13},    {14, 15, 16, 17, -3},
    {18, 19, 20, 21, -12}, {22, 23, 24, -16, 25},  {-9, -13, -21, 26, -1},  {-26, -20, 27, -14, -2},
    {-4, -17, -24, 28, -6}, {-23, 29, -10, -7, -28}, {-25, -15, -27, -19, 30}, {-30, -18, -11, -29, -22}};

const int BONE_EDGES[9][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};
const int BONE_POLYS[6][3] = {{2, -4, -1}, {3, -5, -2}, {1, -6, -3}, {4, 8, -7}, {5, 9, -8}, {6, 7, -9}};

}  // namespace

// Fills in only what does not depend on size. Planes, polygon bounds and edge normals are still to
// be made once the vertices are known, so a caller must follow this with a set-up that provides
// them.
void kyTraceModel::InitTopology(int kind, int vertCount, const int (*edgePairs)[2], int edgeCount, const int* entries,
                                int polyCount, int entriesPerPoly) {
  type = kind;
  numVerts = vertCount;
  SetEdges(edgePairs, edgeCount);
  numPolys = polyCount;
  for (int i = 0; i < polyCount; i++) {
    // The table is read as one flat run of numbers, so callers pass its first row: with three
    // entries per face, face 2 starts at entry 6.
    SetPolyEdges(i, entries + i * entriesPerPoly, entriesPerPoly);
    polyMaterials[i] = nullptr;
  }
  isConvex = true;
}

// The vertices must be in place before this runs, because each plane is computed from them. The
// model bounds are taken as given and not measured here, so the caller must pass a box that holds
// every vertex.
void kyTraceModel::FinishFromVerts(const kyBounds& modelBounds, const kyVec3& center) {
  for (int i = 0; i < numPolys; i++) {
    PolyPlaneFromVerts(polys[i]);
    PolyBoundsFromVerts(polys[i]);
  }
  bounds = modelBounds;
  offset = center;
  GenerateEdgeNormals();
}

// Unlike FinishFromVerts, this leaves planes and polygon bounds alone: the cylinder and cone loops
// have already filled them in while building the topology.
void kyTraceModel::FinishSideCountShape(const kyBounds& modelBounds, const kyVec3& center) {
  for (int i = 0; i < numPolys; i++) {
    polyMaterials[i] = nullptr;
  }
  bounds = modelBounds;
  offset = center;
  isConvex = true;
  GenerateEdgeNormals();
}

// ---------------------------------------------------------------------------------------------
// Box

void kyTraceModel::InitBox() {
  InitTopology(TRM_BOX, 8, BOX_EDGES, 12, BOX_POLYS[0], 6, 4);
  // The order follows BOX_POLYS: bottom, top, -y, +x, +y, -x. SetupBox writes its distances and
  // face bounds by the same indexes, so the three must change together.
  polys[0].normal.Set(0.0f, 0.0f, -1.0f);
  polys[1].normal.Set(0.0f, 0.0f, 1.0f);
  polys[2].normal.Set(0.0f, -1.0f, 0.0f);
  polys[3].normal.Set(1.0f, 0.0f, 0.0f);
  polys[4].normal.Set(0.0f, 1.0f, 0.0f);
  polys[5].normal.Set(-1.0f, 0.0f, 0.0f);
  // The face normals never change, so the edge normals are made once with the topology.
  GenerateEdgeNormals();
}

void kyTraceModel::SetupBox(const kyBounds& boxBounds) {
  // A model that is already a box keeps its topology, normals and materials; only positions,
  // distances and bounds are rewritten below.
  if (type != TRM_BOX) {
    InitBox();
  }
  const kyVec3& b0 = boxBounds[0];
  const kyVec3& b1 = boxBounds[1];
  for (int i = 0; i < 8; i++) {
    // The x bit is i ^ (i >> 1), so the corners go round in a ring instead of zigzagging: for i =
    // 0, 1, 2, 3 x picks min, max, max, min while y picks min, min, max, max. Corners 4 to 7
    // repeat the ring at the top. BOX_EDGES relies on this order.
    verts[i][0] = boxBounds[(i ^ (i >> 1)) & 1][0];
    verts[i][1] = boxBounds[(i >> 1) & 1][1];
    verts[i][2] = boxBounds[(i >> 2) & 1][2];
  }
  // With normal·p = dist, a face looking down an axis gets the negated coordinate: a box from z =
  // -2 to z = 6 has distances 2 and 6 for its bottom and top.
  polys[0].dist = -b0.z;
  polys[1].dist = b1.z;
  polys[2].dist = -b0.y;
  polys[3].dist = b1.x;
  polys[4].dist = b1.y;
  polys[5].dist = -b0.x;
  // Each face's bounds: the box flattened onto the face.
  const int axes[6] = {2, 2, 1, 0, 1, 0};
  // For each face, 0 takes the box's minimum and 1 its maximum on the axis listed above. Face 3,
  // the +x one, has axis 0 and side 1, so both of its x bounds become the box's maximum x.
  const int sides[6] = {0, 1, 0, 1, 1, 0};
  for (int i = 0; i < 6; i++) {
    polys[i].bounds = boxBounds;
    const float v = boxBounds[sides[i]][axes[i]];
    polys[i].bounds[0][axes[i]] = v;
    polys[i].bounds[1][axes[i]] = v;
  }
  bounds = boxBounds;
  offset = (b0 + b1) * 0.5f;
}

void kyTraceModel::SetupBox(float size) { SetupBox(CubeBounds(size)); }

// ---------------------------------------------------------------------------------------------
// Octahedron

void kyTraceModel::InitOctahedron() { InitTopology(TRM_OCTAHEDRON, 6, OCTAHEDRON_EDGES, 12, OCTAHEDRON_POLYS[0], 8, 3); }

void kyTraceModel::SetupOctahedron(const kyBounds& octBounds) {
  if (type != TRM_OCTAHEDRON) {
    InitOctahedron();
  }
  const kyVec3 c = octBounds.GetCenter();
  // Half extents: each tip lies at the middle of one face of the bounds, so the solid stretches
  // with a box of unequal sides.
  const kyVec3 h = octBounds[1] - c;
  verts[0].Set(c.x + h.x, c.y, c.z);
  verts[1].Set(c.x - h.x, c.y, c.z);
  verts[2].Set(c.x, c.y + h.y, c.z);
  verts[3].Set(c.x, c.y - h.y, c.z);
  verts[4].Set(c.x, c.y, c.z + h.z);
  verts[5].Set(c.x, c.y, c.z - h.z);
  FinishFromVerts(octBounds, c);
}

void kyTraceModel::SetupOctahedron(float size) { SetupOctahedron(CubeBounds(size)); }

// ---------------------------------------------------------------------------------------------
// Dodecahedron

void kyTraceModel::InitDodecahedron() {
  InitTopology(TRM_DODECAHEDRON, 20, DODECAHEDRON_EDGES, 30, DODECAHEDRON_POLYS[0], 12, 5);
}

void kyTraceModel::SetupDodecahedron(const kyBounds& dodBounds) {
  if (type != TRM_DODECAHEDRON) {
    InitDodecahedron();
  }
  const kyVec3 c = dodBounds.GetCenter();
  // The scale makes the outermost vertices touch the bounds: 0.53523314 * 0.93417233 is about 0.5,
  // half the extent. For a box 2 wide, ds is about 1, as about 0.618 and bs about 0.382.
  const kyVec3 s = (dodBounds[1] - dodBounds[0]) * 0.53523314f;
  const float a = 0.57735026f, b = 0.3568221f, d = 0.93417233f;
  const kyVec3 as = s * a, bs = s * b, ds = s * d;
  for (int i = 0; i < 8; i++) {
    // The first eight vertices are the corners of an inner cuboid, with bits 4, 2 and 1 of i
    // negating x, y and z: vertex 3 is (+, -, -).
    verts[i].Set(c.x + ((i & 4) ? -as.x : as.x), c.y + ((i & 2) ? -as.y : as.y), c.z + ((i & 1) ? -as.z : as.z));
  }
  // The other twelve form six pairs, one close to each face of the bounds: 8 and 9 lie on the +y
  // face, 10 and 11 on -y, then +x, -x, +z and -z.
  verts[8].Set(c.x + bs.x, c.y + ds.y, c.z);
  verts[9].Set(c.x - bs.x, c.y + ds.y, c.z);
  verts[10].Set(c.x + bs.x, c.y - ds.y, c.z);
  verts[11].Set(c.x - bs.x, c.y - ds.y, c.z);
  verts[12].Set(c.x + ds.x, c.y, c.z + bs.z);
  verts[13].Set(c.x + ds.x, c.y, c.z - bs.z);
  verts[14].Set(c.x - ds.x, c.y, c.z + bs.z);
  verts[15].Set(c.x - ds.x, c.y, c.z - bs.z);
  verts[16].Set(c.x, c.y + bs.y, c.z + ds.z);
  verts[17].Set(c.x, c.y - bs.y, c.z + ds.z);
  verts[18].Set(c.x, c.y + bs.y, c.z - ds.z);
  verts[19].Set(c.x, c.y - bs.y, c.z - ds.z);
  FinishFromVerts(dodBounds, c);
}

void kyTraceModel::SetupDodecahedron(float size) { SetupDodecahedron(CubeBounds(size)); }

// ---------------------------------------------------------------------------------------------
// Cylinder and cone

void kyTraceModel::SetupCylinder(const kyBounds& cylBounds, int numSides, float angleOffset, int axis) {
  int n = numSides;
  // Three edges per side against a limit of 32 allow at most 10 sides. A request for 11 to 16
  // prints one warning, 17 or more prints both, and each ends at 10 sides: 20 vertices, 30 edges,
  // 12 polygons. Fewer than 3 becomes 3 without a warning.
  if (n <= 2) {
    n = 3;
  } else if (2 * n > MAX_TRACEMODEL_VERTS) {
    kyLib::Printf("WARNING: kyTraceModel::SetupCylinder: too many vertices\n");
    kyLib::Printf("WARNING: kyTraceModel::SetupCylinder: too many sides\n");
    n = 10;
  } else if (3 * n > MAX_TRACEMODEL_EDGES) {
    kyLib::Printf("WARNING: kyTraceModel::SetupCylinder: too many sides\n");
    n = 10;
  }

  // The cosine, sine and up axes are always a cyclic order of x, y, z. Swapping cosine and sine
  // would reverse the ring, and the cross product below would then point the side normals inward.
  int up, cosAxis, sinAxis;
  if (axis == 1) {
    up = 1, cosAxis = 2, sinAxis = 0;
  } else if (axis == 2) {
    up = 0, cosAxis = 1, sinAxis = 2;
  } else {
    up = 2, cosAxis = 0, sinAxis = 1;
  }

  type = TRM_CYLINDER;
  numVerts = 2 * n;
  numEdges = 3 * n;
  numPolys = n + 2;
  const kyVec3 c = cylBounds.GetCenter();
  const kyVec3 h = cylBounds[1] - c;
  for (int i = 0; i < n; i++) {
    // The offset is in degrees. The ring lies on the ellipse inscribed in the bounds: four sides
    // without an offset put vertices at the middles of the bounds' sides, and 45 degrees turns
    // them towards the corners.
    const float angle = static_cast<float>(i) * kyMath::TWO_PI / static_cast<float>(n) + angleOffset * kyMath::DEG2RAD;
    kyVec3& bottom = verts[i];
    bottom[cosAxis] = c[cosAxis] + kyMath::Cos(angle) * h[cosAxis];
    bottom[sinAxis] = c[sinAxis] + kyMath::Sin(angle) * h[sinAxis];
    bottom[up] = c[up] - h[up];
    verts[n + i] = bottom;
    verts[n + i][up] = c[up] + h[up];
  }
  for (int i = 0; i < n; i++) {
    const int next = (i + 1) % n;
    // Edges come in three runs of n: the bottom ring, the top ring and the uprights. With n = 4
    // these are edges 1 to 4, 5 to 8 and 9 to 12.
    edges[i + 1].v[0] = i;
    edges[i + 1].v[1] = next;
    edges[n + 1 + i].v[0] = n + i;
    edges[n + 1 + i].v[1] = n + next;
    edges[2 * n + 1 + i].v[0] = i;
    edges[2 * n + 1 + i].v[1] = n + i;
  }
  for (int i = 0; i < n; i++) {
    const int next = (i + 1) % n;
    traceModelPoly_t& side = polys[i];
    side.numEdges = 4;
    // Along the bottom, up the next upright, back along the top and down its own upright. With n =
    // 4, side 0 is 1, 10, -5, -9, visiting vertices 0, 1, 5, 4. For the last side next wraps to 0
    // and closes the ring.
    side.edges[0] = i + 1;
    side.edges[1] = 2 * n + 1 + next;
    side.edges[2] = -(n + 1 + i);
    side.edges[3] = -(2 * n + 1 + i);
    side.normal = (verts[next] - verts[i]).Cross(verts[n + i] - verts[i]);
    side.normal.Normalize();
    side.dist = side.normal * verts[i];
    side.bounds.Clear();
    side.bounds.AddPoint(verts[i]);
    side.bounds.AddPoint(verts[next]);
    // The two bottom points give the extent across; the span along the axis is written directly,
    // so the top points need not be added.
    side.bounds[0][up] = c[up] - h[up];
    side.bounds[1][up] = c[up] + h[up];
  }
  traceModelPoly_t& bottomCap = polys[n];
  traceModelPoly_t& topCap = polys[n + 1];
  bottomCap.numEdges = n;
  topCap.numEdges = n;
  for (int i = 0; i < n; i++) {
    // The bottom ring is walked backwards, -n to -1, so that this cap's loop is anticlockwise seen
    // from below; the top cap walks its ring forwards.
    bottomCap.edges[i] = -(n - i);
    topCap.edges[i] = n + 1 + i;
  }
  bottomCap.normal.Zero();
  bottomCap.normal[up] = -1.0f;
  bottomCap.dist = -cylBounds[0][up];
  topCap.normal.Zero();
  topCap.normal[up] = 1.0f;
  topCap.dist = cylBounds[1][up];
  // Each cap takes the full rectangle of the bounds flattened to its height, which can be larger
  // than the polygon: with three sides the ring reaches only halfway to the minimum on the cosine
  // axis.
  bottomCap.bounds = cylBounds;
  bottomCap.bounds[1][up] = cylBounds[0][up];
  topCap.bounds = cylBounds;
  topCap.bounds[0][up] = cylBounds[1][up];
  FinishSideCountShape(cylBounds, c);
}

void kyTraceModel::SetupCylinder(float height, float width, int numSides) {
  const float hw = width * 0.5f, hh = height * 0.5f;
  SetupCylinder(kyBounds(kyVec3(-hw, -hw, -hh), kyVec3(hw, hw, hh)), numSides, 0.0f, 0);
}

void kyTraceModel::SetupCone(const kyBounds& coneBounds, int numSides) {
  int n = numSides;
  if (n <= 1) {
    n = 3;
  }
  // All the limits are tested before clamping, so one request can print several warnings: 20 sides
  // pass the edge and the polygon limit. The polygon limit is the tightest, and 15 sides plus the
  // base fill its 16 entries exactly.
  bool clamp = false;
  if (n + 1 > MAX_TRACEMODEL_VERTS) {
    kyLib::Printf("WARNING: kyTraceModel::SetupCone: too many vertices\n");
    clamp = true;
  }
  if (2 * n > MAX_TRACEMODEL_EDGES) {
    kyLib::Printf("WARNING: kyTraceModel::SetupCone: too many edges\n");
    clamp = true;
  }
  if (n + 1 > MAX_TRACEMODEL_POLYS) {
    kyLib::Printf("WARNING: kyTraceModel::SetupCone: too many polygons\n");
    clamp = true;
  }
  if (clamp) {
    n = 15;
  }

  type = TRM_CONE;
  numVerts = n + 1;
  numEdges = 2 * n;
  numPolys = n + 1;
  const kyVec3 c = coneBounds.GetCenter();
  const kyVec3 h = coneBounds[1] - c;
  for (int i = 0; i < n; i++) {
    const float angle = static_cast<float>(i) * kyMath::TWO_PI / static_cast<float>(n);
    verts[i].Set(c.x + kyMath::Cos(angle) * h.x, c.y + kyMath::Sin(angle) * h.y, c.z - h.z);
  }
  verts[n].Set(c.x, c.y, coneBounds[1].z);
  for (int i = 0; i < n; i++) {
    // Edges 1 to n are the base ring; n + 1 to 2n run from each base vertex up to the apex, vertex
    // n.
    edges[i + 1].v[0] = i;
    edges[i + 1].v[1] = (i + 1) % n;
    edges[n + 1 + i].v[0] = i;
    edges[n + 1 + i].v[1] = n;
  }
  for (int i = 0; i < n; i++) {
    const int next = (i + 1) % n;
    traceModelPoly_t& side = polys[i];
    side.numEdges = 3;
    // Along the base, up to the apex from the next vertex, and back down to this one. With n = 4,
    // side 3 is 4, 5, -8, visiting vertices 3, 0, 4.
    side.edges[0] = i + 1;
    side.edges[1] = n + 1 + next;
    side.edges[2] = -(n + 1 + i);
    side.normal = (verts[next] - verts[i]).Cross(verts[n] - verts[i]);
    side.normal.Normalize();
    side.dist = side.normal * verts[i];
    side.bounds.Clear();
    side.bounds.AddPoint(verts[i]);
    side.bounds.AddPoint(verts[next]);
    side.bounds.AddPoint(verts[n]);
  }
  traceModelPoly_t& base = polys[n];
  base.numEdges = n;
  for (int i = 0; i < n; i++) {
    base.edges[i] = -(n - i);
  }
  base.normal.Set(0.0f, 0.0f, -1.0f);
  base.dist = -coneBounds[0].z;
  base.bounds = coneBounds;
  base.bounds[1].z = coneBounds[0].z;
  FinishSideCountShape(coneBounds, c);
}

void kyTraceModel::SetupCone(float height, float width, int numSides) {
  const float hw = width * 0.5f;
  // The apex is at the origin and the base at z = -height, whereas the cylinder made from a height
  // and width is centred on the origin.
  SetupCone(kyBounds(kyVec3(-hw, -hw, -height), kyVec3(hw, hw, 0.0f)), numSides);
}

// ---------------------------------------------------------------------------------------------
// Bone

void kyTraceModel::InitBone() { InitTopology(TRM_BONE, 5, BONE_EDGES, 9, BONE_POLYS[0], 6, 3); }

void kyTraceModel::SetupBone(float length, float width) {
  if (type != TRM_BONE) {
    InitBone();
  }
  const float halfLength = length * 0.5f;
  // Two tips on the z axis joined by a triangle in the plane z = 0. Vertices 2 and 3 mirror each
  // other in x, and the tips mirror each other in z; the normals derived below depend on both
  // symmetries.
  verts[0].Set(0.0f, 0.0f, -halfLength);
  verts[1].Set(0.0f, width * -0.5f, 0.0f);
  verts[2].Set(width * 0.5f, width * 0.25f, 0.0f);
  verts[3].Set(width * -0.5f, width * 0.25f, 0.0f);
  verts[4].Set(0.0f, 0.0f, halfLength);
  // Two faces from their vertices; the rest are their mirror images.
  PolyPlaneFromVerts(polys[0]);
  PolyPlaneFromVerts(polys[1]);
  const kyVec3& n0 = polys[0].normal;
  const kyVec3& n1 = polys[1].normal;
  // Face 2 is face 0 mirrored in x, faces 3 and 4 are faces 0 and 1 mirrored in z, and face 5 is
  // face 0 mirrored in both.
  polys[2].normal.Set(-n0.x, n0.y, n0.z);
  polys[3].normal.Set(n0.x, n0.y, -n0.z);
  polys[4].normal.Set(n1.x, n1.y, -n1.z);
  polys[5].normal.Set(-n0.x, n0.y, -n0.z);
  for (int i = 0; i < numPolys; i++) {
    polys[i].dist = polys[i].normal * verts[EdgeStart(polys[i].edges[0])];
    PolyBoundsFromVerts(polys[i]);
  }
  bounds[0].Set(width * -0.5f, width * -0.5f, -halfLength);
  bounds[1].Set(width * 0.5f, width * 0.25f, halfLength);
  // The offset is the origin, not the centre of the bounds, which lies at y = -width / 8.
  offset.Zero();
  GenerateEdgeNormals();
}

// ---------------------------------------------------------------------------------------------
// Polygons

void kyTraceModel::SetupPolygonFromPoints(const kyVec3* points, int count) {
  if (count < 3) {
    // Not a polygon: nothing in use, so the model contains no faces to trace.
    Clear();
    return;
  }
  int n = count;
  // A flat polygon needs only one edge per point, but its extruded volume needs three, so more
  // than 10 points are cut to the first 10 here already.
  if (3 * count > MAX_TRACEMODEL_EDGES) {
    kyLib::Printf("WARNING: kyTraceModel::SetupPolygon: too many vertices\n");
    n = 10;
  }
  type = TRM_POLYGON;
  numVerts = n;
  numEdges = n;
  numPolys = 2;
  polyMaterials[0] = polyMaterials[1] = nullptr;

  // The first three points alone fix the plane, so they must not lie on one line, and the
  // remaining points are taken to lie on it. Polygon 1 is the same face seen from behind.
  kyVec3 normal = (points[1] - points[0]).Cross(points[2] - points[0]);
  normal.Normalize();
  const float dist = normal * points[0];
  polys[0].normal = normal;
  polys[0].dist = dist;
  polys[1].normal = -normal;
  polys[1].dist = -dist;
  polys[0].numEdges = n;
  polys[1].numEdges = n;
  bounds.Clear();
  offset.Zero();
  for (int i = 0; i < n; i++) {
    const int next = (i + 1) % n;
    verts[i] = points[i];
    edges[i + 1].v[0] = i;
    edges[i + 1].v[1] = next;
    // Points outward within the polygon's plane: for an anticlockwise loop around +z, the edge
    // from (0,0,0) to (1,0,0) gets (0,-1,0). The edge normals are complete here, so
    // GenerateEdgeNormals is not called.
    edges[i + 1].normal = normal.Cross(points[i] - points[next]);
    edges[i + 1].normal.Normalize();
    polys[0].edges[i] = i + 1;
    polys[1].edges[i] = -(n - i);
    bounds.AddPoint(points[i]);
    offset += points[i];
  }
  polys[0].bounds = bounds;
  polys[1].bounds = bounds;
  // The offset is the average of the vertices used, not the centre of the bounds as for the box.
  offset *= 1.0f / static_cast<float>(n);
  isConvex = false;
}

void kyTraceModel::SetupPolygon(const kyVec3* points, int count) { SetupPolygonFromPoints(points, count); }

void kyTraceModel::SetupPolygon(const kyWinding& winding) {
  kyVec3 points[MAX_TRACEMODEL_VERTS];
  int count = winding.GetNumPoints();
  // Past the vertex limit only the first ten points are used (the set-up warns); the rest are not
  // copied.
  const int copied = count < MAX_TRACEMODEL_VERTS ? count : MAX_TRACEMODEL_VERTS;
  for (int i = 0; i < copied; i++) {
    points[i] = winding[i].ToVec3();
  }
  // A longer winding arrives as 32 points, still above the ten-point cut, so the warning is
  // printed all the same.
  SetupPolygonFromPoints(points, count > copied ? copied : count);
}

void kyTraceModel::SetupPolygonVolume(const kyWinding& winding, float thickness) {
  SetupPolygon(winding);
  // A winding with fewer than three points has left the model cleared, and there is nothing to
  // extrude.
  if (type != TRM_POLYGON) return;
  // The winding faces opposite the polygon model, so this lifts the polygon by thickness along its
  // own normal; the extrusion then reaches back onto the winding.
  Translate(winding.GetNormal() * -thickness);
  // The volume is built into this same model, so the polygon is copied first to keep the source
  // intact while the output is written.
  const kyTraceModel polygon = *this;
  polygon.MakePolygonVolume(*this, thickness);
}

// ---------------------------------------------------------------------------------------------
// Tapered box

void kyTraceModel::SetupTaperedBox(const kyBounds& boxBounds, float widen) {
  // Shares the box's topology but not its type: the sides slant, so their normals must come from
  // the vertices, and a later SetupBox sees another type and sets the upright normals afresh.
  InitTopology(TRM_CUSTOM, 8, BOX_EDGES, 12, BOX_POLYS[0], 6, 4);
  const kyVec3& b0 = boxBounds[0];
  const kyVec3& b1 = boxBounds[1];
  verts[0].Set(b0.x, b0.y, b0.z);
  verts[1].Set(b1.x, b0.y, b0.z);
  verts[2].Set(b1.x, b1.y, b0.z);
  verts[3].Set(b0.x, b1.y, b0.z);
  // Only the top is widened: a box from 0 to 10 in x and y with widen 2 keeps its bottom and gets
  // a top from -2 to 12. Each side's top and bottom edges stay parallel, so the sides remain flat.
  verts[4].Set(b0.x - widen, b0.y - widen, b1.z);
  verts[5].Set(b1.x + widen, b0.y - widen, b1.z);
  verts[6].Set(b1.x + widen, b1.y + widen, b1.z);
  verts[7].Set(b0.x - widen, b1.y + widen, b1.z);
  kyBounds grown = boxBounds;
  // The widened top can stick out of the given box, so the bounds grow to hold it; the offset
  // below stays at the original centre.
  for (int i = 0; i < 8; i++) {
    grown.AddPoint(verts[i]);
  }
  FinishFromVerts(grown, (b0 + b1) * 0.5f);
}
