// Triangle surfaces: splitting by a plane into front and back surfaces, and clipping in place.
#include <cmath>
#include <vector>

#include "corelib/geometry/Surface.h"
#include "corelib/Lib.h"

namespace {

// Cuts a triangle surface by a plane, either into two new surfaces (Split) or by dropping the back
// part (ClipInPlace). Both classify the vertices, make one new vertex per crossing edge in
// SplitEdges, then let TriangleCuts name each triangle's cut edges and a SurfaceBuilder emit the
// parts. SplitEdges must run before the first Emit, because the builder takes the split vertices
// to be numbers 0 and up in the output. The front and back values also index the counts, the two
// surfaces, the builders and the edge lists, so they must stay 0 and 1.
enum { VERT_FRONT = 0, VERT_BACK = 1, VERT_ON = 2 };

// The two vectors run parallel to the vertex list; counts is indexed by side value and must start
// at zero, as Classify only adds to it.
struct Classification {
  std::vector<float> dists;
  std::vector<uint8_t> sides;
  int counts[3] = {0, 0, 0};
};

void Classify(const kyList<kyDrawVert>& verts, const kyPlane& plane, float epsilon, Classification& c) {
  const int n = verts.Num();
  c.dists.resize(n);
  c.sides.resize(n);
  for (int i = 0; i < n; i++) {
    const float d = plane.Distance(verts[i].position);
    c.dists[i] = d;
    // A distance of exactly epsilon still counts as on the plane. With epsilon 0.1, a vertex at
    // 0.25 is in front, one at -0.05 is on the plane and one at -0.2 is behind.
    c.sides[i] = d > epsilon ? VERT_FRONT : (d < -epsilon ? VERT_BACK : VERT_ON);
    c.counts[c.sides[i]]++;
  }
}

// True when the triangle's normal does not point against the plane normal (a negative zero
// counts as pointing against it). Without a usable triangle the surface counts as facing.
bool FacesPlane(const kyList<kyDrawVert>& verts, const kyList<uint16_t>& indexes, int first, const kyPlane& plane) {
  if (first + 2 >= indexes.Num()) return true;
  const int n = verts.Num();
  if (indexes[first] >= n || indexes[first + 1] >= n || indexes[first + 2] >= n) return true;
  const kyVec3& p0 = verts[indexes[first]].position;
  const kyVec3& p1 = verts[indexes[first + 1]].position;
  const kyVec3& p2 = verts[indexes[first + 2]].position;
  // This order of the cross product gives the normal on the side from which the triangle looks
  // clockwise: (1,0,0), (0,0,0), (0,1,0) yields (0,0,1) and so faces a plane with normal +z.
  const float v = plane.Normal() * (p0 - p1).Cross(p2 - p1);
  return !std::signbit(v);
}

// Builds the vertex and index lists of one output surface. Split vertices are numbered first;
// an old vertex gets the next free number when an emitted triangle first uses it.
class SurfaceBuilder {
public:
  // Holds references to all three lists, so they must outlive the builder, and the old vertices
  // must not change while it works.
  SurfaceBuilder(const kyList<kyDrawVert>& oldVerts, kyList<kyDrawVert>& outVerts, kyList<uint16_t>& outIndexes)
      : oldVerts(oldVerts), outVerts(outVerts), outIndexes(outIndexes), remap(oldVerts.Num(), -1) {}

  // Corner codes: 0..numOld-1 are old vertices, numOld + i the split vertex i. Returns the index
  // position of the triangle, or -1 when its vertex numbers do not fit 16 bits.
  int Emit(int a, int b, int c) {
    int n[3];
    const int codes[3] = {a, b, c};
    for (int k = 0; k < 3; k++) {
      n[k] = Map(codes[k]);
      // Checked before any index is appended, so a dropped triangle leaves no partial entry and
      // later positions stay multiples of three.
      if (n[k] > 0xFFFF) {
        overflow = true;
        return -1;
      }
    }
    const int pos = outIndexes.Num();
    for (int k = 0; k < 3; k++) outIndexes.Append(static_cast<uint16_t>(n[k]));
    return pos;
  }
  bool overflow = false;

private:
  int Map(int code) {
    const int numOld = oldVerts.Num();
    // With 10 old vertices, code 12 is split vertex 2, which already sits at number 2 of the
    // output.
    if (code >= numOld) return code - numOld;
    // An old vertex is copied once and its number reused, so triangles that shared it still do;
    // vertices that no emitted triangle uses are left out.
    if (remap[code] < 0) {
      remap[code] = outVerts.Num();
      outVerts.Append(oldVerts[code]);
    }
    return remap[code];
  }
  const kyList<kyDrawVert>& oldVerts;
  kyList<kyDrawVert>& outVerts;
  kyList<uint16_t>& outIndexes;
  std::vector<int> remap;
};

}  // namespace

