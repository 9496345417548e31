// Spawn domains: parsing, simplifying and drawing values.
#include "effects/ParticleParms.h"

#include <cmath>
#include <cstring>
#include <new>

#include "corelib/host/Common.h"
#include "corelib/math/Math.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "effects/BSEManager.h"
#include "framework/decls/DeclManager.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "renderer/trisurf/TriSurface.h"

// Reads spawn domains from effect text, reduces them to the simplest equivalent shape and draws
// random values and normals from them. Parse allocates a zeroed record from the pool, fills it
// from a block in braces and, except for models, passes it to Simplify; Spawn later switches on
// the resulting shape code. That code holds shape and component count together, so the parser, the
// simplifier and the draw must agree on its layout. Model domains also own a table of surfaces,
// which Build fills and SpawnModel picks from.
const char* const particleParmsPoolName = "woParticleParms";

namespace {

kyVec3 Normalised(kyVec3 v) {
  v.Normalize();
  return v;
}

// One draw per component in [-1, 1), then made unit length.
void RandomDirection(float* d, int n) {
  float lengthSqr = 0.0f;
  for (int i = 0; i < n; ++i) {
    d[i] = kyMath::RandomFloat(-1.0f, 1.0f);
    lengthSqr += d[i] * d[i];
  }
  const float length = kyMath::Sqrt(lengthSqr);
  // A vector this short has no usable direction and is left undivided, which avoids dividing by
  // zero.
  if (length >= kyMath::FLT_EPS) {
    for (int i = 0; i < n; ++i) {
      d[i] /= length;
    }
  }
}

// Missing surfaces or geometry count as zero triangles, so callers need no test of their own.
int SurfaceTriangles(const kyRenderModel* model, int surface) {
  const modelSurface_t* s = model->Surface(surface);
  return s && s->geometry ? s->geometry->numIndexes / 3 : 0;
}

const char* EffectName(const kyDecl* decl) { return decl ? decl->GetName() : ""; }

}  // namespace

// Shares the slots among the surfaces by triangle count, so that picking a slot at random picks a
// surface with about that weight. Without triangles each slot is -1 and the result is false.
bool woModelDomainInfo::Build() {
  int total = 0;
  int first = -1;
  const int count = model ? model->NumSurfaces() : 0;
  for (int j = 0; j < count; ++j) {
    const int triangles = SurfaceTriangles(model, j);
    total += triangles;
    if (triangles > 0 && first < 0) {
      first = j;
    }
  }
  for (int& slot : surfaces) {
    slot = first;
  }
  if (total == 0) {
    return false;
  }
  // Only surfaces with triangles get slots, so a spawn never picks from an empty index list; the
  // slots rounding leaves over go to the first such surface.
  int next = 0;
  for (int j = 0; j < count && next < NUM_SLOTS; ++j) {
    const int triangles = SurfaceTriangles(model, j);
    if (triangles == 0) {
      continue;
    }
    // The share is rounded down, so a surface with very few triangles can end up with none. With
    // 10 slots and surfaces of 1 and 2 triangles the shares are 3 and 6, and the last slot keeps
    // the first surface.
    const int share = static_cast<int>(static_cast<float>(triangles) / static_cast<float>(total) * NUM_SLOTS);
    for (int k = 0; k < share && next < NUM_SLOTS; ++k) {
      surfaces[next++] = j;
    }
  }
  return true;
}

// The pool hands out raw memory and no constructor runs, so the record's starting state is all
// zero bytes: no flags, no model table, not shared. A field that needs another default must be set
// by hand.
woParticleParms* woParticleParms::Alloc() {
  void* memory = woParticleParmsPool::Instance().Alloc();
  std::memset(memory, 0, sizeof(woParticleParms));
  return static_cast<woParticleParms*>(memory);
}

// Shared records are left alone, so this may be called on any record a template holds. Otherwise
// the model table goes first, because the record owns it.
void woParticleParms::Release(woParticleParms* record) {
  if (!record || record->shared) {
    return;
  }
  delete record->modelInfo;
  woParticleParmsPool::Instance().Free(record);
}

