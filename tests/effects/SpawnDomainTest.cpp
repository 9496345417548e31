// Spawn domains drawn many times from a fixed seed, their simplification, the model domain's
// surface slots, and envelopes against the test's own table lookup.
#include <cmath>
#include <vector>

#include "corelib/math/Math.h"
#include "framework/decls/types/DeclTable.h"
#include "tests/effects/EffectsTestEnv.h"

namespace {

// Spawn shapes are tested by drawing from them many times: a Domain holds one pool record, Draw()
// reseeds the shared generator, hands the values to the test's predicate and gives back the
// extremes, and ExpectReaches() compares those with the bounds. kyMath::randomSeed is global
// state, so a test that predicts a draw sets the seed before drawing and sets it again before the
// replay. The model tests parse small effects through the EffectsTest fixture, and the envelope
// tests fill woEnvParms by hand and compare its results with a direct table lookup.
constexpr int kDraws = 100000;

// A record of the pool filled as a parse would leave it.
struct Domain {
  // The component count is stored inside the shape code: PPSHAPE_BOX with n = 3 becomes
  // PPSHAPE_BOX + 3. The record belongs to this object, and the destructor hands it back to the
  // pool.
  explicit Domain(int shape, int n, kyVec3 mins, kyVec3 maxs, int flags = 0, float spiralRange = 0.0f) {
    record = woParticleParms::Alloc();
    record->shapeCode = static_cast<uint8_t>(shape + n);
    record->flags = static_cast<uint8_t>(flags);
    record->mins = mins;
    record->maxs = maxs;
    record->spiralRange = spiralRange;
  }
  ~Domain() { woParticleParms::Release(record); }
  woParticleParms* record;
};

// Draws with the domain and checks every value with inside(); reports the lowest and highest
// value of each component.
template <class Inside>
void Draw(const woParticleParms& d, Inside inside, kyVec3& low, kyVec3& high, std::vector<kyVec3>* normals = nullptr,
          const kyVec3* centre = nullptr) {
  // Reseeding here makes a call repeatable whatever ran before it, so a reported draw number can
  // be reproduced.
  kyMath::randomSeed = 1234;
  // The extremes start far outside the bounds in use and the wrong way round, so the first draw
  // replaces both.
  low.Set(1e9f, 1e9f, 1e9f);
  high.Set(-1e9f, -1e9f, -1e9f);
  for (int i = 0; i < kDraws; ++i) {
    // Zeroed because a domain of one or two components need not write the rest; those then read as
    // 0 and not as indeterminate floats.
    float v[3] = {0, 0, 0};
    kyVec3 normal;
    d.Spawn(v, normals ? &normal : nullptr, centre);
    const kyVec3 value(v[0], v[1], v[2]);
    // A failing ASSERT_ returns from this helper only. The calling test carries on with the
    // extremes gathered so far.
    ASSERT_TRUE(inside(value)) << "draw " << i << ": " << v[0] << " " << v[1] << " " << v[2];
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], v[c]);
      high[c] = std::max(high[c], v[c]);
    }
    if (normals) {
      // Unit length and facing out of the shape, away from the centre it was drawn with.
      ASSERT_NEAR(normal.Length(), 1.0f, 1e-4f) << "draw " << i;
      if (centre) {
        // A dot product of zero or more means the normal points into the half space away from the
        // centre; the small negative allowance covers rounding.
        ASSERT_GE(normal * (value - *centre), -1e-4f) << "draw " << i;
      }
      normals->push_back(normal);
    }
  }
}

// Each of the first n components reaches within 5 % of its bounds.
void ExpectReaches(const kyVec3& low, const kyVec3& high, const kyVec3& mins, const kyVec3& maxs, int n) {
  for (int c = 0; c < n; ++c) {
    // With kMins and kMaxs, x runs from -10 to 30, so the slack is 2: some draw has to be at or
    // below -8 and some draw at or above 28.
    const float slack = 0.05f * (maxs[c] - mins[c]);
    EXPECT_LE(low[c], mins[c] + slack) << "component " << c;
    EXPECT_GE(high[c], maxs[c] - slack) << "component " << c;
  }
}

const kyVec3 kMins(-10.0f, -20.0f, 5.0f);
const kyVec3 kMaxs(30.0f, 20.0f, 25.0f);
// Computed from the two bounds above, so it has to stay below them: objects in one source file are
// initialised in order of definition. The values are (10, 0, 15) here and (20, 20, 10) for kHalf.
const kyVec3 kMid = (kMins + kMaxs) * 0.5f;
const kyVec3 kHalf = (kMaxs - kMins) * 0.5f;

