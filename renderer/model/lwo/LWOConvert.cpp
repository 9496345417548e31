// LightWave objects into model surfaces: the full conversion (surfaces by material, welded
// positions and texture coordinates, vertex-map colours) and the reduced one for fast loads.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/model/ModelCorners.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/model/lwo/LWOModel.h"
#include "renderer/trisurf/TriSurface.h"

// Welding tolerances, read at conversion time; a changed value affects models converted
// afterwards.
extern kyCVar r_slopVertex;
extern kyCVar r_slopTexCoord;
extern kyCVar r_slopNormal;

namespace {

constexpr uint32_t ID_TXUV = LWID('T', 'X', 'U', 'V');
constexpr uint32_t ID_RGBA = LWID('R', 'G', 'B', 'A');

// Maps too narrow for their kind give nothing, so no entry is read past its values.
bool IsTexCoordMap(const lwoVertexMap_t* m) { return m->type == ID_TXUV && m->dim >= 2; }
bool IsColorMap(const lwoVertexMap_t* m) { return m->type == ID_RGBA && m->dim >= 4; }

// The first link of the list to a map of the kind, or null.
const lwoMapLink_t* FindLink(const lwoMapLinks_t* links, bool (*kind)(const lwoVertexMap_t*)) {
  // A layer without per-point or per-corner links passes null here, which simply means no map was
  // found.
  if (!links) return nullptr;
  for (int i = 0; i < links->count; i++) {
    if (kind(links->refs[i].vmap)) return &links->refs[i];
  }
  return nullptr;
}

// Sets all four bytes, alpha always opaque, so it must run before CornerColor, which may leave the
// colour untouched.
void SurfaceColor(const lwoSurface_t* surf, uint8_t color[4]) {
  for (int k = 0; k < 3; k++) color[k] = R_PackColorByte(surf->color.rgb[k] * 255.0f);
  color[3] = 255;
}

// A vertex colour of the point, then of the polygon corner, replaces the surface's.
void CornerColor(const lwoLayer_t* layer, int vert, uint8_t color[4]) {
  // The corner's link comes second in the list, so it wins where both exist. A map's colour
  // replaces alpha as well.
  const lwoCorner_t& corner = layer->polygon.vert[vert];
  for (const lwoMapLink_t* link : {FindLink(layer->point.vmaps ? &layer->point.vmaps[corner.index] : nullptr, IsColorMap),
                                   FindLink(layer->polygon.vmaps ? &layer->polygon.vmaps[vert] : nullptr, IsColorMap)}) {
    if (!link) continue;
    const float* v = link->vmap->val[link->index];
    for (int k = 0; k < 4; k++) color[k] = R_PackColorByte(v[k] * 255.0f);
  }
}

// The corner normal in model axes, snapped onto an axis where it lies on one.
kyVec3 CornerNormal(const lwoCorner_t& corner) {
  // Swaps y and z as is done for the positions; both must change together or the lighting would no
  // longer fit the shape.
  kyVec3 n(corner.norm[0], corner.norm[2], corner.norm[1]);
  n.SnapAxialNormal();
  return n;
}

}  // namespace