woParticleParms* woParticleParms::Duplicate(const woParticleParms& other) {
  woParticleParms* copy = Alloc();
  *copy = other;
  copy->shared = 0;
  if (other.modelInfo) {
    // Each record deletes its own table on Release, so the copy needs a table of its own. Clearing
    // shared above makes the copy releasable even when the source is not.
    copy->modelInfo = new woModelDomainInfo(*other.modelInfo);
  }
  return copy;
}

bool woParticleParms::ParseValues(kyParser& src, int n, kyVec3& out) {
  for (int i = 0; i < n; ++i) {
    if (i > 0 && !src.ExpectTokenString(",")) {
      return false;
    }
    out[i] = src.ParseFloat();
  }
  // The last value read fills the remaining components: n = 1 with 3 gives (3, 3, 3), n = 2 with
  // 1, 2 gives (1, 2, 2). With n = 0 nothing is read or written.
  for (int i = n; n > 0 && i < 3; ++i) {
    out[i] = out[n - 1];
  }
  return true;
}

const kyRenderModel* woParticleParms::FindSpawnModel(const kyDecl* decl, kyParser& src, const char* name) {
  if (!renderModelManager) {
    return nullptr;
  }
  const kyRenderModel* model = renderModelManager->FindModel(name);
  bool triangles = false;
  // One surface with triangles is enough; if there is none, the default model takes its place
  // after a warning.
  for (int j = 0; model && j < model->NumSurfaces() && !triangles; ++j) {
    triangles = SurfaceTriangles(model, j) > 0;
  }
  if (!triangles) {
    common->Warning("^4BSE:^1 No surfaces defined in model '%s' in '%s' (file: %s, line: %d)", name, EffectName(decl),
                    src.GetFileName(), src.GetLineNum());
    model = renderModelManager->FindModel("_default");
  }
  return model;
}

bool woParticleParms::ParseFlags(const kyDecl* decl, kyParser& src, const char* shapeWord) {
  static const struct {
    const char* word;
    uint8_t flag;
  } words[] = {{"surface", PPFLAG_SURFACE}, {"useEndOrigin", PPFLAG_USE_END_ORIGIN}, {"cone", PPFLAG_CONE},
               {"relative", PPFLAG_RELATIVE}, {"linearSpacing", PPFLAG_LINEAR_SPACING},
               {"attenuate", PPFLAG_ATTENUATE}, {"inverseAttenuate", PPFLAG_INVERSE_ATTENUATE}};
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    // Words are matched without regard to case, and a word that is not in the table is passed
    // over. The warning below is reached only when the text ends before the closing brace.
    for (const auto& w : words) {
      if (token.CompareNoCase(w.word) == 0) {
        flags |= w.flag;
      }
    }
  }
  common->Warning("^4BSE:^1 Invalid %s parameter '%s' in '%s' (file: %s, line: %d)", shapeWord, token.c_str(),
                  EffectName(decl), src.GetFileName(), src.GetLineNum());
  return false;
}