// Looks at the first n components only, with a small allowance for rounding at the bounds.
bool InBox(const kyVec3& v, int n) {
  for (int c = 0; c < n; ++c) {
    if (v[c] < kMins[c] - 1e-4f || v[c] > kMaxs[c] + 1e-4f) return false;
  }
  return true;
}

// Scales the offsets from the middle by the half extents, so 1 means on the ellipsoid and less
// means inside. For (30, 0, 15) the x term is (30 - 10) / 20 = 1 and the others are 0, giving 1.
// Passing from = 1 leaves out x, which gives the distance from a cylinder's axis.
float EllipseRadius(const kyVec3& v, int from, int n) {
  float sum = 0.0f;
  for (int c = from; c < n; ++c) {
    const float d = (v[c] - kMid[c]) / kHalf[c];
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace

TEST(SpawnDomain, BoxesAndTheirSurfacesStayInsideAndReachEveryBound) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    kyVec3 low, high;
    Domain box(PPSHAPE_BOX, n, kMins, kMaxs);
    Draw(*box.record, [n](const kyVec3& v) { return InBox(v, n); }, low, high);
    ExpectReaches(low, high, kMins, kMaxs, n);

    Domain surface(PPSHAPE_BOX_SURFACE, n, kMins, kMaxs);
    Draw(*surface.record, [n](const kyVec3& v) {
      int onFace = 0;
      // Exact comparison is intended: the component that picks the face must be the bound itself,
      // not a value near it. With n = 1 the surface is just the two end points, -10 and 30.
      for (int c = 0; c < n; ++c) onFace += v[c] == kMins[c] || v[c] == kMaxs[c];
      return InBox(v, n) && onFace >= 1;
    }, low, high);
    ExpectReaches(low, high, kMins, kMaxs, n);
  }
}

TEST(SpawnDomain, SpheresFillTheirEllipsoidAndSurfacesLieOnIt) {
  for (int n = 2; n <= 3; ++n) {
    SCOPED_TRACE(n);
    kyVec3 low, high;
    Domain sphere(PPSHAPE_SPHERE, n, kMins, kMaxs);
    Draw(*sphere.record, [n](const kyVec3& v) { return EllipseRadius(v, 0, n) <= 1.0f + 1e-4f; }, low, high);
    ExpectReaches(low, high, kMins, kMaxs, n);

    std::vector<kyVec3> normals;
    Domain surface(PPSHAPE_SPHERE_SURFACE, n, kMins, kMaxs);
    // Normals are collected for three components only. With two, z is not part of the domain while
    // kMid.z is 15, so the outward check against kMid would use a meaningless z offset.
    Draw(*surface.record, [n](const kyVec3& v) { return std::fabs(EllipseRadius(v, 0, n) - 1.0f) < 1e-4f; }, low, high,
         n == 3 ? &normals : nullptr, n == 3 ? &kMid : nullptr);
    ExpectReaches(low, high, kMins, kMaxs, n);
  }
}

TEST(SpawnDomain, ConesGrowLinearlyAlongTheirAxisAndNormalsFaceOut) {
  for (int shape : {PPSHAPE_CYLINDER, PPSHAPE_CYLINDER_SURFACE}) {
    SCOPED_TRACE(shape);
    const float length = kMaxs.x - kMins.x;
    // The radius a cone should have at x, as a fraction of the full one: 0 at kMins.x, 1 at
    // kMaxs.x, and at x = 10 it is 20 / 40 = 0.5.
    auto crossSection = [length](const kyVec3& v) { return (v.x - kMins.x) / length; };
    kyVec3 low, high;
    std::vector<kyVec3> normals;
    Domain cone(shape, 3, kMins, kMaxs, PPFLAG_CONE);
    Draw(*cone.record, [&](const kyVec3& v) {
      // Measured over y and z only, since x is the axis. The filled shape may lie anywhere up to
      // the radius for its x, the surface has to match it.
      const float r = EllipseRadius(v, 1, 3);
      const float f = crossSection(v);
      return v.x >= kMins.x && v.x <= kMaxs.x &&
             (shape == PPSHAPE_CYLINDER ? r <= f + 1e-4f : std::fabs(r - f) < 1e-4f);
    }, low, high, &normals, &kMid);
    ExpectReaches(low, high, kMins, kMaxs, 3);
    // Same seed as in Draw(), so the single Spawn() below repeats the first of its draws. The loop
    // in between takes nothing from the generator.
    kyMath::randomSeed = 1234;
    for (const kyVec3& normal : normals) {
      ASSERT_NEAR(normal.Length(), 1.0f, 1e-4f);
    }
    if (shape == PPSHAPE_CYLINDER_SURFACE) {
      // A cone's surface normal leans back toward its tip and away from its axis.
      float v[3];
      kyVec3 normal;
      cone.record->Spawn(v, &normal, &kMid);
      // The offset from the axis, with x left at 0 so that only the sideways part of the normal is
      // judged.
      const kyVec3 radial(0.0f, v[1] - kMid.y, v[2] - kMid.z);
      // The radius grows with x, which puts the tip at kMins.x; leaning toward the tip therefore
      // means a negative x.
      EXPECT_LT(normal.x, 0.0f);
      EXPECT_GT(normal * radial, 0.0f);
    }
  }
}

