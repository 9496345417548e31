// The surface-tree document (".sft"): the root node with its layers, their image slots and road
// points, read and written as nested class blocks; and the terrain the root's model gives.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/TextFile.h"

namespace zuSurfaceTree {

namespace {

// SaveTree writes this number and ReadTree accepts no other, so raising it shuts out documents
// saved with the old one unless ReadTree also learns to read them.
constexpr int SURFACE_TREE_VERSION = 1;
// The document's own file: errors are warnings, as in every editor file.
constexpr int DOCUMENT_LEXER_FLAGS = DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS;

void Line(kyFile* file, const char* text) { zuTextUtilities::GetInstance()->Write(file, text, true); }

// Reads "key" then "{"; false (with a warning) otherwise.
bool ExpectBlock(kyLexer& src, const char* key) { return src.ExpectTokenString(key) && src.ExpectTokenString("{"); }

}  // namespace

// A filled slot holds a reference, such as the one LoadLayer hands over with a new image, and it
// is given back here. The images are released, not deleted.
zuNode_Visual::~zuNode_Visual() {
  for (zuImage*& image : images) {
    if (image) {
      image->Release();
      image = nullptr;
    }
  }
}

zuRoad::~zuRoad() {
  for (int i = 0; i < points.Num(); i++) {
    delete points[i];
  }
}

zuRootNode::~zuRootNode() { Clear(); }

// Returns the node to an empty document. The list holds plain pointers to layers the root owns, so
// they are deleted before the list is emptied. The root's own properties, modelName among them,
// are not reset here.
void zuRootNode::Clear() {
  for (int i = 0; i < children.Num(); i++) {
    delete children[i];
  }
  children.Clear();
  mesh = zuTerrainMesh();
  flatMesh = zuTerrainMesh();
  material = nullptr;
  bounds.Clear();
}

// Writes the property table, then one "slot N" entry for each filled slot. Empty slots are
// skipped, which is why the number is stored: with only slots 0 and 3 filled, LoadLayer puts the
// images back at 0 and 3.
bool zuNode_Visual::SaveLayer(kyFile* file) {
  if (!WritePropertyTable(file)) {
    return false;
  }
  for (int i = 0; i < MAX_LAYER_IMAGES; i++) {
    if (!images[i]) {
      continue;
    }
    zuTextUtilities::GetInstance()->Write(file, kyStr::FormatTemp("slot %d ", i), true);
    if (!images[i]->Save(file)) {
      return false;
    }
  }
  return true;
}

// Expects the layer's "{" to be consumed already and consumes the matching "}" itself. Entries may
// come in any order; a key that is not common to all layers goes to LoadKey, where a subclass such
// as zuRoad reads its own.
bool zuNode_Visual::LoadLayer(kyLexer& src) {
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (token == "propertyTable") {
      if (!ReadPropertyTable(src)) {
        return false;
      }
    } else if (token == "slot") {
      const int index = src.ParseInt();
      // The index is used on the images array below, so a failed number or one outside 0 to
      // MAX_LAYER_IMAGES - 1 must stop the load here.
      if (src.HadError() || index < 0 || index >= MAX_LAYER_IMAGES) {
        src.Error("zuNode_Visual::Load : bad image slot %d", index);
        return false;
      }
      zuImage* image = new zuImage;
      image->RunPostCreate();
      if (!image->Load(src)) {
        image->Release();
        return false;
      }
      // When a slot number appears twice the later image wins, and the earlier one has to give up
      // its reference first.
      if (images[index]) {
        images[index]->Release();
      }
      images[index] = image;
    } else if (!LoadKey(token, src)) {
      src.Error("%s::Load : Unknown keyword '%s'", GetClassname(), token.c_str());
      return false;
    }
  }
  src.Error("%s::Load : EOF without closing brace", GetClassname());
  return false;
}

// Puts the common layer entries first and then a "points" block with a class name and a position
// for each point, the form LoadKey reads back.
bool zuRoad::SaveLayer(kyFile* file) {
  if (!zuNode_Visual::SaveLayer(file)) {
    return false;
  }
  zuTextUtilities* writer = zuTextUtilities::GetInstance();
  writer->Write(file, "points {\n", true);
  writer->Indent(file);
  for (int i = 0; i < points.Num(); i++) {
    Line(file, kyStr::FormatTemp("%s ( %s )\n", points[i]->GetClassname(), points[i]->position.ToString(6)));
  }
  writer->Unindent(file);
  writer->Write(file, "}\n", true);
  return true;
}

