// The hull the view flow keeps of two parts seen through one portal, against a plain hull of the
// parts' points put together: the same points, bit for bit, in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/math/Random.h"
#include "renderer/world/MapGeometry.h"
#include "renderer/world/PortalHull.h"

namespace {

// The hull as the flow first made it: the points in one array, the portal's axes and winding
// worked out on each call.
bool PlainPortalPlaneHull(const areaPortal_t* portal, const kyVec3* points, int n, kyVec3* hull, int room,
                          int& count) {
  const kyVec3& normal = portal->plane.Normal();
  int drop = 0;
  for (int i = 1; i < 3; i++) {
    if (std::fabs(normal[i]) > std::fabs(normal[drop])) drop = i;
  }
  const int u = (drop + 1) % 3, v = (drop + 2) % 3;
  if (n > 2 * MAX_POINTS_ON_WINDING) return false;
  double pu[2 * MAX_POINTS_ON_WINDING], pv[2 * MAX_POINTS_ON_WINDING];
  for (int i = 0; i < n; i++) pu[i] = points[i][u], pv[i] = points[i][v];
  int order[2 * MAX_POINTS_ON_WINDING];
  for (int i = 0; i < n; i++) {
    int j = i;
    while (j > 0 && (pu[order[j - 1]] > pu[i] || (pu[order[j - 1]] == pu[i] && pv[order[j - 1]] > pv[i]))) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = i;
  }
  auto cross = [&](int o, int a, int b) {
    return (pu[a] - pu[o]) * (pv[b] - pv[o]) - (pv[a] - pv[o]) * (pu[b] - pu[o]);
  };
  int out[4 * MAX_POINTS_ON_WINDING + 2];
  int k = 0;
  for (int s = 0; s < n; s++) {
    while (k >= 2 && cross(out[k - 2], out[k - 1], order[s]) <= 0.0) k--;
    out[k++] = order[s];
  }
  for (int s = n - 2, lower = k + 1; s >= 0; s--) {
    while (k >= lower && cross(out[k - 2], out[k - 1], order[s]) <= 0.0) k--;
    out[k++] = order[s];
  }
  if (n > 1) k--;
  if (k > room) return false;
  const kyWinding& w = *portal->w;
  double area = 0.0;
  for (int i = 0; i < w.GetNumPoints(); i++) {
    const kyVec5& a = w[i];
    const kyVec5& b = w[(i + 1) % w.GetNumPoints()];
    area += static_cast<double>(a.ToVec3()[u]) * b.ToVec3()[v] - static_cast<double>(b.ToVec3()[u]) * a.ToVec3()[v];
  }
  for (int i = 0; i < k; i++) hull[i] = points[out[area < 0.0 ? k - 1 - i : i]];
  count = k;
  return true;
}

// A portal in a plane along one axis or leaning, wound either way, and points in its plane.
struct testPortal_t {
  kyGrowingWinding w;
  areaPortal_t portal{};
  kyVec3 normal;
  float dist = 0.0f;
  int drop = 0;

  testPortal_t(kyRandom& random, int kind, bool clockwise) {
    switch (kind) {
      case 0: normal = kyVec3(1, 0, 0); break;
      case 1: normal = kyVec3(0, -1, 0); break;
      case 2: normal = kyVec3(0, 0, 1); break;
      default:
        normal = kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat() + 0.1f);
        normal.Normalize();
    }
    dist = random.NextSignedFloat() * 300.0f;
    for (int i = 1; i < 3; i++) {
      if (std::fabs(normal[i]) > std::fabs(normal[drop])) drop = i;
    }
    const int corners = 3 + random.NextInt() % 4;
    for (int k = 0; k < corners; k++) {
      const float angle = (clockwise ? -k : k) * 2.0f * kyMath::PI / corners;
      w.AddPoint(At(200 * std::cos(angle), 200 * std::sin(angle)));
    }
    portal.w = &w;
    w.GetPlane(portal.plane);
    portal.hullAxes = R_PortalHullAxes(portal);
  }
  // The point of the plane at (u, v), its dropped coordinate from the plane (or given).
  kyVec3 At(float pu, float pv) const {
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    kyVec3 p;
    p[u] = pu;
    p[v] = pv;
    p[drop] = (dist - normal[u] * pu - normal[v] * pv) / normal[drop];
    return p;
  }
};