TEST(SpawnDomain, BoxSurfaceNormalsAreTheFaceAxes) {
  Domain surface(PPSHAPE_BOX_SURFACE, 3, kMins, kMaxs);
  kyMath::randomSeed = 99;
  for (int i = 0; i < 1000; ++i) {
    float v[3];
    kyVec3 normal;
    surface.record->Spawn(v, &normal, &kMid);
    ASSERT_NEAR(normal.Length(), 1.0f, 1e-6f);
    // The face the value lies on is the one the normal points out of.
    const int axis = normal.x != 0.0f ? 0 : normal.y != 0.0f ? 1 : 2;
    // For a normal of (0, -1, 0) the axis is 1 and the sign is negative, so v[1] must equal
    // kMins.y, -20, exactly.
    EXPECT_EQ(v[axis], normal[axis] > 0.0f ? kMaxs[axis] : kMins[axis]);
  }
}

TEST(SpawnDomain, SpiralsTurnOncePerRange) {
  const float range = 10.0f;
  // An x range of 40 with a turn every 10 gives four full turns.
  Domain spiral(PPSHAPE_SPIRAL, 3, kyVec3(0, 2, 0), kyVec3(40, 2, 0), 0, range);
  kyVec3 low, high;
  std::vector<kyVec3> normals;
  const kyVec3 centre(0, 0, 0);
  Draw(*spiral.record, [range](const kyVec3& v) {
    // With a radius of exactly 2 on y and none on z the point sits at angle x * 2 pi / range.
    const float a = v.x * kyMath::TWO_PI / range;
    // At x = 2.5 the angle is a quarter turn, so the expected point has y = 0 and z = 2.
    return std::fabs(v.y - 2.0f * std::cos(a)) < 1e-3f && std::fabs(v.z - 2.0f * std::sin(a)) < 1e-3f;
  }, low, high, &normals, &centre);
  EXPECT_NEAR(low.x, 0.0f, 2.0f);
  EXPECT_NEAR(high.x, 40.0f, 2.0f);
  for (const kyVec3& normal : normals) {
    ASSERT_NEAR(normal.Length(), 1.0f, 1e-4f);
    // The axis runs along x, so a normal facing straight away from it has no x part at all.
    ASSERT_EQ(normal.x, 0.0f);
  }
}

TEST(SpawnDomain, LinesFollowTheCallersSpacingOnlyWithTwoOrMoreComponents) {
  Domain line(PPSHAPE_LINE, 3, kyVec3(0, 0, 0), kyVec3(10, 20, 30), PPFLAG_LINEAR_SPACING);
  for (float t : {0.0f, 0.25f, 1.0f}) {
    // The first component is input as well as output: it brings in the caller's position along the
    // line, and Spawn() overwrites it. With 0.25 the x result is 2.5 and the z result 7.5.
    float v[3] = {t, 0, 0};
    line.record->Spawn(v, nullptr, nullptr);
    EXPECT_FLOAT_EQ(v[0], 10 * t);
    EXPECT_FLOAT_EQ(v[2], 30 * t);
  }
  Domain single(PPSHAPE_LINE, 1, kyVec3(0, 0, 0), kyVec3(10, 0, 0), PPFLAG_LINEAR_SPACING);
  kyMath::randomSeed = 5;
  // The 1 passed in would give 10 if it were used as the position. The result must instead match a
  // random draw, which the second seeding replays.
  float v[3] = {1.0f, 0, 0};
  single.record->Spawn(v, nullptr, nullptr);
  kyMath::randomSeed = 5;
  EXPECT_FLOAT_EQ(v[0], kyMath::RandomFloat(0, 1) * 10.0f);
}

