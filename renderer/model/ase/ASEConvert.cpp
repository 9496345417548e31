// ASE files into model surfaces: one group per geometry object, positions and texture coordinates
// of all objects welded together, vertex colours and the material's texture transform.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "renderer/Material.h"
#include "renderer/model/ModelCorners.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/model/ase/ASEModel.h"
#include "renderer/trisurf/TriSurface.h"

// Turns a parsed ASE file into triangle surfaces, with objects joined when their materials map to
// one surface. Positions and texture coordinates of all objects go into shared lists and are
// welded; the faces of each new surface then look up their corners through the weld tables, and
// the corner builder reduces them to unique vertexes. The texture transform is applied last, when
// those vertexes are packed. LoadASEFile wraps this and reads conversionRefused, not the return
// value, to decide whether the model is dropped.
extern kyCVar r_slopVertex;
extern kyCVar r_slopTexCoord;
extern kyCVar r_slopNormal;

namespace {

// Lists an object's faces may index: one that was announced but never read holds nothing.
int NumPositions(const aseMeshData_t& mesh) { return mesh.vertexList ? mesh.numVertexes : 0; }
int NumTexCoords(const aseMeshData_t& mesh) { return mesh.tVertList ? mesh.numTVertexes : 0; }
int NumFaces(const aseMeshData_t& mesh) { return mesh.faceList ? mesh.numFaces : 0; }

}  // namespace