// A part as the flow sees one: a convex polygon wound as the portal is (or the other way, or in no
// order), with points repeated, points added within its edges, tiny bends and equal coordinates.
std::vector<kyVec3> RandomPart(kyRandom& random, const testPortal_t& portal, bool clockwise, int n) {
  std::vector<kyVec3> part;
  const float cu = random.NextSignedFloat() * 100.0f, cv = random.NextSignedFloat() * 100.0f;
  const float ru = 1.0f + random.NextFloat() * 150.0f, rv = 1.0f + random.NextFloat() * 150.0f;
  const int shape = random.NextInt() % 6;
  for (int k = 0; k < n; k++) {
    float pu, pv;
    if (shape == 0) {  // a box: runs of equal u and of equal v
      const int side = 4 * k / n;
      const float t = random.NextFloat();
      pu = side == 0 ? cu - ru : side == 2 ? cu + ru : cu - ru + 2 * ru * t;
      pv = side == 1 ? cv - rv : side == 3 ? cv + rv : cv - rv + 2 * rv * t;
    } else if (shape == 1) {  // any order
      pu = cu + ru * random.NextSignedFloat();
      pv = cv + rv * random.NextSignedFloat();
    } else {
      const float angle = (clockwise ? -k : k) * 2.0f * kyMath::PI / n;
      pu = cu + ru * std::cos(angle);
      pv = cv + rv * std::sin(angle);
      if (shape == 2) pu += random.NextSignedFloat() * 1e-5f;  // bent by rounding
    }
    part.push_back(portal.At(pu, pv));
  }
  const int extras = random.NextInt() % 4;
  for (int e = 0; e < extras && !part.empty(); e++) {
    const int at = random.NextInt() % static_cast<int>(part.size());
    kyVec3 p = part[at];
    switch (random.NextInt() % 3) {
      case 0:  // the same point again
        break;
      case 1:  // the same (u, v), another dropped coordinate
        p[portal.drop] += 1.0f;
        break;
      default: {  // within the edge to the next point
        const kyVec3& q = part[(at + 1) % part.size()];
        p = portal.At(0.5f * (p[(portal.drop + 1) % 3] + q[(portal.drop + 1) % 3]),
                      0.5f * (p[(portal.drop + 2) % 3] + q[(portal.drop + 2) % 3]));
      }
    }
    part.insert(part.begin() + at + 1, p);
  }
  return part;
}

// Both the wide path (where the processor has it) and the plain one.
void ExpectSameHull(const testPortal_t& portal, const std::vector<kyVec3>& a, const std::vector<kyVec3>& b) {
  std::vector<kyVec3> all(a);
  all.insert(all.end(), b.begin(), b.end());
  const int n = static_cast<int>(all.size());
  std::vector<kyVec3> plain(n + 1);
  int plainCount = -1;
  if (!PlainPortalPlaneHull(&portal.portal, all.data(), n, plain.data(), n, plainCount)) plainCount = -1;
  for (const bool lanes : {true, false}) {
    SCOPED_TRACE(lanes ? "lanes" : "plain");
    R_UsePortalHullLanesAVX2(lanes);
    std::vector<kyVec3> ours(n + 1);
    const int count = R_PortalPlaneHull(portal.portal.hullAxes, a.data(), static_cast<int>(a.size()), b.data(),
                                        static_cast<int>(b.size()), ours.data());
    R_UsePortalHullLanesAVX2(true);
    ASSERT_EQ(count, plainCount) << a.size() << " + " << b.size() << " points";
    if (count > 0) {
      ASSERT_EQ(std::memcmp(ours.data(), plain.data(), count * sizeof(kyVec3)), 0);
    }
  }
}

// A convex polygon in (u, v) cut by the line through (pu, pv) along (du, dv): the part on the
// line's left (or right), the crossings worked out in float from the first point of each edge.
std::vector<kyVec3> CutPart(const testPortal_t& portal, const std::vector<float>& us, const std::vector<float>& vs,
                            float pu, float pv, float du, float dv, bool left) {
  std::vector<kyVec3> part;
  const int n = static_cast<int>(us.size());
  auto side = [&](int i) {
    const float s = du * (vs[i] - pv) - dv * (us[i] - pu);
    return left ? s : -s;
  };
  for (int i = 0; i < n; i++) {
    const int j = (i + 1) % n;
    const float si = side(i), sj = side(j);
    if (si >= 0) part.push_back(portal.At(us[i], vs[i]));
    if ((si > 0 && sj < 0) || (si < 0 && sj > 0)) {
      const float t = si / (si - sj);
      part.push_back(portal.At(us[i] + t * (us[j] - us[i]), vs[i] + t * (vs[j] - vs[i])));
    }
  }
  return part;
}

}  // namespace