woParticleParms* woParticleParms::Parse(const kyDecl* decl, kyParser& src, int n, woParticleParms* defaultRecord) {
  kyToken token;
  if (!src.ExpectTokenString("{") || !src.ReadToken(&token) || token == "}") {
    // An empty block means the caller's default, and that very record is returned, not a copy.
    return defaultRecord;
  }
  static const struct {
    const char* word;
    int shape;
    int corners;  // value lists: 1 the value, 2 mins and maxs
  } shapes[] = {{"point", PPSHAPE_POINT, 1},       {"line", PPSHAPE_LINE, 2},         {"box", PPSHAPE_BOX, 2},
                {"sphere", PPSHAPE_SPHERE, 2},     {"cylinder", PPSHAPE_CYLINDER, 2}, {"spiral", PPSHAPE_SPIRAL, 2},
                {"model", PPSHAPE_MODEL, 2}};
  woParticleParms* record = Alloc();
  const char* shapeWord = nullptr;
  int shape = 0;
  int corners = 0;
  for (const auto& s : shapes) {
    if (token.CompareNoCase(s.word) == 0) {
      shapeWord = s.word;
      shape = s.shape;
      corners = s.corners;
    }
  }
  if (!shapeWord) {
    return record;
  }
  // The component count is added to the shape's base code, so one byte holds both, and Shape and
  // Components take them apart again.
  record->shapeCode = static_cast<uint8_t>(shape + n);
  if (shape == PPSHAPE_MODEL) {
    kyToken name;
    src.ReadToken(&name);
    record->modelInfo = new woModelDomainInfo();
    record->modelInfo->model = FindSpawnModel(decl, src, name.c_str());
    record->modelInfo->Build();
    src.ExpectTokenString(",");
  }
  // Without components nothing is read, separators included, so the block's "}" stays in place.
  if (n > 0) {
    bool ok = ParseValues(src, n, record->mins);
    if (ok && corners == 2) {
      ok = src.ExpectTokenString(",") && ParseValues(src, n, record->maxs);
    }
    if (ok && shape == PPSHAPE_SPIRAL && src.ExpectTokenString(",")) {
      record->spiralRange = src.ParseFloat();
    }
  }
  record->ParseFlags(decl, src, shapeWord);
  // The flags stand at the end of the block, so the surface variant can be chosen only now. It
  // lies 4 codes further on, which leaves the component count as it was.
  if ((record->flags & PPFLAG_SURFACE) &&
      (shape == PPSHAPE_BOX || shape == PPSHAPE_SPHERE || shape == PPSHAPE_CYLINDER)) {
    record->shapeCode += 4;
  }
  if (shape != PPSHAPE_MODEL) {
    record->Simplify();
  }
  return record;
}

// Replaces a domain that can yield just one value by a cheaper shape: a box from (1, 1, 1) to (1,
// 1, 1) becomes ONE, a line from (2, 3) to (2, 3) becomes a point. Comparisons are exact, so
// nearly equal corners stay as they are.
void woParticleParms::Simplify() {
  const int c = Components();
  const int shape = Shape();
  if (shape == PPSHAPE_ZERO || shape == PPSHAPE_ONE || (c == 3 && (shape == PPSHAPE_SPIRAL || shape == PPSHAPE_MODEL))) {
    return;
  }
  if (c == 0) {
    shapeCode = PPSHAPE_ZERO;
  } else {
    const float m = mins[0];
    bool minsEqual = true;
    bool maxsEqualM = true;
    bool maxsEqualMins = true;
    for (int i = 0; i < c; ++i) {
      minsEqual = minsEqual && mins[i] == m;
      maxsEqualM = maxsEqualM && maxs[i] == m;
      maxsEqualMins = maxsEqualMins && maxs[i] == mins[i];
    }
    // A point has no maxs in the text, so its maxs are not looked at here.
    if (minsEqual && (shape == PPSHAPE_POINT || maxsEqualM)) {
      shapeCode = static_cast<uint8_t>((m == 0.0f ? PPSHAPE_ZERO : m == 1.0f ? PPSHAPE_ONE : PPSHAPE_POINT) + c);
    } else if (shape != PPSHAPE_POINT && maxsEqualMins) {
      shapeCode = static_cast<uint8_t>(PPSHAPE_POINT + c);
    }
  }
  const int simplified = Shape();
  // The code alone now gives the value, so mins is cleared. With maxs set to match below, equal
  // domains hold equal fields and Compare can match them.
  if (simplified == PPSHAPE_ZERO || simplified == PPSHAPE_ONE) {
    mins.Zero();
  }
  // Clears the components ParseValues filled by repetition: a one-component 3 goes from (3, 3, 3)
  // to (3, 0, 0).
  for (int i = c; c > 0 && i < 3; ++i) {
    mins[i] = 0.0f;
    maxs[i] = 0.0f;
  }
  if (simplified == PPSHAPE_ZERO || simplified == PPSHAPE_ONE || simplified == PPSHAPE_POINT) {
    maxs = mins;
  }
  // A domain aimed at the end origin has to stay at least a line, so one that was collapsed above,
  // or written as a point, gets the line code again.
  if ((flags & PPFLAG_USE_END_ORIGIN) && shapeCode <= PPSHAPE_LINE) {
    shapeCode = static_cast<uint8_t>(PPSHAPE_LINE + c);
  }
}

