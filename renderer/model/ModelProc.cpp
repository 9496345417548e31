// Map render geometry read as a model: every "model" section of a text map geometry file adds its
// surfaces to one static model; the rest of the world (portals, the area tree) is read past.
#include <strings.h>

#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "renderer/Material.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/ModelTextFile.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

constexpr const char* PROC_ID = "mapProcFile010";

// A count that the rest of the text cannot hold, at `perEntry` characters the entry at least.
bool CountFits(const kyLexer& src, int count, int perEntry) {
  return count >= 0 && count <= (src.Length() - src.GetFileOffset()) / perEntry;
}

// One surface "{ material colours numVerts numIndexes numNodes (vertexes) indexes (nodes) }".
bool ParseSurface(kyLexer& src, kyRenderModelStatic* model) {
  kyToken token;
  if (!src.ExpectTokenString("{") || !src.ExpectAnyToken(&token)) return false;
  const kyMaterial* material = R_FindMaterial(token.c_str(), true);
  const bool colours = src.ParseBool();
  const int numVerts = src.ParseInt();
  const int numIndexes = src.ParseInt();
  const int numNodes = src.ParseInt();
  // "(0 0 0 0 0 0 0 0)" is 17 characters, an index "0 " 2, a node "(0 0 0 0 0 0)0 0 0 0 " 21.
  if (src.HadError() || numVerts > MAX_SURFACE_VERTEXES || numIndexes % 3 != 0 || !CountFits(src, numVerts, 17) ||
      !CountFits(src, numIndexes, 2) || !CountFits(src, numNodes, 21)) {
    src.Error("R_ParseModel: bad counts (%d vertexes, %d indexes, %d nodes)", numVerts, numIndexes, numNodes);
    return false;
  }
  triSurface_t* tri = R_AddModelSurface(model, 0, material, numVerts, numIndexes);
  for (int i = 0; i < numVerts; i++) {
    float v[12] = {};
    if (!src.Parse1DMatrix(colours ? 12 : 8, v)) return false;
    kyDrawVert& out = tri->verts[i];
    if (!R_PackModelVertex(out, v, v + 3, 4096.0f, v + 5)) {
      src.Error("R_ParseModel: vertex %d is not finite", i);
      return false;
    }
    for (int k = 0; colours && k < 4; k++) {
      out.color[k] = R_PackColorByte(v[8 + k]);
    }
  }
  for (int i = 0; i < numIndexes; i++) {
    const int value = src.ParseInt();
    if (value < 0 || value >= numVerts) {
      src.Error("R_ParseModel: index %d out of range", i);
      return false;
    }
    tri->indexes[i] = static_cast<uint16_t>(value);
  }
  if (numNodes > 0) {
    R_AllocStaticTriSurfBoundsTree(tri, numNodes);
    for (int i = 0; i < numNodes; i++) {
      triBoundsNode_t& node = tri->boundsNodes[i];
      float b[6];
      if (!src.Parse1DMatrix(6, b)) return false;
      node.bounds[0].Set(b[0], b[1], b[2]);
      node.bounds[1].Set(b[3], b[4], b[5]);
      const int first = src.ParseInt(), end = src.ParseInt();
      node.child0 = src.ParseInt();
      node.child1 = src.ParseInt();
      // A node names only this surface's triangles and nodes.
      if (first < 0 || end < first || end > numIndexes || node.child0 < -1 || node.child0 >= numNodes ||
          node.child1 < -1 || node.child1 >= numNodes) {
        src.Error("R_ParseModel: bounds node %d is out of range", i);
        return false;
      }
      node.firstIndex = static_cast<uint16_t>(first);
      node.endIndex = static_cast<uint16_t>(end);
    }
  }
  return src.ExpectTokenString("}");
}

}  // namespace

bool R_ParseModel(kyLexer& src, kyRenderModelStatic* model) {
  kyToken token;
  if (!src.ExpectTokenString("{") || !src.ExpectAnyToken(&token)) return false;
  const int numSurfaces = src.ParseInt();
  if (numSurfaces < 0 || !CountFits(src, numSurfaces, 5)) {
    src.Error("R_ParseModel: bad numSurfaces");
    return false;
  }
  const int numAreas = src.ParseInt();
  if (!CountFits(src, numAreas, 2)) {
    src.Error("R_ParseModel: bad area count");
    return false;
  }
  for (int i = 0; i < numAreas; i++) src.ParseInt();
  for (int s = 0; s < numSurfaces; s++) {
    if (!ParseSurface(src, model)) return false;
  }
  return src.ExpectTokenString("}");
}

bool kyRenderModelStatic::LoadProcFile(const char* fileName) {
  fastLoad = true;
  kyModelTextFile file;
  if (!file.Load(fileName, LEXER_NO_DOLLAR_DIRECTIVES | LEXER_SOFT_ERRORS)) return false;
  kyLexer& src = file.src;
  kyToken token;
  if (!src.ReadToken(&token) || strcasecmp(token.c_str(), PROC_ID) != 0) {
    common->Warning("Proc_Load: bad id '%s' instead of '%s'", token.c_str(), PROC_ID);
    return false;
  }
  while (src.ReadToken(&token)) {
    if (token == "model") {
      // A damaged section leaves the rest of the file unreadable: the load fails.
      if (!R_ParseModel(src, this)) break;
    } else if (token == "shadowModel" || token == "interAreaPortals" || token == "nodes" || token == "vonoTextureInfo") {
      src.SkipBracedSection();
    } else {
      src.Error("Proc_Load: bad token \"%s\"", token.c_str());
    }
  }
  if (src.HadError()) {
    FreeSurfaces();
    return false;
  }
  FinishSurfaces(false, true, false);
  return true;
}
