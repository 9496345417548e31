// Swept spline surfaces: the profile sampled once, then carried along the path in a turning frame.
#include "corelib/geometry/Surface_SweptSpline.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/geometry/PackedUnit.h"
#include "corelib/math/Math.h"

namespace {

// Sweeps a profile curve along a path curve into a grid of triangles. Build samples the profile
// once into the last row, then walks the path, where TurnFrame turns one running frame onto each
// new direction and the template is carried through it. Since each frame starts from the one
// before, the rows must be made in path order. The surface owns both curves, so they must be
// separate heap objects.
constexpr int MAX_SWEPT_VERTS = 65536;  // what 16-bit indexes address

// The sampling span of a curve (one period for a closed one) and the divisor of its sample count.
void SampleSpan(const kyCurve_Spline<kyVec4>& curve, int samples, float& span, int& divisor) {
  const int n = curve.GetNumValues();
  span = n > 0 ? curve.GetTime(n - 1) - curve.GetTime(0) + curve.GetCloseTime() : 0.0f;
  // A closed curve leaves out the sample that would repeat the first one: a period of 400 with 8
  // samples steps by 50 and ends at 350. An open curve with 5 samples divides by 4, so the last
  // lands on the end of the span.
  divisor = curve.GetBoundaryType() == kyCurve_Spline<kyVec4>::BT_CLOSED ? samples : samples - 1;
}

// A single sample of an open curve has divisor 0 and is taken at time 0.
float SampleTime(int i, float span, int divisor) { return divisor > 0 ? static_cast<float>(i) * span / static_cast<float>(divisor) : 0.0f; }

kyVec3 Normalized(kyVec3 v) {
  v.Normalize();
  return v;
}

}  // namespace

kySurface_SweptSpline::~kySurface_SweptSpline() {
  delete path;
  delete profile;
}

void kySurface_SweptSpline::SetPath(kyCurve_Spline<kyVec4>* newPath) {
  // Setting the curve already held must not delete it. Null is accepted and leaves Build to empty
  // the surface.
  if (newPath != path) delete path;
  path = newPath;
}

void kySurface_SweptSpline::SetProfile(kyCurve_Spline<kyVec4>* newProfile) {
  if (newProfile != profile) delete profile;
  profile = newProfile;
}

void kySurface_SweptSpline::SetCircularProfile(float radius) {
  kyCurve_NURBS<kyVec4>* circle = new kyCurve_NURBS<kyVec4>();
  circle->SetOrder(4);
  circle->AddValue(0.0f, kyVec4(radius, radius, 0.0f, 0.0f));
  circle->AddValue(100.0f, kyVec4(-radius, radius, 0.0f, 0.25f));
  circle->AddValue(200.0f, kyVec4(-radius, -radius, 0.0f, 0.5f));
  circle->AddValue(300.0f, kyVec4(radius, -radius, 0.0f, 0.75f));
  circle->SetBoundaryType(kyCurve_Spline<kyVec4>::BT_CLOSED);
  // The closing stretch is as long as the gaps between the keys, so the period is 300 + 100 = 400.
  circle->SetCloseTime(100.0f);
  SetProfile(circle);
}

void kySurface_SweptSpline::TurnFrame(kyMat3& frame, const kyVec3& dir) {
  const kyVec3 d = Normalized(dir);
  const kyVec3 axis = Normalized(d.Cross(frame[2]));
  const float c = d * frame[2];
  float half;
  // Rounding can push the product of two unit vectors slightly past 1, outside the range of the
  // arc cosine.
  if (c <= -1.0f) {
    half = kyMath::HALF_PI;
  } else if (c >= 1.0f) {
    half = 0.0f;
  } else {
    half = kyMath::ACos(c) * 0.5f;
  }
  const float ch = kyMath::Cos(half);
  const float sh = kyMath::Sqrt(1.0f - ch * ch);
  // A quaternion from the half angle, written out as a matrix. Perpendicular directions give c =
  // 0, a half angle of 45 degrees, and ch and sh of about 0.707.
  const float x = axis.x * sh, y = axis.y * sh, z = axis.z * sh, w = ch;
  const kyMat3 m(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y),
                 2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x),
                 2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y));
  kyMat3 turned(frame[0] * m, frame[1] * m, frame[2] * m);
  // Rounding drifts over many turns; the direction itself rebuilds an exact frame around row 0.
  turned[2] = Normalized(dir);
  turned[1] = Normalized(turned[2].Cross(turned[0]));
  turned[0] = Normalized(turned[1].Cross(turned[2]));
  frame = turned;
}

