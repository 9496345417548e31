// The stamp editor's geometry: the terrain triangles that touch an edit area, copied with texture
// coordinates relative to the area, and the overlay's triangle surfaces built from a 32-bit mesh in
// pieces whose vertices fit the engine's 16-bit surface indexes.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/VonoStamp.h"

class kyMaterial;
class kyRenderModel;

namespace zuStampEditMesh {

using zuSurfaceTree::stampArea_t;
using zuSurfaceTree::zuTerrainMesh;

// (s, t) made relative to the area: 0 .. 1 across it.
void AreaRelative(const stampArea_t& area, float s, float t, float out[2]);
// Stores texture coordinates in the draw vertex's 4.12 form, saturated at its range (a vertex far
// outside the area stays on its side of it).
void SetTexCoords(kyDrawVert& v, float s, float t);

// The triangles of the terrain whose texture-space bounds touch the area (bounds included), in
// index order, each vertex once: into edit with (s, t) relative to the area and into flat with the
// position (s, t, 0) and its own (s, t). False, with both left empty, when none touches.
bool CollectEditMeshes(const zuTerrainMesh& terrain, const stampArea_t& area, zuTerrainMesh& edit,
                       zuTerrainMesh& flat);

// Adds the mesh to the model as surfaces of the given number and material, in pieces of at most
// 65535 vertices (a triangle never split), each vertex moved offset units along its normal and its
// texture coordinates given by texCoords (left as they are when it is empty). Returns the number of
// pieces added.
typedef std::function<void(const kyDrawVert& in, float st[2])> texCoordFunction_t;
int AddOverlaySurfaces(kyRenderModel* model, int surfaceNumber, const kyMaterial* material, const zuTerrainMesh& mesh,
                       float offset, const texCoordFunction_t& texCoords);

}  // namespace zuStampEditMesh