// One interpolated vertex per crossing edge, appended to every output vertex list; returns, per
// edge number, the split vertex number or -1.
static std::vector<int> SplitEdges(const kyList<kyDrawVert>& verts, const kyList<surfaceEdge_t>& edges,
                                   const Classification& c, kyList<kyDrawVert>* out0, kyList<kyDrawVert>* out1) {
  std::vector<int> splitVert(edges.Num(), -1);
  const int numVerts = verts.Num();
  int numSplit = 0;
  for (int e = 0; e < edges.Num(); e++) {
    const int a = edges[e].verts[0], b = edges[e].verts[1];
    if (a < 0 || b < 0 || a >= numVerts || b >= numVerts) continue;
    const int sa = c.sides[a], sb = c.sides[b];
    // An edge that merely touches the plane needs no new vertex, since its on-plane end serves as
    // the cut point.
    if (sa == sb || sa == VERT_ON || sb == VERT_ON) continue;
    kyDrawVert v;
    // The fraction of the way from a to b: distances 3 and -1 give 3 / 4 = 0.75. The two ends lie
    // strictly on opposite sides, so the divisor is not zero.
    kyDrawVert::Interpolate(v, verts[a], verts[b], c.dists[a] / (c.dists[a] - c.dists[b]));
    out0->Append(v);
    // Both outputs get the vertex in the same order, so one split number fits either list.
    if (out1 != nullptr) out1->Append(v);
    splitVert[e] = numSplit++;
  }
  return splitVert;
}

// The split vertex codes of a triangle's three edges (-1 when not cut) and whether its corners
// address real vertices.
static bool TriangleCuts(const kyList<uint16_t>& indexes, const kyList<int>& edgeIndexes, int numVerts,
                         const std::vector<int>& splitVert, int i, int s[3]) {
  for (int k = 0; k < 3; k++) {
    if (indexes[i + k] >= numVerts) return false;
    int e = edgeIndexes[i + k];
    // The sign only tells the walking direction; the split vertex is the same for both triangles
    // on the edge, which keeps the cut free of cracks.
    e = e < 0 ? -e : e;
    s[k] = e < static_cast<int>(splitVert.size()) && splitVert[e] >= 0 ? numVerts + splitVert[e] : -1;
  }
  return true;
}