TEST(SpawnDomain, DrawsConsumeTheGlobalGeneratorInAFixedOrder) {
  Domain sphere(PPSHAPE_SPHERE, 3, kMins, kMaxs);
  // The Part's order: the direction's three draws, then one radius draw per component.
  kyMath::randomSeed = 42;
  float d[3];
  float length = 0.0f;
  // Replays the direction by hand. These three draws must all come before the radius draws, or the
  // two sequences no longer line up.
  for (float& c : d) {
    c = kyMath::RandomFloat(-1.0f, 1.0f);
    length += c * c;
  }
  length = std::sqrt(length);
  float expected[3];
  for (int c = 0; c < 3; ++c) {
    // Each component takes its own radius between 0 and its half extent; one radius shared by all
    // three would consume fewer draws and give other values.
    expected[c] = kMid[c] + kyMath::RandomFloat(0.0f, kHalf[c]) * (d[c] / length);
  }
  // Back to the same seed, so that Spawn() starts from the state the replay started from.
  kyMath::randomSeed = 42;
  float v[3];
  sphere.record->Spawn(v, nullptr, nullptr);
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(v[c], expected[c]);
  }
}

TEST(SpawnDomain, SimplifyReducesConstantRangesToTheCheapestShape) {
  // One domain before and after Simplify(). The expected code includes the component count, and
  // the expected bounds cover all three components, so leftovers past n are checked too.
  struct Case {
    int shape, n;
    kyVec3 mins, maxs;
    int flags;
    int code;
    kyVec3 wantMins, wantMaxs;
  } cases[] = {
      {PPSHAPE_BOX, 3, {1, 1, 1}, {1, 1, 1}, 0, PPSHAPE_ONE + 3, {0, 0, 0}, {0, 0, 0}},
      {PPSHAPE_BOX, 3, {0, 0, 0}, {0, 0, 0}, 0, PPSHAPE_ZERO + 3, {0, 0, 0}, {0, 0, 0}},
      {PPSHAPE_BOX, 3, {2, 2, 2}, {2, 2, 2}, 0, PPSHAPE_POINT + 3, {2, 2, 2}, {2, 2, 2}},
      {PPSHAPE_BOX, 3, {0, 0, 0}, {0, 5, 0}, 0, PPSHAPE_BOX + 3, {0, 0, 0}, {0, 5, 0}},
      {PPSHAPE_LINE, 3, {1, 2, 3}, {1, 2, 3}, 0, PPSHAPE_POINT + 3, {1, 2, 3}, {1, 2, 3}},
      {PPSHAPE_POINT, 1, {4, 4, 4}, {0, 0, 0}, PPFLAG_USE_END_ORIGIN, PPSHAPE_LINE + 1, {4, 0, 0}, {4, 0, 0}},
      {PPSHAPE_SPHERE, 2, {1, 3, 9}, {2, 4, 9}, 0, PPSHAPE_SPHERE + 2, {1, 3, 0}, {2, 4, 0}},
      {PPSHAPE_BOX, 0, {0, 0, 0}, {0, 0, 0}, 0, PPSHAPE_ZERO, {0, 0, 0}, {0, 0, 0}},
      {PPSHAPE_SPIRAL, 3, {1, 1, 1}, {1, 1, 1}, 0, PPSHAPE_SPIRAL + 3, {1, 1, 1}, {1, 1, 1}},
  };
  // Among the rows, constant ones and zeros need no bounds and have them cleared, while another
  // constant keeps its value as a point. The sphere of two components loses its unused z of 9. The
  // point with PPFLAG_USE_END_ORIGIN has an end of 0 and a start of 4, and becomes a line from 4
  // to 4. A spiral stays a spiral even with equal bounds.
  for (const Case& c : cases) {
    Domain d(c.shape, c.n, c.mins, c.maxs, c.flags);
    d.record->Simplify();
    SCOPED_TRACE(c.shape + c.n);
    EXPECT_EQ(d.record->shapeCode, c.code);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d.record->mins[i], c.wantMins[i]);
      EXPECT_EQ(d.record->maxs[i], c.wantMaxs[i]);
    }
  }
}