// Returning false makes LoadLayer report the key as unknown and fail, whether the key was foreign
// or the block was malformed. On success the block's closing brace has been consumed.
bool zuRoad::LoadKey(const kyToken& token, kyLexer& src) {
  if (token != "points" || !src.ExpectTokenString("{")) {
    return false;
  }
  kyToken name;
  while (src.ReadToken(&name)) {
    if (name == "}") {
      return true;
    }
    zuUtility::zuClass* object = zuUtility::CreateClassByName(name.c_str());
    // The name comes from the document and may belong to some other registered class, so the type
    // is checked before the cast below. Deleting a null object has no effect.
    if (!object || !object->IsType(zuControlPoint::Type)) {
      delete object;
      return false;
    }
    zuControlPoint* point = static_cast<zuControlPoint*>(object);
    float m[3];
    if (!src.Parse1DMatrix(3, m)) {
      delete point;
      return false;
    }
    point->position = kyVec3(m[0], m[1], m[2]);
    // From here the road owns the point and its destructor deletes it; until this line a failure
    // has to delete it locally.
    points.Append(point);
  }
  return false;
}

bool zuRootNode::SaveTree(const char* path) {
  // The whole document is composed in memory first, so a layer that fails to save leaves the file
  // on disk untouched.
  kyFile_Memory text("zuRootNode::SaveTree");
  zuTextUtilities* writer = zuTextUtilities::GetInstance();
  bool ok = true;
  writer->Write(&text, kyStr::FormatTemp("surfaceTree version %d {\n", SURFACE_TREE_VERSION), false);
  writer->Indent(&text);
  Line(&text, kyStr::FormatTemp("%s {\n", GetClassname()));
  writer->Indent(&text);
  ok = WritePropertyTable(&text);
  Line(&text, "children {\n");
  writer->Indent(&text);
  // A failure ends the loop, but the closing braces and Unindent calls still run. Every Indent
  // thus keeps its partner, and the incomplete text is dropped at the check of ok below.
  for (int i = 0; i < children.Num() && ok; i++) {
    Line(&text, kyStr::FormatTemp("%s {\n", children[i]->GetClassname()));
    writer->Indent(&text);
    ok = children[i]->SaveLayer(&text);
    writer->Unindent(&text);
    Line(&text, "}\n");
  }
  writer->Unindent(&text);
  Line(&text, "}\n");
  writer->Unindent(&text);
  Line(&text, "}\n");
  writer->Unindent(&text);
  writer->Write(&text, "}\n", false);
  // The writer is a shared instance while the text is local to this call, so this comes after the
  // last write and before either return.
  writer->ForgetFile(&text);
  if (!ok) {
    kyLib::Warning("zuRootNode::SaveTree: failed to save '%s'", path);
    return false;
  }
  // Through a temporary file renamed over the old one: a failed write keeps the previous document.
  if (!kyLib::fileSystem || kyLib::fileSystem->WriteFile(path, text.GetDataPtr(), text.Length()) != text.Length()) {
    kyLib::Warning("zuRootNode::SaveTree: could not write '%s'", path);
    return false;
  }
  return true;
}

bool zuRootNode::LoadTree(const char* path, int) {
  // The old document goes before the new one is opened, so a failed load does not bring it back.
  // Layers read before an error stay in children until the next Clear.
  Clear();
  kyList<char> text;
  int length = 0;
  if (!ReadTextFile(path, text, length)) {
    kyLib::Warning("zuRootNode::LoadTree: could not open '%s' for reading", path);
    return false;
  }
  kyLexer src(text.Ptr(), length, path, DOCUMENT_LEXER_FLAGS);
  const bool ok = ReadTree(src);
  if (ok) {
    BuildTerrain();
  }
  return ok;
}

// Reads the nesting SaveTree writes: surfaceTree version 1 { root class { propertyTable, children
// { layers } } }. The terrain is left to LoadTree, which builds it only after the whole text has
// been accepted.
bool zuRootNode::ReadTree(kyLexer& src) {
  if (!src.ExpectTokenString("surfaceTree") || !src.ExpectTokenString("version")) {
    return false;
  }
  const int version = src.ParseInt();
  if (version != SURFACE_TREE_VERSION) {
    kyLib::Warning("zuRootNode::LoadTree: '%s' is the wrong version ( expected %d but found %d )", src.GetFileName(),
                   SURFACE_TREE_VERSION, version);
    return false;
  }
  if (!src.ExpectTokenString("{") || !ExpectBlock(src, GetClassname()) || !src.ExpectTokenString("propertyTable") ||
      !ReadPropertyTable(src) || !ExpectBlock(src, "children")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      // The root's and the document's closing braces.
      return src.ExpectTokenString("}") && src.ExpectTokenString("}");
    }
    zuUtility::zuClass* object = zuUtility::CreateClassByName(token.c_str());
    if (!object) {
      return false;
    }
    if (!object->IsType(zuNode_Visual::Type)) {
      kyLib::Warning("zuRootNode::LoadTree: '%s' is no layer", token.c_str());
      delete object;
      return false;
    }
    zuNode_Visual* layer = static_cast<zuNode_Visual*>(object);
    // Set before the layer reads its block, so the root is already reachable while the layer's
    // properties are loaded.
    layer->owner = this;
    if (!src.ExpectTokenString("{") || !layer->LoadLayer(src)) {
      delete layer;
      return false;
    }
    // Ownership passes to the root only now, which is why the failure branch above deletes the
    // layer itself.
    children.Append(layer);
  }
  src.Error("zuRootNode::LoadTree : EOF without closing brace");
  return false;
}