int kySurface::Split(const kyPlane& plane, float epsilon, kySurface** front, kySurface** back,
                     int* frontOnPlaneEdges, int* backOnPlaneEdges) const {
  *front = nullptr;
  *back = nullptr;
  // The test for vertices and indexes keeps a surface without triangles out of this recursion.
  if (edgeIndexes.Num() != indexes.Num() && verts.Num() > 0 && indexes.Num() > 0) {
    // The edge structure is stale: cut a copy with a fresh one.
    kySurface fresh(*this);
    fresh.GenerateEdgeIndexes();
    return fresh.Split(plane, epsilon, front, back, frontOnPlaneEdges, backOnPlaneEdges);
  }

  Classification c;
  Classify(verts, plane, epsilon, c);
  const int numFront = c.counts[VERT_FRONT], numBack = c.counts[VERT_BACK];
  // Nothing crosses, so the piece is a plain copy and the other pointer stays null. The on-plane
  // edge lists are not written on this path.
  if (numFront > 0 && numBack == 0) {
    *front = new kySurface(*this);
    return kyPlane::SIDE_FRONT;
  }
  if (numFront == 0 && numBack > 0) {
    *back = new kySurface(*this);
    return kyPlane::SIDE_BACK;
  }
  // Every vertex is on the plane, or there are none: the first triangle's facing decides, and an
  // empty surface goes to the front.
  if (numFront == 0 && numBack == 0) {
    if (FacesPlane(verts, indexes, 0, plane)) {
      *front = new kySurface(*this);
      return kyPlane::SIDE_FRONT;
    }
    *back = new kySurface(*this);
    return kyPlane::SIDE_BACK;
  }

  kySurface* surf[2] = {new kySurface(), new kySurface()};
  // Fills both vertex lists before a builder appends old vertices behind the split ones.
  const std::vector<int> splitVert = SplitEdges(verts, edges, c, &surf[0]->verts, &surf[1]->verts);
  SurfaceBuilder builder[2] = {SurfaceBuilder(verts, surf[0]->verts, surf[0]->indexes),
                               SurfaceBuilder(verts, surf[1]->verts, surf[1]->indexes)};
  std::vector<int> onPlane[2];

  const int numVerts = verts.Num();
  // One or two trailing indexes that make no full triangle are ignored.
  const int numIndexes = indexes.Num() - indexes.Num() % 3;
  for (int i = 0; i < numIndexes; i += 3) {
    int s[3];
    if (!TriangleCuts(indexes, edgeIndexes, numVerts, splitVert, i, s)) continue;
    const int p = indexes[i], q = indexes[i + 1], r = indexes[i + 2];
    // One bit per cut edge, in the order p-q, q-r, r-p. Corners at 2, -2 and 1 cut p-q and q-r, so
    // the mask is 3 and q stands alone.
    const int mask = (s[0] >= 0 ? 1 : 0) | (s[1] >= 0 ? 2 : 0) | (s[2] >= 0 ? 4 : 0);
    // X receives the triangle(s) on the side of the named corner, Y the other side.
    int x = 0, tx = -1, ty = -1;
    switch (mask) {
      case 0: {
        const int sp = c.sides[p], sq = c.sides[q], sr = c.sides[r];
        int to;
        // Without a cut edge, front and back corners cannot both occur, so one back corner settles
        // the side. A triangle lying in the plane goes by its facing.
        if (sp == VERT_BACK || sq == VERT_BACK || sr == VERT_BACK) {
          to = 1;
        } else if (sp == VERT_ON && sq == VERT_ON && sr == VERT_ON) {
          to = FacesPlane(verts, indexes, i, plane) ? 0 : 1;
        } else {
          to = 0;
        }
        const int pos = builder[to].Emit(p, q, r);
        if (pos >= 0) {
          // An uncut triangle can still border the cut; an edge with both ends on the plane is
          // recorded by its index position.
          if (sp == VERT_ON && sq == VERT_ON) onPlane[to].push_back(pos);
          if (sq == VERT_ON && sr == VERT_ON) onPlane[to].push_back(pos + 1);
          if (sr == VERT_ON && sp == VERT_ON) onPlane[to].push_back(pos + 2);
        }
        continue;
      }
      // With a single cut edge the opposite corner lies on the plane, here r, and the cut runs
      // from it to the split vertex. The named corner is off the plane, so x is 0 or 1 and x ^ 1
      // is the other side. The first triangle on each side begins with the cut edge, so the
      // position Emit returns is also that edge's position.
      case 1:
        x = c.sides[p];
        tx = builder[x].Emit(s[0], r, p);
        ty = builder[x ^ 1].Emit(r, s[0], q);
        break;
      case 2:
        x = c.sides[q];
        tx = builder[x].Emit(s[1], p, q);
        ty = builder[x ^ 1].Emit(p, s[1], r);
        break;
      // Two cut edges leave one corner alone: it gets one triangle, and the quad across the plane
      // gets two. Only the quad's first triangle touches the cut, so the result of the second Emit
      // is not needed.
      case 3:
        x = c.sides[q];
        tx = builder[x].Emit(s[1], s[0], q);
        ty = builder[x ^ 1].Emit(s[0], s[1], p);
        builder[x ^ 1].Emit(s[1], r, p);
        break;
      case 4:
        x = c.sides[r];
        tx = builder[x].Emit(s[2], q, r);
        ty = builder[x ^ 1].Emit(q, s[2], p);
        break;
      case 5:
        x = c.sides[p];
        tx = builder[x].Emit(s[0], s[2], p);
        ty = builder[x ^ 1].Emit(s[2], s[0], q);
        builder[x ^ 1].Emit(q, r, s[2]);
        break;
      case 6:
        x = c.sides[r];
        tx = builder[x].Emit(s[2], s[1], r);
        ty = builder[x ^ 1].Emit(s[1], s[2], q);
        builder[x ^ 1].Emit(p, q, s[2]);
        break;
      default:  // three cut edges cannot occur with consistent sides
        continue;
    }
    if (tx >= 0) onPlane[x].push_back(tx);
    if (ty >= 0) onPlane[x ^ 1].push_back(ty);
  }
  if (builder[0].overflow || builder[1].overflow) {
    kyLib::Warning("kySurface::Split: more than 65536 vertices, triangles dropped");
  }

  // Edge entries run parallel to the indexes, so the positions collected above address edgeIndexes
  // from here on.
  surf[0]->GenerateEdgeIndexes();
  surf[1]->GenerateEdgeIndexes();
  int* lists[2] = {frontOnPlaneEdges, backOnPlaneEdges};
  for (int k = 0; k < 2; k++) {
    if (lists[k] == nullptr) continue;
    int n = 0;
    for (int pos : onPlane[k]) lists[k][n++] = pos;
    // The end mark takes one entry more than there are edges; the caller's array must have room
    // for it.
    lists[k][n] = -1;
  }
  *front = surf[0];
  *back = surf[1];
  return kyPlane::SIDE_CROSS;
}