TEST(SpawnDomain, CompareAllowsAThousandthAndGetRangeFollowsTheShape) {
  Domain a(PPSHAPE_BOX, 3, {0, 0, 0}, {1, 1, 1});
  Domain b(PPSHAPE_BOX, 3, {0.001f, 0, 0}, {1, 1, 1});
  // The differences tried are 0.001, which still compares equal, and 0.0021, which does not.
  Domain c(PPSHAPE_BOX, 3, {0.0021f, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(a.record->Compare(*b.record));
  EXPECT_FALSE(a.record->Compare(*c.record));
  kyVec3 low, high;
  Domain one(PPSHAPE_ONE, 2, {}, {});
  one.record->GetRange(low, high);
  // The range of this shape comes from the shape code: 1 in the two components it has, 0 in the
  // third.
  EXPECT_EQ(high, kyVec3(1, 1, 0));
  Domain point(PPSHAPE_POINT, 3, {3, 4, 5}, {});
  point.record->GetRange(low, high);
  // A point has a single value, so both ends of the range come from mins and the empty maxs plays
  // no part.
  EXPECT_EQ(low, kyVec3(3, 4, 5));
  EXPECT_EQ(high, kyVec3(3, 4, 5));
}

class ModelDomain : public EffectsTest {};

TEST_F(ModelDomain, SurfacesGetSlotsByTheirShareOfTrianglesAndDrawOnlyOnThem) {
  models.Add("thirty", {3, 7});
  // The first surface is empty: it holds no slot and is never drawn on.
  models.Add("emptyFirst", {0, 4, 4});
  for (const char* name : {"thirty", "emptyFirst"}) {
    woModelDomainInfo info;
    info.model = models.FindModel(name);
    ASSERT_TRUE(info.Build());
    // Copied into a vector so that a mismatch prints the whole table. With triangle counts 3 and 7
    // the ten slots split 3 to 7; with 0, 4 and 4 the two filled surfaces get five each.
    std::vector<int> slots(info.surfaces, info.surfaces + woModelDomainInfo::NUM_SLOTS);
    if (std::string(name) == "thirty") {
      EXPECT_EQ(slots, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 1, 1, 1}));
    } else {
      EXPECT_EQ(slots, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    }
  }
  woDeclEffect* effect = Effect("modelDomain", "spawner s { sprite { start { position { model emptyFirst, 0,0,0, 1,1,1 } } } }");
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->NumSegments(), 1);
  const woParticleParms* domain = effect->GetSegment(0).particle.start[SD_POSITION];
  ASSERT_EQ(domain->shapeCode, PPSHAPE_MODEL + 3);
  kyMath::randomSeed = 7;
  int seen[3] = {};
  for (int i = 0; i < 10000; ++i) {
    float v[3];
    domain->Spawn(v, nullptr, nullptr);
    // The check relies on the model's surfaces lying at a z equal to their index, so the rounded z
    // tells which surface was drawn on.
    const long surface = std::lround(v[2]);
    // Has to stop the test here, because the value is used as an index into seen below.
    ASSERT_TRUE(surface >= 0 && surface <= 2);
    ASSERT_NEAR(v[2], static_cast<float>(surface), 1e-5f);
    ASSERT_LE(v[0] + v[1], 1.0f + 1e-5f);  // on the unit right triangle
    seen[surface]++;
  }
  EXPECT_EQ(seen[0], 0);
  // Five of ten slots should bring about 5000 of the 10000 draws; 4000 leaves ample room for
  // chance.
  EXPECT_GT(seen[1], 4000);
  EXPECT_GT(seen[2], 4000);
}

TEST_F(ModelDomain, AModelWithoutTrianglesBecomesTheDefaultModelWithAWarning) {
  // The fallback has to exist before the effect is parsed, as the hollow model is replaced during
  // that step.
  models.Add("_default", {1});
  models.Add("hollow", {0, 0});
  woDeclEffect* effect = Effect("hollowDomain", "spawner s\n{\nsprite { start { position { model hollow, 0,0,0, 1,1,1 } } } }");
  ASSERT_NE(effect, nullptr);
  // The declaration's name appears in lower case in the message, while the file path keeps its
  // capital.
  EXPECT_NE(Warnings().find("^4BSE:^1 No surfaces defined in model 'hollow' in 'hollowdomain' (file: "
                            "effects/hollowDomain.effect: hollowdomain, line: 5)"),
            std::string::npos);
  const woParticleParms* domain = effect->GetSegment(0).particle.start[SD_POSITION];
  EXPECT_EQ(domain->modelInfo->model, models.FindModel("_default"));
}