// Merges all surfaces of the model into one mesh and derives the flat copy from it. A missing
// name, manager or model leaves empty meshes and bounds, which does not make LoadTree fail.
void zuRootNode::BuildTerrain() {
  mesh = zuTerrainMesh();
  flatMesh = zuTerrainMesh();
  material = nullptr;
  bounds.Clear();
  kyRenderModelManager* models = zuToolLib::import.renderModelManager;
  if (!models || modelName.Get().Length() == 0) {
    return;
  }
  kyRenderModel* model = models->FindModel(modelName.Get().c_str());
  if (!model) {
    return;
  }
  for (int s = 0; s < model->NumSurfaces(); s++) {
    const modelSurface_t* surface = model->Surface(s);
    const triSurface_t* tri = surface ? surface->geometry : nullptr;
    if (!tri) {
      continue;
    }
    // The whole terrain gets one material: the first non-null one among the surfaces that have
    // geometry.
    if (!material) {
      material = surface->material;
    }
    // A surface's indexes count from its own first vertex and must be shifted past those already
    // merged. After a first surface of 4 vertexes, index 2 of the second becomes 6.
    const uint32_t base = static_cast<uint32_t>(mesh.verts.Num());
    // Room for the whole surface at once: a big terrain would otherwise be copied at every sixteen
    // vertexes.
    mesh.verts.AssureSize(mesh.verts.Num() + tri->numVerts);
    mesh.indexes.AssureSize(mesh.indexes.Num() + tri->numIndexes);
    for (int v = 0; v < tri->numVerts; v++) {
      mesh.verts.Append(tri->verts[v]);
      bounds.AddPoint(tri->verts[v].position);
    }
    for (int i = 0; i < tri->numIndexes; i++) {
      mesh.indexes.Append(base + tri->indexes[i]);
    }
  }
  // The same triangles laid out in texture space.
  flatMesh.verts.AssureSize(mesh.verts.Num());
  flatMesh.indexes.AssureSize(mesh.indexes.Num());
  for (int v = 0; v < mesh.verts.Num(); v++) {
    kyDrawVert flat = mesh.verts[v];
    // Only the position changes: a vertex with texture coordinates (0.25, 0.5) lands at (0.25,
    // 0.5, 0). The vertex order is kept, so the index list can be copied as it is.
    flat.position = kyVec3(flat.GetTexCoordS(), flat.GetTexCoordT(), 0.0f);
    flatMesh.verts.Append(flat);
  }
  for (int i = 0; i < mesh.indexes.Num(); i++) {
    flatMesh.indexes.Append(mesh.indexes[i]);
  }
}

int zuRootNode::FindDetailTextureIndex(const char* name) const {
  // Without this an empty name would match the first detail slot that is empty too.
  if (!name || !*name) {
    return -1;
  }
  for (int i = 0; i < 4; i++) {
    if (kyStr::CompareNoCase(detailTexture[i].Get().c_str(), name) == 0) {
      return i;
    }
  }
  return -1;
}

// Lists the distinct non-empty types in layer order: layers typed grass, none, rock, grass give
// grass, rock. FindSurfaceTypeIndex returns positions in this list, so reordering or retyping
// layers can change a type's index.
void zuRootNode::GetSurfaceTypes(kyList<kyStr>& out) const {
  out.Clear();
  for (int i = 0; i < children.Num(); i++) {
    const kyStr& type = children[i]->surfaceType.Get();
    bool known = type.Length() == 0;
    for (int k = 0; k < out.Num() && !known; k++) {
      known = out[k] == type;
    }
    if (!known) {
      out.Append(type);
    }
  }
}

int zuRootNode::FindSurfaceTypeIndex(const char* name) const {
  kyList<kyStr> types;
  GetSurfaceTypes(types);
  for (int i = 0; i < types.Num(); i++) {
    if (kyStr::CompareNoCase(types[i].c_str(), name) == 0) {
      return i;
    }
  }
  return -1;
}

// Gives 1 when the channel selected by channelBits is index, else 0. Both 8 and 1 select channel
// 1, so index 1 gives 1 for either and index 0 gives 0. The values 4, 8, 16 and 32 are read as
// bits, never as indexes.
float DetailChannelMatch(int index, int channelBits) {
  int channel = channelBits;
  switch (channelBits) {
    case 4: channel = 0; break;
    case 8: channel = 1; break;
    case 16: channel = 2; break;
    case 32: channel = 3; break;
    default: break;
  }
  return index == channel ? 1.0f : 0.0f;
}

}  // namespace zuSurfaceTree