// Values up to 0.001 apart count as equal, so matches do not chain: 0 matches 0.0008 and that
// matches 0.0016, but 0 does not match 0.0016.
bool woParticleParms::Compare(const woParticleParms& other) const {
  if (shapeCode != other.shapeCode || flags != other.flags) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(mins[i] - other.mins[i]) > 0.001f || std::fabs(maxs[i] - other.maxs[i]) > 0.001f) {
      return false;
    }
  }
  return true;
}

// Components the domain lacks are reported as zero. Corners are passed on as written, so low can
// be above high when the text has them that way round.
void woParticleParms::GetRange(kyVec3& low, kyVec3& high) const {
  low.Zero();
  high.Zero();
  const int c = Components();
  const int shape = Shape();
  if (shape == PPSHAPE_ZERO) {
    return;
  }
  for (int i = 0; i < c; ++i) {
    if (shape == PPSHAPE_ONE) {
      low[i] = high[i] = 1.0f;
    } else if (shape == PPSHAPE_POINT) {
      low[i] = high[i] = mins[i];
    } else {
      low[i] = mins[i];
      high[i] = maxs[i];
    }
  }
}

// start must already hold its final drawn values, since a relative domain is an offset from them.
// Without the flag the values stay absolute.
void woParticleParms::ApplyRelative(float* values, const float* start, int count) const {
  if (flags & PPFLAG_RELATIVE) {
    for (int i = 0; i < count; ++i) {
      values[i] += start[i];
    }
  }
}

float woParticleParms::SpacingFraction(const float* values) const {
  return (flags & PPFLAG_LINEAR_SPACING) ? values[0] : kyMath::RandomFloat(0.0f, 1.0f);
}