bool kySurface::ClipInPlace(const kyPlane& plane, float epsilon, bool keepOn) {
  if (verts.Num() == 0) return false;
  if (edgeIndexes.Num() != indexes.Num()) GenerateEdgeIndexes();

  Classification c;
  Classify(verts, plane, epsilon, c);
  const int numFront = c.counts[VERT_FRONT], numBack = c.counts[VERT_BACK];
  // Nothing lies in front: the surface is emptied if a vertex is behind or if, lying wholly in the
  // plane, its first triangle faces against it.
  if (numFront == 0 && (numBack > 0 || !FacesPlane(verts, indexes, 0, plane))) {
    verts.Clear();
    indexes.Clear();
    edges.Clear();
    edgeIndexes.Clear();
    return false;
  }
  // With no vertex behind, the surface stays as it is, including its vertex numbers.
  if (numBack == 0) return true;

  kyList<kyDrawVert> newVerts(16);
  kyList<uint16_t> newIndexes(16);
  const std::vector<int> splitVert = SplitEdges(verts, edges, c, &newVerts, nullptr);
  SurfaceBuilder builder(verts, newVerts, newIndexes);

  const int numVerts = verts.Num();
  const int numIndexes = indexes.Num() - indexes.Num() % 3;
  for (int i = 0; i < numIndexes; i += 3) {
    int s[3];
    if (!TriangleCuts(indexes, edgeIndexes, numVerts, splitVert, i, s)) continue;
    const int p = indexes[i], q = indexes[i + 1], r = indexes[i + 2];
    const bool pBack = c.sides[p] == VERT_BACK, qBack = c.sides[q] == VERT_BACK, rBack = c.sides[r] == VERT_BACK;
    const int mask = (s[0] >= 0 ? 1 : 0) | (s[1] >= 0 ? 2 : 0) | (s[2] >= 0 ? 4 : 0);
    switch (mask) {
      case 0:
        if (pBack || qBack || rBack) break;
        // Triangles in the plane survive only when the caller asks for them and they face along
        // the plane normal.
        if (c.sides[p] == VERT_ON && c.sides[q] == VERT_ON && c.sides[r] == VERT_ON &&
            !(keepOn && FacesPlane(verts, indexes, i, plane))) {
          break;
        }
        builder.Emit(p, q, r);
        break;
      // A single cut leaves one triangle, on whichever side of the cut vertex the corner in front
      // lies. The on-plane corner belongs to both halves.
      case 1:
        if (!pBack) builder.Emit(p, s[0], r);
        else builder.Emit(s[0], q, r);
        break;
      case 2:
        if (!qBack) builder.Emit(q, s[1], p);
        else builder.Emit(s[1], r, p);
        break;
      // Corner q is alone on its side: in front it leaves one triangle, behind it leaves the quad
      // p, s[0], s[1], r as two. Cases 5 and 6 do the same for p and r.
      case 3:
        if (!qBack) {
          builder.Emit(q, s[1], s[0]);
        } else {
          builder.Emit(p, s[0], s[1]);
          builder.Emit(s[1], r, p);
        }
        break;
      case 4:
        if (!rBack) builder.Emit(r, s[2], q);
        else builder.Emit(s[2], p, q);
        break;
      case 5:
        if (!pBack) {
          builder.Emit(p, s[0], s[2]);
        } else {
          builder.Emit(s[0], q, s[2]);
          builder.Emit(q, r, s[2]);
        }
        break;
      case 6:
        if (!rBack) {
          builder.Emit(r, s[2], s[1]);
        } else {
          builder.Emit(s[2], q, s[1]);
          builder.Emit(p, q, s[2]);
        }
        break;
      default:
        break;
    }
  }
  if (builder.overflow) kyLib::Warning("kySurface::ClipInPlace: more than 65536 vertices, triangles dropped");

  // The old lists are read up to the last Emit, so the new ones take their place only now.
  verts.Swap(newVerts);
  indexes.Swap(newIndexes);
  edges.Clear();
  edgeIndexes.Clear();
  GenerateEdgeIndexes();
  return true;
}