// A false result covers both "nothing to convert" and "refused". Only the second sets
// conversionRefused, and that flag, not the result, is what LoadLWOFile tests. A refusal can leave
// surfaces half built for the caller to free.
bool kyRenderModelStatic::ConvertLWOToModelSurfaces(lwoModel_t* lwo) {
  // Cleared before the fast path is chosen, because the fast converter sets the flag but does not
  // clear it.
  conversionRefused = false;
  if (fastLoad) {
    common->Printf("Using reduced memory converter for %s.\n", name.c_str());
    return ConvertLWOToModelSurfacesFast(lwo);
  }
  if (!lwo || !lwo->surf) return false;
  const lwoLayer_t* layer = lwo->layer;
  if (!layer || layer->point.count <= 0) {
    common->Warning("ConvertLWOToModelSurfaces: model '%s' has bad or missing vertex data", name.c_str());
    return false;
  }
  timeStamp = lwo->timeStamp;

  // Both lists run parallel to the object's surface list: index g means the same surface in
  // groups, materials, mergeTo and groupPolygons.
  std::vector<const lwoSurface_t*> groups;
  std::vector<const kyMaterial*> materials;
  float slopMod = 1.0f;
  for (const lwoSurface_t* s = lwo->surf; s; s = s->next) {
    groups.push_back(s);
    const kyMaterial* m = R_FindMaterial(s->name && s->name[0] ? s->name : "_default", true);
    materials.push_back(m);
    // Texture coordinates are welded once for the whole object, so the strictest material decides:
    // modifiers of 1.0 and 0.25 weld everything at a quarter of the tolerance. A modifier above 1
    // does not loosen it.
    if (m) slopMod = std::min(slopMod, m->slopTexCoordMod);
  }
  const int firstSurface = surfaces.Num();
  kyList<int> mergeTo;
  AddSurfacesForMaterials(mergeTo, materials.data(), static_cast<int>(groups.size()));

  // Points in model axes (x, z, y).
  const int numPoints = layer->point.count;
  std::vector<kyVec3> positions(static_cast<size_t>(numPoints));
  for (int i = 0; i < numPoints; i++) {
    const float* p = layer->point.pos[i];
    positions[static_cast<size_t>(i)].Set(p[0], p[2], p[1]);
  }
  // Every texture-coordinate map in one list, each map's first entry recorded in its offset.
  std::vector<kyVec2> texCoords;
  for (lwoVertexMap_t* m = layer->vmap; m; m = m->next) {
    if (!IsTexCoordMap(m)) continue;
    // A link's index counts within its own map; adding the offset gives the place in the joint
    // list. If the first map has 100 entries, the second gets offset 100 and its entry 5 is found
    // at 105.
    m->offset = static_cast<int>(texCoords.size());
    for (int i = 0; i < m->numCorners; i++) texCoords.emplace_back(m->val[i][0], 1.0f - m->val[i][1]);
  }
  if (texCoords.empty()) {
    common->Warning("ConvertLWOToModelSurfaces: model '%s' has bad or missing uv data", name.c_str());
    // Corners without a map use entry 0, so the list must hold at least one.
    texCoords.emplace_back(0.0f, 0.0f);
  }
  std::vector<int> positionRemap(static_cast<size_t>(numPoints)), texCoordRemap(texCoords.size());
  if (!WeldVertexes(positionRemap.data(), positions.data(), numPoints, r_slopVertex.GetFloat()) ||
      !WeldTexCoords(texCoordRemap.data(), texCoords.data(), static_cast<int>(texCoords.size()),
                     r_slopTexCoord.GetFloat() * slopMod)) {
    conversionRefused = true;
    return false;
  }

  const float normalSlop = 1.0f - r_slopNormal.GetFloat();
  const lwoPolygonTable_t& polygons = layer->polygon;
  // Each group's polygons in file order.
  std::unordered_map<const lwoSurface_t*, size_t> groupOf;
  // The map spares a search through all surfaces for each polygon. A polygon bound to no surface
  // of the object is left out.
  for (size_t g = 0; g < groups.size(); g++) groupOf.emplace(groups[g], g);
  std::vector<std::vector<int>> groupPolygons(groups.size());
  for (int p = 0; p < polygons.count; p++) {
    auto found = groupOf.find(polygons.pol[p].surf);
    if (found != groupOf.end()) groupPolygons[found->second].push_back(p);
  }
  // One builder serves all surfaces; Begin starts a surface and Finish hands back its vertex
  // records, so a surface must be finished before the next begins.
  kyModelCorners corners(numPoints, "ConvertLWOToModelSurfaces", name.c_str());
  for (int j = firstSurface; j < surfaces.Num(); j++) {
    const kyMaterial* material = surfaces[j].material;
    const bool useNormals = R_TakesSourceNormals(material);
    const bool positionOnly = material && material->TestMaterialFlag(MF_VERTEXPOSITIONONLY);
    int numCorners = 0;
    // Several groups can merge into one surface, so their polygons are summed. This is an upper
    // limit: polygons that are not triangles are counted here but skipped below.
    for (size_t g = 0; g < groups.size(); g++) {
      if (mergeTo[static_cast<int>(g)] == j) numCorners += 3 * static_cast<int>(groupPolygons[g].size());
    }
    triSurface_t* tri = R_AllocStaticTriSurf();
    surfaces[j].geometry = tri;
    // Position-only surfaces receive no normals from the corners, so theirs are marked for
    // deriving whatever the material says.
    tri->deriveNormals = !useNormals || positionOnly;
    tri->surfaceFlags |= 0x20;
    corners.Begin(tri, numCorners);
    for (size_t g = 0; g < groups.size(); g++) {
      if (mergeTo[static_cast<int>(g)] != j) continue;
      for (const int p : groupPolygons[g]) {
        const lwoFace_t& face = polygons.pol[p];
        if (face.numCorners != 3) {
          common->Warning("ConvertLWOToModelSurfaces: model %s has too many verts for a poly! Make sure you triplet it down",
                          name.c_str());
          continue;
        }
        for (int c = 0; c < 3; c++) {
          const int vert = face.firstVert + c;
          const lwoCorner_t& lc = polygons.vert[vert];
          // Starts with no texture coordinate, white colour and a zero normal; position-only
          // surfaces keep these values, so such corners differ by position alone.
          modelCorner_t corner{-1, positionRemap[static_cast<size_t>(lc.index)], -1, {255, 255, 255, 255},
                               kyVec3(0, 0, 0)};
          if (!positionOnly) {
            const lwoMapLink_t* uv = FindLink(layer->point.vmaps ? &layer->point.vmaps[lc.index] : nullptr, IsTexCoordMap);
            // A coordinate set for this corner beats the one shared by the point, which lets a
            // point on a texture seam differ between polygons.
            if (const lwoMapLink_t* own = FindLink(polygons.vmaps ? &polygons.vmaps[vert] : nullptr, IsTexCoordMap)) uv = own;
            corner.texCoord = texCoordRemap[uv ? static_cast<size_t>(uv->vmap->offset + uv->index) : 0];
            SurfaceColor(face.surf, corner.color);
            CornerColor(layer, vert, corner.color);
            corner.normal = CornerNormal(lc);
          }
          if (!corners.Append(corner, positionOnly, useNormals, normalSlop)) {
            conversionRefused = true;
            return false;
          }
        }
      }
    }
    const std::vector<modelCorner_t>& records = corners.Finish();
    const float stScale = R_TexCoordScale(material);
    for (int r = 0; r < tri->numVerts; r++) {
      const modelCorner_t& rec = records[static_cast<size_t>(r)];
      kyDrawVert& out = tri->verts[r];
      // Index -1, left by position-only corners, stands for (0, 0) and must not reach the list.
      const kyVec2 st = rec.texCoord >= 0 ? texCoords[static_cast<size_t>(rec.texCoord)] : kyVec2(0, 0);
      // Also the check for values that are not finite; one bad vertex refuses the whole model.
      if (!R_PackModelVertex(out, &positions[static_cast<size_t>(rec.position)].x, &st.x, stScale, &rec.normal.x)) {
        common->Warning("ConvertLWOToModelSurfaces: model '%s' has a value that is not finite", name.c_str());
        conversionRefused = true;
        return false;
      }
      std::memcpy(out.color, rec.color, 4);
      // Done after packing, so that position-only vertices pass the same check before everything
      // except the position is reset.
      if (positionOnly) {
        out = kyDrawVert{};
        out.position = positions[static_cast<size_t>(rec.position)];
        std::memset(out.color, 255, 4);
      }
    }
  }
  return true;
}