TEST(PortalHull, TwoPartsGiveThePlainHullOfTheirPointsBitForBit) {
  kyRandom random(37);
  for (int i = 0; i < 6000; i++) {
    SCOPED_TRACE(i);
    const testPortal_t portal(random, i % 4, i % 8 >= 4);
    const bool clockwise = i % 8 >= 4 ? i % 16 != 1 : i % 16 == 1;  // mostly as the portal is wound
    std::vector<kyVec3> a = RandomPart(random, portal, clockwise, random.NextInt() % 9);
    std::vector<kyVec3> b = RandomPart(random, portal, clockwise, random.NextInt() % 9);
    // Parts through one portal often share its corners.
    const int shared = random.NextInt() % 3;
    for (int s = 0; s < shared && !a.empty(); s++) {
      b.insert(b.begin() + random.NextInt() % (b.size() + 1), a[random.NextInt() % a.size()]);
    }
    ExpectSameHull(portal, a, b);
  }
}

TEST(PortalHull, UnusualPointsGiveThePlainHull) {
  kyRandom random(5);
  const testPortal_t portal(random, 2, false);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const kyVec3 p0 = portal.At(0, 0), p1 = portal.At(10, 0), p2 = portal.At(10, 10), p3 = portal.At(0, 10);
  struct Case {
    const char* what;
    std::vector<kyVec3> a, b;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one point", {p0}, {}},
      {"one point in the second part", {}, {p1}},
      {"one point twice", {p0}, {p0}},
      {"two points", {p0}, {p2}},
      {"all on one line", {p0, p1}, {portal.At(5, 0), portal.At(20, 0)}},
      {"signed zeros", {kyVec3(-0.0f, -0.0f, 0), p1, p2}, {kyVec3(0.0f, 0.0f, 0), p3}},
      {"a NaN", {p0, p1, kyVec3(nan, 3, 0)}, {p2, p3}},
      {"NaNs and a point", {kyVec3(nan, nan, 0)}, {p2, kyVec3(1, nan, 0), p0}},
      {"infinities", {p0, kyVec3(std::numeric_limits<float>::infinity(), 1, 0)}, {p2, p3}},
      {"a box of infinities",
       {kyVec3(-inf, -inf, 0), kyVec3(inf, -inf, 0)},
       {kyVec3(inf, inf, 0), kyVec3(-inf, inf, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameHull(portal, c.a, c.b);
  }
  // More points than the hull takes: refused, as before.
  std::vector<kyVec3> many(MAX_POINTS_ON_WINDING + 1, p1);
  std::vector<kyVec3> rest(MAX_POINTS_ON_WINDING, p2);
  kyVec3 hull[2 * MAX_POINTS_ON_WINDING + 1];
  EXPECT_EQ(R_PortalPlaneHull(portal.portal.hullAxes, many.data(), static_cast<int>(many.size()), rest.data(),
                              static_cast<int>(rest.size()), hull),
            -1);
  ExpectSameHull(portal, std::vector<kyVec3>(MAX_POINTS_ON_WINDING, p1), rest);
}

// Two parts that together make a portal whose sides lie along the axes: mostly its corners come
// back, but a crossing a hair off a side, a corner cut by a hair, a copy of a corner off the plane
// or a point outside make another hull, which must still be the plain one point for point.
TEST(PortalHull, PartsOfABoxPortalGiveThePlainHull) {
  kyRandom random(48);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each corner three times, told apart by the coordinate the plane drops, in both parts: which
  // copy the chain keeps differs from corner to corner.
  for (const bool clockwise : {false, true}) {
    const testPortal_t portal(random, 2, clockwise);
    auto copies = [&](float pu, float pv, float off) {
      kyVec3 p = portal.At(pu, pv);
      p[portal.drop] += off;
      return p;
    };
    const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    std::vector<kyVec3> a, b;
    for (int c = 0; c < 3; c++) {
      for (const auto& at : corners) (c == 1 ? b : a).push_back(copies(at[0], at[1], static_cast<float>(c)));
    }
    b.push_back(portal.At(5, 0));  // within a side
    ExpectSameHull(portal, a, b);
  }
  for (int i = 0; i < 20000; i++) {
    SCOPED_TRACE(i);
    const testPortal_t portal(random, i % 3, i % 4 >= 2);
    const bool reverse = i % 8 >= 4;
    // Whole numbers, any floats, or a box on the origin (signed zeros).
    float u0, u1, v0, v1;
    switch (random.NextInt() % 3) {
      case 0:
        u0 = static_cast<float>(random.NextInt() % 400 - 200), v0 = static_cast<float>(random.NextInt() % 400 - 200);
        u1 = u0 + static_cast<float>(1 + random.NextInt() % 100);
        v1 = v0 + static_cast<float>(1 + random.NextInt() % 100);
        break;
      case 1:
        u0 = random.NextSignedFloat() * 300.0f, v0 = random.NextSignedFloat() * 300.0f;
        u1 = u0 + 1e-3f + random.NextFloat() * 200.0f, v1 = v0 + 1e-3f + random.NextFloat() * 200.0f;
        break;
      default:
        u0 = random.NextInt() % 2 ? -0.0f : 0.0f, v0 = random.NextInt() % 2 ? -0.0f : 0.0f;
        u1 = 100.0f, v1 = 100.0f;
    }
    std::vector<float> us = {u0, u1, u1, u0}, vs = {v0, v0, v1, v1};
    if (reverse) std::swap(us[1], us[3]), std::swap(vs[1], vs[3]);
    // A cut through the box, often close to a corner, and the two parts on its sides.
    const int corner = random.NextInt() % 4;
    const float near = random.NextInt() % 2 ? 1e-4f * random.NextFloat() : random.NextFloat();
    const float pu = us[corner] + (us[(corner + 2) % 4] - us[corner]) * near;
    const float pv = vs[corner] + (vs[(corner + 2) % 4] - vs[corner]) * near;
    const float angle = random.NextFloat() * 2.0f * kyMath::PI;
    const float du = std::cos(angle), dv = std::sin(angle);
    std::vector<kyVec3> a = CutPart(portal, us, vs, pu, pv, du, dv, true);
    std::vector<kyVec3> b = CutPart(portal, us, vs, pu, pv, du, dv, false);
    if (random.NextInt() % 2) std::swap(a, b);
    std::vector<kyVec3>& some = random.NextInt() % 2 ? a : b;
    if (some.empty()) continue;
    const kyVec3 p = some[random.NextInt() % some.size()];
    kyVec3& changed = some[random.NextInt() % some.size()];
    const int u = (portal.drop + 1) % 3, v = (portal.drop + 2) % 3;
    switch (random.NextInt() % 8) {
      case 0: {  // a hair out of the box, or into it
        const int axis = random.NextInt() % 2 ? u : v;
        changed[axis] = std::nextafter(changed[axis], random.NextInt() % 2 ? 1e30f : -1e30f);
        break;
      }
      case 1: {  // copies of a point off the plane, in either part
        kyVec3 copy = p;
        for (int c = 0; c < 2; c++) {
          copy[portal.drop] += 0.5f;
          std::vector<kyVec3>& to = random.NextInt() % 2 ? a : b;
          to.insert(to.begin() + random.NextInt() % (to.size() + 1), copy);
        }
        break;
      }
      case 2:  // a corner cut by a hair
        some.push_back(portal.At(std::nextafter(us[corner], us[(corner + 2) % 4]), vs[corner]));
        some.push_back(portal.At(us[corner], std::nextafter(vs[corner], vs[(corner + 2) % 4])));
        break;
      case 3:  // a point out of the box
        some.push_back(portal.At(u1 + 1.0f, v1 + 1.0f));
        break;
      case 4:  // a NaN or an infinity
        changed[random.NextInt() % 2 ? u : v] = random.NextInt() % 2 ? nan : std::numeric_limits<float>::infinity();
        break;
      default:  // as cut
        break;
    }
    ExpectSameHull(portal, a, b);
  }
}

// The chain passes over the points of the least u at the start of its lower half and of the
// greatest at the start of its upper half: runs of copies, signed zeros, points of one u or one v,
// and parts whose u takes only a few values must still give the plain hull point for point.
TEST(PortalHull, PointsSharingTheLeastOrGreatestUGiveThePlainHull) {
  kyRandom random(71);
  const testPortal_t portal(random, 2, false);
  auto copy = [&](float pu, float pv, float off) {
    kyVec3 p = portal.At(pu, pv);
    p[portal.drop] += off;
    return p;
  };
  struct Case {
    const char* what;
    std::vector<kyVec3> a, b;
  };
  const Case cases[] = {
      {"copies along both ends",
       {copy(0, 0, 0), copy(0, 5, 0), copy(0, 5, 1), copy(4, 12, 0), copy(10, 3, 0)},
       {copy(0, 5, 2), copy(10, 3, 1), copy(10, 9, 0), copy(10, 3, 2), copy(0, 0, 3)}},
      {"a cut corner at each end",
       {copy(0, 1e-5f, 0), copy(1e-5f, 0, 0), copy(10, 0, 0), copy(10, 10, 0)},
       {copy(10, 10, 1), copy(0, 10, 0), copy(0, 5, 0), copy(0, 1e-5f, 1)}},
      {"signed zeros at the least u",
       {kyVec3(-0.0f, 2, 0), kyVec3(0.0f, 1, 0), kyVec3(5, 0, 0)},
       {kyVec3(-0.0f, 1, 0), kyVec3(0.0f, 3, 0), kyVec3(5, 4, 0)}},
      {"every point but one at the least u",
       {copy(0, 0, 0), copy(0, 1, 0), copy(0, 2, 0), copy(0, 1, 1)},
       {copy(0, 0, 1), copy(7, 1, 0)}},
      {"every point but one at the greatest u",
       {copy(7, 0, 0), copy(7, 1, 0)},
       {copy(7, 2, 0), copy(0, 1, 0), copy(7, 2, 1), copy(7, 0, 1)}},
      {"one v", {copy(0, 3, 0), copy(4, 3, 0), copy(0, 3, 1)}, {copy(9, 3, 0), copy(9, 3, 1), copy(2, 3, 0)}},
      {"one u", {copy(2, 0, 0), copy(2, 4, 0)}, {copy(2, 1, 0), copy(2, 4, 1)}},
      {"two points at each end", {copy(0, 0, 0), copy(0, 0, 1)}, {copy(3, 0, 0), copy(3, 0, 1)}},
      {"far apart in size",
       {copy(-3e30f, 1, 0), copy(-3e30f, 2e-30f, 0), copy(1e-30f, 3e30f, 0)},
       {copy(2e30f, 1e-30f, 0), copy(2e30f, 5, 0), copy(-3e30f, 1e-30f, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSameHull(portal, c.a, c.b);
  }
  // Parts whose u takes a few values, often sharing points, and near the ends a hair off them.
  for (int i = 0; i < 20000; i++) {
    SCOPED_TRACE(i);
    const testPortal_t leaning(random, i % 4, i % 8 >= 4);
    const int values = 2 + random.NextInt() % 3;
    std::vector<kyVec3> parts[2];
    for (std::vector<kyVec3>& part : parts) {
      const int n = random.NextInt() % 9;
      for (int k = 0; k < n; k++) {
        float pu = static_cast<float>(random.NextInt() % values) * 25.0f;
        float pv = random.NextInt() % 2 ? static_cast<float>(random.NextInt() % 3) * 10.0f : random.NextFloat() * 40.0f;
        if (random.NextInt() % 6 == 0) pu = std::nextafter(pu, random.NextInt() % 2 ? 1e30f : -1e30f);
        kyVec3 p = leaning.At(pu, pv);
        if (!part.empty() && random.NextInt() % 4 == 0) {
          p = part[random.NextInt() % part.size()];
          p[leaning.drop] += 1.0f;
        }
        part.push_back(p);
      }
    }
    if (!parts[0].empty() && random.NextInt() % 2) parts[1].push_back(parts[0][random.NextInt() % parts[0].size()]);
    ExpectSameHull(leaning, parts[0], parts[1]);
  }
}
