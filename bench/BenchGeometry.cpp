// Geometry hot paths against references measured in the same run: winding clipping and splitting
// against plain float Sutherland-Hodgman, frustum culling of bounds against a six-plane test, and the
// triangle bin hash's build and segment traces against Bullet's BVH mesh and Embree.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchGeometryRefs.h"
#include "corelib/geometry/Frustum.h"
#include "corelib/geometry/TriHash.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Math.h"
#include "corelib/math/Random.h"

namespace {

// Has to stay a power of two, since the loops wrap their plane index with a mask of NUM_PLANES -
// 1: step 64 gives plane 0 again and step 65 gives plane 1.
constexpr int NUM_PLANES = 64;

// A round polygon of n points in z = 0 and planes that cut it near its centre at many angles.
struct ClipCase {
  explicit ClipCase(int n) : n(n) {
    for (int i = 0; i < n; i++) {
      // The negative angle lists the points clockwise seen from +z. For n = 4 they are (10, 0),
      // (0, -10), (-10, 0) and (0, 10).
      const float a = -kyMath::TWO_PI * static_cast<float>(i) / static_cast<float>(n);
      const kyVec5 v(10.0f * kyMath::Cos(a), 10.0f * kyMath::Sin(a), 0.0f, 0.5f + 0.5f * kyMath::Cos(a), 0.5f);
      points.push_back(v);
      base.AddPoint(v);
    }
    kyRandom r(7);
    for (int i = 0; i < NUM_PLANES; i++) {
      const float a = kyMath::TWO_PI * r.NextFloat();
      // In z = 0 the cut runs about 3 units from the centre at most, while the square of n = 4,
      // the narrowest polygon used, still reaches 7.07 units at its sides. So the planes cut the
      // polygon rather than miss it.
      planes[i] = kyPlane(kyMath::Cos(a), kyMath::Sin(a), 0.3f * r.NextSignedFloat(), 3.0f * r.NextSignedFloat());
      planes[i].Normalize();
      // Copied after Normalize, so the reference clips with the same coefficients and epsilon
      // means the same distance on both sides.
      for (int k = 0; k < 4; k++) flat[i][k] = planes[i][k];
    }
  }
  int n;
  std::vector<kyVec5> points;
  kyFixedWinding base;
  kyPlane planes[NUM_PLANES];
  float flat[NUM_PLANES][4];
};

// Times one clip per iteration. The input is copied anew each time because ClipInPlace overwrites
// its winding, and the reference pays for the same copy to keep the two comparable.
void WindingClip(benchmark::State& state, bool ours) {
  ClipCase c(static_cast<int>(state.range(0)));
  kyFixedWinding w;
  // Five floats a point, with the four spare points that RefClipPolygon asks for in its output.
  float work[5 * (MAX_POINTS_ON_WINDING + 4)], out[5 * (MAX_POINTS_ON_WINDING + 4)];
  int i = 0;
  for (auto _ : state) {
    const int k = i++ & (NUM_PLANES - 1);
    if (ours) {
      w.SetPointCount(c.n);
      // Fills the points directly instead of through AddPoint. The count is set first, and the
      // copy relies on kyVec5 being five packed floats, which is also the stride the reference
      // reads.
      std::memcpy(&w[0], c.points.data(), sizeof(kyVec5) * c.n);
      w.ClipInPlace(c.planes[k], 0.1f);
      benchmark::DoNotOptimize(w.GetNumPoints());
    } else {
      std::memcpy(work, c.points.data(), sizeof(kyVec5) * c.n);
      benchmark::DoNotOptimize(RefClipPolygon(work, c.n, c.flat[k], 0.1f, out));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Here the input is prepared once, outside the timing: the reference reads it through a const
// pointer, and ours relies on Split leaving c.base as it was for the next plane.
void WindingSplit(benchmark::State& state, bool ours) {
  ClipCase c(static_cast<int>(state.range(0)));
  kyFixedWinding front, back;
  float in[5 * (MAX_POINTS_ON_WINDING + 4)], f[5 * (MAX_POINTS_ON_WINDING + 4)], b[5 * (MAX_POINTS_ON_WINDING + 4)];
  std::memcpy(in, c.points.data(), sizeof(kyVec5) * c.n);
  int i = 0, nf = 0, nb = 0;
  for (auto _ : state) {
    const int k = i++ & (NUM_PLANES - 1);
    if (ours) {
      benchmark::DoNotOptimize(c.base.Split(c.planes[k], 0.1f, front, back));
    } else {
      benchmark::DoNotOptimize(RefSplitPolygon(in, c.n, c.flat[k], 0.1f, f, nf, b, nb));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void WindingClipOurs(benchmark::State& s) { WindingClip(s, true); }
void WindingClipRef(benchmark::State& s) { WindingClip(s, false); }
void WindingSplitOurs(benchmark::State& s) { WindingSplit(s, true); }
void WindingSplitRef(benchmark::State& s) { WindingSplit(s, false); }
// The argument is the polygon's point count, read back through state.range(0). It must not exceed
// MAX_POINTS_ON_WINDING, which sizes the buffers.
BENCHMARK(WindingClipOurs)->Name("WindingClipInPlace/ky")->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(WindingClipRef)->Name("WindingClipInPlace/ref")->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(WindingSplitOurs)->Name("WindingSplit/ky")->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(WindingSplitRef)->Name("WindingSplit/ref")->Arg(4)->Arg(8)->Arg(32);

// A 90-degree frustum looking down +x and boxes scattered around it, about a quarter of them visible.
struct CullCase {
  CullCase() {
    f.origin.Set(0, 0, 0);
    f.axis.Identity();
    f.dNear = 1.0f;
    f.dFar = 1000.0f;
    // Left and up extents equal to the far distance give half angles of atan(1000 / 1000) = 45
    // degrees, hence the 90-degree view. The fields are written directly, so invFar has to be set
    // along with dFar.
    f.dLeft = 1000.0f;
    f.dUp = 1000.0f;
    f.invFar = 1.0f / f.dFar;
    kyPlane p[6];
    // The reference planes are derived from the same frustum, so both tests cull against the same
    // volume. RefCullBox needs their normals to point outward.
    f.ToPlanes(p);
    for (int i = 0; i < 6; i++) {
      for (int k = 0; k < 4; k++) planes[i][k] = p[i][k];
    }
    kyRandom r(11);
    for (int i = 0; i < 4096; i++) {
      const kyVec3 c(1000.0f * r.NextSignedFloat(), 1000.0f * r.NextSignedFloat(), 1000.0f * r.NextSignedFloat());
      // Half sizes run from 1 to 21 units, so no box is empty or inverted.
      const kyVec3 e(1.0f + 20.0f * r.NextFloat(), 1.0f + 20.0f * r.NextFloat(), 1.0f + 20.0f * r.NextFloat());
      boxes.push_back(kyBounds(c - e, c + e));
    }
  }
  kyFrustum f;
  float planes[6][4];
  std::vector<kyBounds> boxes;
};

void FrustumCull(benchmark::State& state, bool ours) {
  // Static, so the boxes are built once and shared by both variants, however often the library
  // calls this function to settle its iteration count.
  static CullCase c;
  for (auto _ : state) {
    int culled = 0;
    for (const kyBounds& b : c.boxes) {
      culled += ours ? c.f.CullBounds(b) : RefCullBox(c.planes, &b[0].x, &b[1].x);
    }
    benchmark::DoNotOptimize(culled);
  }
  // One iteration walks the whole list, so the rate is counted in boxes, 4096 an iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.boxes.size()));
}
void FrustumCullOurs(benchmark::State& s) { FrustumCull(s, true); }
void FrustumCullRef(benchmark::State& s) { FrustumCull(s, false); }
BENCHMARK(FrustumCullOurs)->Name("FrustumCullBounds/ky");
BENCHMARK(FrustumCullRef)->Name("FrustumCullBounds/ref");

// The largest height field 16-bit indexes address: 256 x 256 vertices two units apart, 130,050
// triangles facing up, with rolling hills.
struct HeightField {
  // 256 * 256 vertices make 65535 the highest index, the last one uint16_t holds. A larger side
  // would wrap in the cast below.
  static constexpr int SIDE = 256;
  // Takes world coordinates, not grid steps, so the segments can be placed relative to the
  // surface. The result stays within -8 and 8.
  static float Height(float x, float y) {
    return 6.0f * kyMath::Sin(x * 0.035f) * kyMath::Cos(y * 0.025f) + 2.0f * kyMath::Sin(x * 0.155f + y * 0.085f);
  }
  HeightField() {
    for (int y = 0; y < SIDE; y++) {
      for (int x = 0; x < SIDE; x++) {
        kyDrawVert v;
        // Clears the vertex fields that are not set here, so the hash is not built from
        // indeterminate values.
        std::memset(&v, 0, sizeof(v));
        v.position.Set(2.0f * x, 2.0f * y, Height(2.0f * x, 2.0f * y));
        verts.push_back(v);
        flat.insert(flat.end(), {v.position.x, v.position.y, v.position.z});
      }
    }
    for (int y = 0; y + 1 < SIDE; y++) {
      for (int x = 0; x + 1 < SIDE; x++) {
        const int v00 = y * SIDE + x, v10 = v00 + 1, v01 = v00 + SIDE, v11 = v01 + 1;
        // Two triangles a cell, clockwise seen from above. The first cell gives 0, 256, 1 and 1,
        // 256, 257. Both index lists get the same order, so the meshes match triangle for
        // triangle.
        for (int i : {v00, v01, v10, v10, v01, v11}) {
          indexes.push_back(static_cast<uint16_t>(i));
          wide.push_back(i);
        }
      }
    }
    kyRandom r(3);
    for (int i = 0; i < 4096; i++) {
      // Short: four units down through the surface, slightly slanted, as a foot or a decal probe
      // traces. Long: across a quarter of the field.
      const float x = 10.0f + 490.0f * r.NextFloat(), y = 10.0f + 490.0f * r.NextFloat();
      const float h = Height(x, y);
      shortSegs.push_back({kyVec3(x, y, h + 2.0f), kyVec3(x + 0.5f * r.NextSignedFloat(), y + 0.5f * r.NextSignedFloat(), h - 2.0f)});
      const float a = kyMath::TWO_PI * r.NextFloat();
      // Starts above the highest possible point, 8, and ends below the lowest, -8. Starts lie
      // between 10 and 500 on a field of 0 to 510, so a long segment can run past the edge and
      // miss.
      longSegs.push_back({kyVec3(x, y, 20.0f), kyVec3(x + 120.0f * kyMath::Cos(a), y + 120.0f * kyMath::Sin(a), -10.0f)});
    }
  }
  struct Segment {
    kyVec3 start, end;
  };
  std::vector<kyDrawVert> verts;
  std::vector<float> flat;
  std::vector<uint16_t> indexes;
  std::vector<int> wide;
  std::vector<Segment> shortSegs, longSegs;
};

// Built on the first call and shared by the mesh benchmarks. They call it before their timed loop,
// so its cost is not measured.
const HeightField& Field() {
  static HeightField field;
  return field;
}

// 128 bins: about 12 triangles a bin column on this field; 64 builds faster and traces slower.
constexpr int BINS_PER_AXIS = 128;

// A negative kind selects our hash; other values are a RefMeshKind. Freeing is timed on both
// sides: the hash is destroyed at the end of its block, and the reference is freed explicitly.
void MeshBuild(benchmark::State& state, int kind) {
  const HeightField& h = Field();
  for (auto _ : state) {
    if (kind < 0) {
      kyTriHash hash(h.verts.data(), static_cast<int>(h.verts.size()), h.indexes.data(), static_cast<int>(h.indexes.size()),
                     BINS_PER_AXIS);
      benchmark::DoNotOptimize(hash.GetNumLinks());
    } else {
      RefMesh* m = RefMeshBuild(static_cast<RefMeshKind>(kind), h.flat.data(), static_cast<int>(h.verts.size()), h.wide.data(),
                                static_cast<int>(h.wide.size() / 3));
      RefMeshFree(m);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(h.indexes.size() / 3));
}

// Builds one structure before the loop, so that only the traces are timed. Exactly one of hash and
// ref is set, and the loop picks its path by that.
void MeshTrace(benchmark::State& state, int kind, bool longSegments) {
  const HeightField& h = Field();
  const std::vector<HeightField::Segment>& segs = longSegments ? h.longSegs : h.shortSegs;
  kyTriHash* hash = nullptr;
  RefMesh* ref = nullptr;
  if (kind < 0) {
    hash = new kyTriHash(h.verts.data(), static_cast<int>(h.verts.size()), h.indexes.data(), static_cast<int>(h.indexes.size()),
                         BINS_PER_AXIS);
  } else {
    ref = RefMeshBuild(static_cast<RefMeshKind>(kind), h.flat.data(), static_cast<int>(h.verts.size()), h.wide.data(),
                       static_cast<int>(h.wide.size() / 3));
  }
  size_t i = 0;
  int hits = 0;
  kyDrawVert result;
  for (auto _ : state) {
    // The mask matches the 4096 segments HeightField makes for each list; change both together,
    // and keep the count a power of two.
    const HeightField::Segment& s = segs[i++ & 4095];
    if (hash) {
      hits += hash->TraceSegment(s.start, s.end, result);
    } else {
      // A miss is negative, so a hit right at the start, fraction 0, still counts.
      hits += RefMeshTrace(ref, &s.start.x, &s.end.x) >= 0.0f;
    }
  }
  benchmark::DoNotOptimize(hits);
  // Reported so that the variants can be compared: similar rates show that they answer the same
  // queries.
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  delete hash;
  // RefMeshFree reads the mesh's kind and so needs the null check, which delete does not.
  if (ref) RefMeshFree(ref);
}

void BuildOurs(benchmark::State& s) { MeshBuild(s, -1); }
void BuildBullet(benchmark::State& s) { MeshBuild(s, REF_BULLET); }
void BuildEmbree(benchmark::State& s) { MeshBuild(s, REF_EMBREE); }
void ShortOurs(benchmark::State& s) { MeshTrace(s, -1, false); }
void ShortBullet(benchmark::State& s) { MeshTrace(s, REF_BULLET, false); }
void ShortEmbree(benchmark::State& s) { MeshTrace(s, REF_EMBREE, false); }
void LongOurs(benchmark::State& s) { MeshTrace(s, -1, true); }
void LongBullet(benchmark::State& s) { MeshTrace(s, REF_BULLET, true); }
void LongEmbree(benchmark::State& s) { MeshTrace(s, REF_EMBREE, true); }
BENCHMARK(BuildOurs)->Name("TriHashBuild/ky")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildBullet)->Name("TriHashBuild/ref_bullet")->Unit(benchmark::kMillisecond);
BENCHMARK(BuildEmbree)->Name("TriHashBuild/ref_embree")->Unit(benchmark::kMillisecond);
BENCHMARK(ShortOurs)->Name("TriHashTraceShort/ky");
BENCHMARK(ShortBullet)->Name("TriHashTraceShort/ref_bullet");
BENCHMARK(ShortEmbree)->Name("TriHashTraceShort/ref_embree");
BENCHMARK(LongOurs)->Name("TriHashTraceLong/ky");
BENCHMARK(LongBullet)->Name("TriHashTraceLong/ref_bullet");
BENCHMARK(LongEmbree)->Name("TriHashTraceLong/ref_embree");

}  // namespace

BENCHMARK_MAIN();