// v is input as well as output: a linearly spaced domain reads its fraction from v[0]. A normal is
// produced for three components only.
void woParticleParms::Spawn(float* v, kyVec3* normal, const kyVec3* centre) const {
  const int c = Components();
  const int shape = Shape();
  if (c == 0) {
    return;
  }
  const kyVec3 mid = (mins + maxs) * 0.5f;
  const kyVec3 half = (maxs - mins) * 0.5f;
  bool normalDone = false;
  switch (shape) {
    case PPSHAPE_ZERO:
    case PPSHAPE_ONE:
      for (int i = 0; i < c; ++i) {
        v[i] = shape == PPSHAPE_ONE ? 1.0f : 0.0f;
      }
      break;
    case PPSHAPE_POINT:
      for (int i = 0; i < c; ++i) {
        v[i] = mins[i];
      }
      break;
    case PPSHAPE_LINE:
      if (c == 1) {
        v[0] = mins.x + kyMath::RandomFloat(0.0f, 1.0f) * (maxs.x - mins.x);
      } else {
        // Taken before the loop, which overwrites v[0]. With mins (0, 10), maxs (100, 20) and 0.25
        // in v[0] the result is (25, 12.5).
        const float t = SpacingFraction(v);
        for (int i = 0; i < c; ++i) {
          v[i] = mins[i] + t * (maxs[i] - mins[i]);
        }
      }
      break;
    case PPSHAPE_BOX:
      for (int i = 0; i < c; ++i) {
        v[i] = kyMath::RandomFloat(mins[i], maxs[i]);
      }
      break;
    case PPSHAPE_BOX_SURFACE:
    case PPSHAPE_SPHERE_SURFACE:
    case PPSHAPE_CYLINDER_SURFACE:
      if (c == 1) {
        // In one dimension a surface is just the two ends, each equally likely.
        v[0] = kyMath::RandomInt(0, 1) == 0 ? mins.x : maxs.x;
        break;
      }
      if (shape == PPSHAPE_BOX_SURFACE) {
        if (c == 2) {
          // Edges 0 and 2 fix x, edges 1 and 3 fix y. Each is picked equally often, whatever its
          // length.
          const int edge = kyMath::RandomInt(0, 3);
          if (edge == 0 || edge == 2) {
            v[0] = edge == 0 ? mins.x : maxs.x;
            v[1] = kyMath::RandomFloat(mins.y, maxs.y);
          } else {
            v[0] = kyMath::RandomFloat(mins.x, maxs.x);
            v[1] = edge == 1 ? mins.y : maxs.y;
          }
        } else {
          const int face = kyMath::RandomInt(0, 5);
          // Faces 0 to 2 are the mins sides of x, y and z, 3 to 5 the maxs sides: face 4 has axis
          // 1 and sets y to maxs.y.
          const int axis = face % 3;
          for (int i = 0; i < 3; ++i) {
            v[i] = i == axis ? (face < 3 ? mins[i] : maxs[i]) : kyMath::RandomFloat(mins[i], maxs[i]);
          }
          if (normal && centre) {
            *normal = bseManager->GetAxisVector(face);
            // Keeps the general rule at the end from replacing this face normal. Without a centre
            // that rule applies to boxes too.
            normalDone = true;
          }
        }
        break;
      }
      if (shape == PPSHAPE_SPHERE_SURFACE || c == 2) {
        float d[3];
        RandomDirection(d, c);
        for (int i = 0; i < c; ++i) {
          v[i] = mid[i] + half[i] * d[i];
        }
        break;
      }
      // Only a cylinder surface with three components gets this far; with two it was drawn as an
      // ellipse outline above.
      [[fallthrough]];
    case PPSHAPE_CYLINDER:
      if (c == 3) {
        float d[2];
        RandomDirection(d, 2);
        const float length = maxs.x - mins.x;
        const float u = kyMath::RandomFloat(0.0f, length);
        // A cone widens from nothing at mins.x to its full radius at maxs.x: 2.5 along a length of
        // 10 gives 0.25. The length test avoids a division by zero.
        const float f = (flags & PPFLAG_CONE) && length != 0.0f ? u / length : 1.0f;
        v[0] = mins.x + u;
        if (shape == PPSHAPE_CYLINDER) {
          v[1] = mid.y + kyMath::RandomFloat(0.0f, f * half.y) * d[0];
          v[2] = mid.z + kyMath::RandomFloat(0.0f, f * half.z) * d[1];
        } else {
          v[1] = mid.y + half.y * d[0] * f;
          v[2] = mid.z + half.z * d[1] * f;
          if (normal && centre) {
            if (f == 1.0f) {
              normal->Set(0.0f, d[0], d[1]);
            } else {
              // This vector is at right angles to the cone's side line (length, ry, rz). With
              // length 4, ry 3 and rz 0 it is (-9, 12, 0), which normalises to (-0.6, 0.8, 0).
              const float ry = half.y * d[0];
              const float rz = half.z * d[1];
              *normal = Normalised(kyVec3(-(ry * ry + rz * rz), length * ry, length * rz));
            }
            normalDone = true;
          }
        }
        break;
      }
      // A cylinder with one or two components is drawn like a sphere.
      [[fallthrough]];
    case PPSHAPE_SPHERE:
      if (c == 1) {
        v[0] = kyMath::RandomFloat(mins.x, maxs.x);
      } else {
        float d[3];
        RandomDirection(d, c);
        for (int i = 0; i < c; ++i) {
          v[i] = mid[i] + kyMath::RandomFloat(0.0f, half[i]) * d[i];
        }
      }
      break;
    case PPSHAPE_SPIRAL: {
      if (c == 1) {
        return;
      }
      const float x = (flags & PPFLAG_LINEAR_SPACING) ? mins.x + v[0] * (maxs.x - mins.x)
                                                      : kyMath::RandomFloat(mins.x, maxs.x);
      // The spiral makes one full turn per spiralRange along x: at x 2 with a range of 8 the angle
      // is a quarter turn.
      const float a = x * kyMath::TWO_PI / spiralRange;
      v[0] = x;
      if (c == 2) {
        v[1] = kyMath::Cos(a) * kyMath::RandomFloat(mins.y, maxs.y);
        break;
      }
      const float ry = kyMath::RandomFloat(mins.y, maxs.y);
      const float rz = kyMath::RandomFloat(mins.z, maxs.z);
      // Turns the drawn offset (ry, rz) about the x axis by that angle.
      v[1] = ry * kyMath::Cos(a) - rz * kyMath::Sin(a);
      v[2] = ry * kyMath::Sin(a) + rz * kyMath::Cos(a);
      if (normal && centre) {
        *normal = Normalised(kyVec3(0.0f, v[1], v[2]));
        normalDone = true;
      }
      break;
    }
    case PPSHAPE_MODEL:
      if (c == 3) {
        SpawnModel(v, normal, centre);
      }
      return;
    default:
      return;
  }
  // Shapes without a normal of their own point away from the centre, or from the origin when none
  // is given.
  if (c == 3 && normal && !normalDone) {
    const kyVec3 value(v[0], v[1], v[2]);
    *normal = Normalised(centre ? value - *centre : value);
  }
}