// Returns false both for a file without objects and for a refused conversion; conversionRefused
// tells them apart. It appends to surfaces, and on refusal leaves the half-built ones for the
// caller to free.
bool kyRenderModelStatic::ConvertASEToModelSurfaces(const aseFile_t* ase) {
  conversionRefused = false;
  if (!ase || ase->objectList.Num() == 0) return false;
  timeStamp = ase->timeStamp;
  const int numObjects = ase->objectList.Num();
  // The model is made a default one before the error is raised. The index checks below go straight
  // on to use the index, so they rely on common->Error not returning.
  auto fail = [&](const char* what) {
    MakeDefaultModel();
    common->Error("ConvertASEToModelSurfaces: bad %s index in file %s", what, name.c_str());
  };

  std::vector<const kyMaterial*> materials;
  float slopMod = 1.0f;
  if (ase->materialList.Num() > 0) {
    // One material per object, which may repeat. If the file has no materials the list stays empty
    // and a null is passed on in its place.
    for (int i = 0; i < numObjects; i++) {
      const int ref = ase->objectList[i]->materialRef;
      if (ref < 0 || ref >= ase->materialList.Num()) fail("material");
      kyStr materialName = ase->materialList[ref]->materialName;
      materialName.StripFileExtension();
      const kyMaterial* m = R_FindMaterial(materialName.c_str(), true);
      materials.push_back(m);
      // All texture coordinates are welded in one go, so the tightest material decides: modifiers
      // of 1 and 0.5 give 0.5 for the whole model, and none can raise it above 1.
      if (m) slopMod = std::min(slopMod, m->slopTexCoordMod);
    }
  }
  // Surfaces that were there before keep their places; the loop below starts after them.
  const int firstSurface = surfaces.Num();
  kyList<int> mergeTo;
  AddSurfacesForMaterials(mergeTo, materials.empty() ? nullptr : materials.data(), numObjects);

  // All objects' positions and texture coordinates in one list each, in object order.
  std::vector<kyVec3> positions;
  std::vector<kyVec2> texCoords;
  std::vector<int> positionOffset(static_cast<size_t>(numObjects)), texCoordOffset(static_cast<size_t>(numObjects));
  bool uvGood = true;
  for (int i = 0; i < numObjects; i++) {
    const aseMeshData_t& mesh = ase->objectList[i]->mesh;
    // An object's indexes start at 0, so its offset leads into the joined list: after a first
    // object with 8 positions, vertex 3 of the second is entry 11.
    positionOffset[static_cast<size_t>(i)] = static_cast<int>(positions.size());
    texCoordOffset[static_cast<size_t>(i)] = static_cast<int>(texCoords.size());
    positions.insert(positions.end(), mesh.vertexList, mesh.vertexList + NumPositions(mesh));
    texCoords.insert(texCoords.end(), mesh.tVertList, mesh.tVertList + NumTexCoords(mesh));
    // One object with differing counts costs the whole model its texture coordinates. A mesh that
    // never gave a texture face count also ends up here, provided it has faces.
    if (mesh.numTVFaces != mesh.numFaces) uvGood = false;
  }
  if (texCoords.empty()) uvGood = false;
  if (!uvGood) {
    common->Warning("ConvertASEToModelSurfaces: model '%s' has bad or missing uv data", name.c_str());
    // A single zero coordinate keeps the weld and the lookups below working, with all corners
    // sharing entry 0.
    texCoords.assign(1, kyVec2(0.0f, 0.0f));
  }
  const int numPositions = static_cast<int>(positions.size());
  std::vector<int> positionRemap(positions.size()), texCoordRemap(texCoords.size());
  // An empty position list is not passed to the weld. The texture list cannot be empty at this
  // point.
  if ((numPositions && !WeldVertexes(positionRemap.data(), positions.data(), numPositions, r_slopVertex.GetFloat())) ||
      !WeldTexCoords(texCoordRemap.data(), texCoords.data(), static_cast<int>(texCoords.size()),
                     r_slopTexCoord.GetFloat() * slopMod)) {
    conversionRefused = true;
    return false;
  }

  const float normalSlop = 1.0f - r_slopNormal.GetFloat();
  // Built once over the joined positions and restarted by Begin for each surface.
  kyModelCorners corners(numPositions, "ConvertASEToModelSurfaces", name.c_str());
  for (int j = firstSurface; j < surfaces.Num(); j++) {
    const kyMaterial* material = surfaces[j].material;
    bool useNormals = R_TakesSourceNormals(material);
    const bool positionOnly = material && material->TestMaterialFlag(MF_VERTEXPOSITIONONLY);
    int numCorners = 0, lastObject = -1;
    for (int i = 0; i < numObjects; i++) {
      if (mergeTo[i] != j) continue;
      // Source normals are used when the material takes them and all objects merged here have
      // them; otherwise they are derived for the whole surface.
      useNormals &= ase->objectList[i]->mesh.hasNormals;
      // Counts corners before welding, three per face, as room for the builder.
      numCorners += 3 * NumFaces(ase->objectList[i]->mesh);
      lastObject = i;
    }
    triSurface_t* tri = R_AllocStaticTriSurf();
    surfaces[j].geometry = tri;
    tri->deriveNormals = !useNormals || positionOnly;
    corners.Begin(tri, numCorners);
    for (int i = 0; i < numObjects; i++) {
      if (mergeTo[i] != j) continue;
      const aseMeshData_t& mesh = ase->objectList[i]->mesh;
      for (int f = 0; f < NumFaces(mesh); f++) {
        const aseFaceData_t& face = mesh.faceList[f];
        for (int c = 0; c < 3; c++) {
          const int v = face.vertexIndex[c];
          if (v < 0 || v >= NumPositions(mesh)) fail("vertex");
          // Goes by way of the weld table, so equal positions from different objects give the same
          // number. The defaults are no texture coordinate, opaque white and a zero normal, and a
          // position-only surface keeps them.
          modelCorner_t corner{-1, positionRemap[static_cast<size_t>(positionOffset[static_cast<size_t>(i)] + v)], -1,
                               {255, 255, 255, 255}, kyVec3(0, 0, 0)};
          if (!positionOnly) {
            if (uvGood) {
              const int t = face.tVertIndex[c];
              // Checked against this object's own list, since an index past it could still land
              // inside the joined one.
              if (t < 0 || t >= NumTexCoords(mesh)) fail("tex coord");
              corner.texCoord = texCoordRemap[static_cast<size_t>(texCoordOffset[static_cast<size_t>(i)] + t)];
            } else {
              corner.texCoord = 0;
            }
            // Three bytes are copied, so alpha stays 255.
            if (mesh.hasColors) std::memcpy(corner.color, face.vertexColor[c], 3);
            if (useNormals) corner.normal = face.vertexNormal[c];
          }
          if (!corners.Append(corner, positionOnly, useNormals, normalSlop)) {
            conversionRefused = true;
            return false;
          }
        }
      }
    }
    const std::vector<modelCorner_t>& records = corners.Finish();

    // The texture transform of the last object merged into the surface.
    const aseMaterialData_t* transform = nullptr;
    // The reference was range-checked when the materials were looked up.
    if (lastObject >= 0 && ase->materialList.Num() > 0) transform = ase->materialList[ase->objectList[lastObject]->materialRef];
    // ASE coordinates always pack as 4.12 fixed point: "lowrangeuvs" is not read for this format.
    const float stScale = 4096.0f;
    for (int r = 0; r < tri->numVerts; r++) {
      const modelCorner_t& rec = records[static_cast<size_t>(r)];
      kyDrawVert& out = tri->verts[r];
      const kyVec3& position = positions[static_cast<size_t>(rec.position)];
      if (positionOnly) {
        // Everything but the position is zeroed.
        out = kyDrawVert{};
        out.position = position;
        continue;
      }
      kyVec2 st = rec.texCoord >= 0 ? texCoords[static_cast<size_t>(rec.texCoord)] : kyVec2(0, 0);
      if (transform) {
        // Tiling first, then the offset, which is subtracted for u and added for v. With tiling 2
        // and offset 0.25 on both axes, (0.5, 0.5) becomes (0.75, 1.25).
        const float u = transform->uvwUTiling * st.x - transform->uvwUOffset;
        const float v = transform->uvwVTiling * st.y + transform->uvwVOffset;
        const float ca = std::cos(transform->uvwAngle), sa = std::sin(transform->uvwAngle);
        // The angle goes to cos and sin as it is, so it counts as radians. A quarter turn takes
        // (0.75, 1.25) to (1.25, -0.75).
        st.Set(u * ca + v * sa, v * ca - u * sa);
      }
      // The number readers let infinite values through, so this is where such a file is turned
      // down.
      if (!R_PackModelVertex(out, &position.x, &st.x, stScale, &rec.normal.x)) {
        common->Warning("ConvertASEToModelSurfaces: model '%s' has a value that is not finite", name.c_str());
        conversionRefused = true;
        return false;
      }
      std::memcpy(out.color, rec.color, 4);
    }
  }
  return true;
}

bool kyRenderModelStatic::LoadASEFile(const char* fileName) {
  // The pointer's deleter frees the parsed file on all ways out, including an error raised during
  // conversion.
  std::unique_ptr<aseFile_t, void (*)(aseFile_t*)> ase(ASE_LoadFile(fileName), ASE_FreeFile);
  if (!ase) return false;
  // The result is not read: a file without objects still goes on to FinishSurfaces, and a refusal
  // shows in the flag.
  ConvertASEToModelSurfaces(ase.get());
  if (conversionRefused) {
    FreeSurfaces();
    return false;
  }
  FinishSurfaces(true, true, true);
  return true;
}