void kySurface_SweptSpline::Build(int pathSamples, int profileSamples) {
  // A curve without keys has no value to sample.
  if (!path || !profile || path->GetNumValues() == 0 || profile->GetNumValues() == 0 || pathSamples < 1 ||
      profileSamples < 1) {
    verts.Clear();
    indexes.Clear();
    edges.Clear();
    edgeIndexes.Clear();
    return;
  }
  const int n = profileSamples > MAX_SWEPT_VERTS ? MAX_SWEPT_VERTS : profileSamples;
  int a = pathSamples;
  // Multiplied in 64 bits, as the product can pass the range of int. 1000 x 100 samples are cut to
  // 655 rows, or 65500 vertices; n is at most the limit, so at least one row remains.
  if (static_cast<long long>(a) * n > MAX_SWEPT_VERTS) {
    kyLib::Printf("WARNING: kySurface_SweptSpline::Build: %d x %d samples pass the %d vertices of a surface\n",
                  pathSamples, profileSamples, MAX_SWEPT_VERTS);
    a = MAX_SWEPT_VERTS / n;
  }
  verts.SetNum(a * n);
  std::memset(verts.Ptr(), 0, sizeof(kyDrawVert) * static_cast<size_t>(a * n));

  // The profile once, in the last row, which the sweep then reads as its template.
  float span;
  int divisor;
  SampleSpan(*profile, n, span, divisor);
  kyDrawVert* templ = &verts[(a - 1) * n];
  for (int j = 0; j < n; j++) {
    const float t = SampleTime(j, span, divisor);
    const kyVec4 value = profile->GetCurrentValue(t);
    const kyVec4 derivative = profile->GetCurrentFirstDerivative(t);
    kyDrawVert& v = templ[j];
    v.position.Set(value.x, value.y, value.z);
    // Texture coordinates are stored in steps of 1/4096: 0.25 becomes 1024, and values from 8 up
    // are held at 32767.
    v.texCoord[0] = kyPackedUnit::TruncClamp<int16_t>(value.w * 4096.0f, -32768.0f, 32767.0f);
    v.texCoord[1] = 0;
    kyPackedUnit::Pack(Normalized(kyVec3(derivative.x, derivative.y, derivative.z)), v.packedTangent, v.tangentSign);
  }

  // The frame lives across the whole loop; restarting it for each row would lose the twist carried
  // along the path.
  kyMat3 frame;
  frame.Identity();
  SampleSpan(*path, a, span, divisor);
  for (int i = 0; i < a; i++) {
    const float t = SampleTime(i, span, divisor);
    const kyVec4 p = path->GetCurrentValue(t);
    const kyVec4 d4 = path->GetCurrentFirstDerivative(t);
    const kyVec3 d(d4.x, d4.y, d4.z);
    TurnFrame(frame, d);
    const int16_t pathT = kyPackedUnit::TruncClamp<int16_t>(p.w * 4096.0f, -32768.0f, 32767.0f);
    for (int j = 0; j < n; j++) {
      // The last row is its own template: everything is read before it is written.
      const kyDrawVert T = templ[j];
      kyDrawVert& v = verts[i * n + j];
      // The frame's third row is the path direction, so the profile's x and y spread across the
      // path and its z runs along it.
      v.position = frame[0] * T.position.x + frame[1] * T.position.y + frame[2] * T.position.z + kyVec3(p.x, p.y, p.z);
      v.texCoord[0] = T.texCoord[0];
      v.texCoord[1] = pathT;
      const kyVec3 tu = kyPackedUnit::Unpack(T.packedTangent, T.tangentSign);
      kyPackedUnit::Pack(frame[0] * tu.x + frame[1] * tu.y + frame[2] * tu.z, v.packedTangent, v.tangentSign);
      // Reads back the packed tangent, so the normal is made perpendicular to the direction as
      // stored.
      const kyVec3 tangent = kyPackedUnit::Unpack(v.packedTangent, v.tangentSign);
      kyPackedUnit::Pack(Normalized(d.Cross(tangent)), v.packedNormal, v.normalSign);
      std::memset(v.color, 0, sizeof(v.color));
    }
  }

  const bool pathClosed = path->GetBoundaryType() == kyCurve_Spline<kyVec4>::BT_CLOSED;
  const bool profileClosed = profile->GetBoundaryType() == kyCurve_Spline<kyVec4>::BT_CLOSED;
  const int rows = pathClosed ? a : a - 1;
  const int columns = profileClosed ? n : n - 1;
  indexes.SetNum(rows > 0 && columns > 0 ? rows * columns * 6 : 0);
  edges.Clear();
  edgeIndexes.Clear();
  int k = 0;
  for (int i = 0; i < rows; i++) {
    const int base = i * n;
    // The remainder joins a closed path: with 4 rows of 3, row 3 starts at 9 and its next row at
    // 0. On an open path the last row has no successor, and rows stops one short.
    const int next = ((i + 1) % a) * n;
    for (int j = 0; j < columns; j++) {
      const int j1 = (j + 1) % n;
      const uint16_t tri[6] = {static_cast<uint16_t>(base + j),  static_cast<uint16_t>(base + j1),
                               static_cast<uint16_t>(next + j1), static_cast<uint16_t>(next + j1),
                               static_cast<uint16_t>(next + j),  static_cast<uint16_t>(base + j)};
      for (uint16_t index : tri) indexes[k++] = index;
    }
  }
  GenerateEdgeIndexes();
}