void woParticleParms::SpawnModel(float* v, kyVec3* normal, const kyVec3* centre) const {
  // A uniform pick suffices, because Build already gave larger surfaces more slots.
  const int slot = kyMath::RandomInt(0, woModelDomainInfo::NUM_SLOTS - 1);
  const int surfaceIndex = modelInfo && modelInfo->model ? modelInfo->surfaces[slot] : -1;
  const modelSurface_t* surface = surfaceIndex >= 0 ? modelInfo->model->Surface(surfaceIndex) : nullptr;
  triSurface_t* tri = surface ? surface->geometry : nullptr;
  if (!tri || tri->numIndexes < 3) {
    // A model none of whose surfaces holds a triangle spawns at the box's first corner.
    v[0] = mins.x, v[1] = mins.y, v[2] = mins.z;
    if (normal) {
      normal->Set(0.0f, 0.0f, 1.0f);
    }
    return;
  }
  const int triangle = kyMath::RandomInt(0, tri->numIndexes / 3 - 1);
  const kyVec3& p0 = tri->verts[tri->indexes[triangle * 3 + 0]].position;
  const kyVec3& p1 = tri->verts[tri->indexes[triangle * 3 + 1]].position;
  const kyVec3& p2 = tri->verts[tri->indexes[triangle * 3 + 2]].position;
  const float r = kyMath::RandomFloat(0.0f, 1.0f);
  // The square root spreads the points evenly over the triangle instead of crowding them at p0.
  // The three weights add up to 1: a draw of 0.25 with r 0.5 gives 0.5, 0.25 and 0.25.
  const float s = kyMath::Sqrt(kyMath::RandomFloat(0.0f, 1.0f));
  const kyVec3 p = p0 * (1.0f - s) + p1 * (s * (1.0f - r)) + p2 * (s * r);
  for (int i = 0; i < 3; ++i) {
    // Model coordinates act as fractions of the box: 0.5 between -10 and 10 lands on 0. Vertexes
    // outside 0 to 1 therefore land outside the box.
    v[i] = mins[i] + p[i] * (maxs[i] - mins[i]);
  }
  if (!normal) {
    return;
  }
  if (centre) {
    // Planes are derived when first needed. They are tested again below, and if there are still
    // none the normal is taken from the point's direction.
    if (!tri->facePlanes && renderSystemUtilities) {
      renderSystemUtilities->DeriveFacePlanes(tri);
    }
    if (tri->facePlanes) {
      *normal = tri->facePlanes[triangle].Normal();
      return;
    }
  }
  *normal = Normalised(p);
}