// Builds a single surface with the default material and no texture coordinates. A point is split
// into several vertexes only where its corners differ in normal or colour. It relies on the caller
// having cleared conversionRefused.
bool kyRenderModelStatic::ConvertLWOToModelSurfacesFast(lwoModel_t* lwo) {
  if (!lwo || !lwo->surf) return false;
  const lwoLayer_t* layer = lwo->layer;
  if (!layer || layer->point.count <= 0) {
    common->Warning("ConvertLWOToModelSurfacesFast: model '%s' has bad or missing vertex data", name.c_str());
    return false;
  }
  timeStamp = lwo->timeStamp;
  const lwoPolygonTable_t& polygons = layer->polygon;
  const int numPoints = layer->point.count;

  // One slot per point, then one per corner at most; a slot without a normal is unused.
  struct slot_t {
    // Links the vertexes that share a point, ending at -1; a chain starts at the slot numbered
    // like the point.
    int next;
    int number;
    bool hasNormal;
    float normal[3];
    uint8_t color[4];
  };
  // A corner adds one slot at most, so 100 points and 50 polygons need no more than 250. The
  // vector does not grow later, which keeps the reference s in the loop below valid.
  std::vector<slot_t> slots(static_cast<size_t>(numPoints) + 3 * static_cast<size_t>(polygons.count),
                            slot_t{-1, -1, false, {0, 0, 0}, {0, 0, 0, 0}});
  for (int i = 0; i < numPoints; i++) slots[static_cast<size_t>(i)].number = i;
  int numSlots = numPoints;
  std::vector<uint16_t> indexes;
  indexes.reserve(3 * static_cast<size_t>(polygons.count));
  for (int p = 0; p < polygons.count; p++) {
    const lwoFace_t& face = polygons.pol[p];
    if (face.numCorners != 3) {
      common->Warning("ConvertLWOToModelSurfacesFast: model %s has too many verts for a poly! Make sure you triplet it down",
                      name.c_str());
      continue;
    }
    for (int c = 0; c < 3; c++) {
      const int vert = face.firstVert + c;
      const lwoCorner_t& lc = polygons.vert[vert];
      uint8_t color[4];
      SurfaceColor(face.surf, color);
      CornerColor(layer, vert, color);
      int at = lc.index;
      // Walks the point's chain until a slot is free or matches. With 100 points, the first corner
      // at point 7 fills slot 7; a corner with another normal links slot 100 and fills it on the
      // next turn; a third with that same normal goes from 7 to 100 and stops.
      for (;;) {
        slot_t& s = slots[static_cast<size_t>(at)];
        if (!s.hasNormal) {
          s.hasNormal = true;
          std::memcpy(s.normal, lc.norm, sizeof(s.normal));
          std::memcpy(s.color, color, 4);
          break;
        }
        // Normals may differ by less than 0.0001 per component and keep the first one stored;
        // colours must be equal byte for byte.
        if (std::fabs(s.normal[0] - lc.norm[0]) < 0.0001f && std::fabs(s.normal[1] - lc.norm[1]) < 0.0001f &&
            std::fabs(s.normal[2] - lc.norm[2]) < 0.0001f && std::memcmp(s.color, color, 4) == 0) {
          break;
        }
        if (s.next < 0) {
          s.next = numSlots;
          slots[static_cast<size_t>(numSlots)].number = numSlots;
          numSlots++;
        }
        at = s.next;
      }
      // Tested before the number is narrowed to 16 bits. Points that no polygon uses count towards
      // the limit too, since numSlots starts at numPoints.
      if (numSlots > MAX_SURFACE_VERTEXES) {
        common->Warning("ConvertLWOToModelSurfacesFast: model '%s' needs more than %d vertexes in one surface",
                        name.c_str(), MAX_SURFACE_VERTEXES);
        conversionRefused = true;
        return false;
      }
      indexes.push_back(static_cast<uint16_t>(slots[static_cast<size_t>(at)].number));
    }
  }

  triSurface_t* tri = R_AddModelSurface(this, 0, R_FindMaterial("_default", true), numSlots, static_cast<int>(indexes.size()));
  tri->deriveNormals = false;
  // Guarded because data() of an empty vector may be null, which memcpy does not allow even for
  // zero bytes.
  if (!indexes.empty()) std::memcpy(tri->indexes, indexes.data(), indexes.size() * sizeof(uint16_t));
  const float zero[2] = {0.0f, 0.0f};
  for (int i = 0; i < numPoints; i++) {
    const float* p = layer->point.pos[i];
    const float position[3] = {p[0], p[2], p[1]};
    // The vertexes split from a point share its position. Each slot belongs to exactly one chain,
    // so this fills all numSlots vertexes once.
    for (int at = i; at >= 0; at = slots[static_cast<size_t>(at)].next) {
      const slot_t& s = slots[static_cast<size_t>(at)];
      kyVec3 normal(0, 0, 0);
      // Can only be the head of a chain, as linked slots are filled as soon as they are added. The
      // vertex is still written, with a zero normal and colour, because the others are numbered
      // around it.
      if (!s.hasNormal) {
        common->Warning("ConvertLWOToModelSurfacesFast: model %s has unused vertex %d", name.c_str(), s.number);
      } else {
        normal.Set(s.normal[0], s.normal[2], s.normal[1]);
        normal.SnapAxialNormal();
      }
      kyDrawVert& out = tri->verts[s.number];
      if (!R_PackModelVertex(out, position, zero, 0.0f, &normal.x)) {
        common->Warning("ConvertLWOToModelSurfacesFast: model '%s' has a value that is not finite", name.c_str());
        conversionRefused = true;
        return false;
      }
      std::memcpy(out.color, s.color, 4);
    }
  }
  return true;
}

bool kyRenderModelStatic::LoadLWOFile(const char* fileName) {
  uint32_t failID = 0;
  // Stays -1 unless the reader reports a position, so a failure without one returns false with no
  // message here.
  int failPos = -1;
  // A fast load smooths every surface without an angle of its own at 89.5 degrees.
  lwoModel_t* lwo = lwGetObject(fileName, fastLoad ? 1.56207f : 0.0f, &failID, &failPos);
  if (!lwo) {
    if (failPos >= 0) {
      // Splits the identifier into characters, highest byte first: 0x504F4C53 prints as "POLS".
      const char id[5] = {static_cast<char>(failID >> 24), static_cast<char>(failID >> 16), static_cast<char>(failID >> 8),
                          static_cast<char>(failID), '\0'};
      common->Warning("LightWave model '%s' is malformed: chunk '%s' at byte %d", fileName,
                      failID ? id : "", failPos);
    }
    return false;
  }
  ConvertLWOToModelSurfaces(lwo);
  // The surfaces hold copies of what they need, so the object is released before the outcome is
  // examined, on both paths.
  lwReleaseObject(lwo);
  if (conversionRefused) {
    FreeSurfaces();
    return false;
  }
  FinishSurfaces(true, true, true);
  return true;
}