class Envelope : public EffectsTest {};

TEST_F(Envelope, EvaluationsLookTheTableUpAtTheIndexOfEachComponent) {
  const kyDeclTable* ramp = Table("ramp");
  ASSERT_NE(ramp, nullptr);
  // Three start values followed by three end values, so component i runs from pair[i] to pair[i +
  // 3].
  const float pair[6] = {1, -2, 10, 5, 8, -10};
  const float age = 0.75f;
  const float scale = 1.0f / 3.0f;
  for (uint16_t isCount : {0, 1}) {
    woEnvParms env;
    env.Init();
    env.table = ramp;
    env.isCount = isCount;
    const float rates[3] = {1.0f, 2.0f, 0.5f};
    const float offsets[3] = {0.0f, 0.1f, 0.3f};
    for (int i = 0; i < 3; ++i) {
      env.rate[i] = rates[i];
      env.offset[i] = offsets[i];
    }
    // Called after the rates and offsets are filled in, because fast depends on them: they differ
    // between components here, so it must stay 0.
    env.Finish();
    ASSERT_EQ(env.fast, 0);
    float out1, out2[2], out3[3];
    const float pair1[2] = {pair[0], pair[3]};
    env.Evaluate1(pair1, age, scale, out1);
    // The start and end halves are packed by component count, so the two-component form needs its
    // own array: 1, -2, then 5, 8.
    const float pair2[4] = {pair[0], pair[1], pair[3], pair[4]};
    env.Evaluate2(pair2, age, scale, out2);
    env.Evaluate3(pair, age, scale, out3);
    for (int i = 0; i < 3; ++i) {
      // With isCount the rate is multiplied by scale first. For component 1 the index is 0.1 +
      // 0.75 * 2 = 1.6 without it and 0.1 + 0.75 * 2 / 3 = 0.6 with it.
      const float index = offsets[i] + age * (isCount ? rates[i] * scale : rates[i]);
      const float want = pair[i] + ramp->TableLookup(index) * (pair[i + 3] - pair[i]);
      EXPECT_FLOAT_EQ(out3[i], want) << "count " << isCount << " component " << i;
      if (i < 2) {
        EXPECT_FLOAT_EQ(out2[i], want);
      }
      if (i == 0) {
        EXPECT_FLOAT_EQ(out1, want);
      }
    }
  }
}

TEST_F(Envelope, TheFastFlagGivesTheSameValuesAndNoTableKeepsTheStart) {
  woEnvParms env;
  env.Init();
  env.table = Table("ramp");
  for (int i = 0; i < 3; ++i) {
    env.rate[i] = 1.5f;
    env.offset[i] = 0.2f;
  }
  const float pair[6] = {0, 1, 2, 10, 20, 30};
  float slow[3], fast[3];
  // Evaluated before Finish() sets fast; the other way round, the fast path would be compared with
  // itself.
  env.Evaluate3(pair, 0.4f, 0.5f, slow);
  env.Finish();
  ASSERT_EQ(env.fast, 1);
  env.Evaluate3(pair, 0.4f, 0.5f, fast);
  // Compared exactly: the shortcut must not change even the last bit.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slow[i], fast[i]);

  // Init() alone leaves no table, and the result then stays at the start values whatever the age.
  woEnvParms none;
  none.Init();
  for (float age : {0.0f, 1.0f, 100.0f}) {
    none.Evaluate3(pair, age, 1.0f, slow);
    EXPECT_EQ(slow[0], 0);
    EXPECT_EQ(slow[2], 2);
  }
  // The default envelope runs once through "linear" over the life: halfway at half the life.
  woEnvParms linear;
  linear.Init();
  linear.SetDefault();
  float half;
  const float pair1[2] = {4, 8};
  // A scale of 0.5 stands for a life of 2, so age 1 is halfway: 4 + 0.5 * (8 - 4) = 6.
  linear.Evaluate1(pair1, 1.0f, 0.5f, half);
  EXPECT_FLOAT_EQ(half, 6.0f);
}
