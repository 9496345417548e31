// mkcm: compiles a map source's collision models and leaves its text and binary collision files
// beside it.
//   mkcm <data folder> <map name>
// reads <data folder>/<map name>.world; every material counts as solid.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "collision/CollisionCompile.h"
#include "collision/CollisionModelManagerLocal.h"
#include "corelib/Lib.h"
#include "corelib/map/MapFile.h"
#include "framework/decls/DeclManager.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

// Materials by name, each solid, as the pack's declarations make them.
class kySolidMaterials : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int, const char* name, bool) override {
    std::unique_ptr<kyTestMaterial>& m = materials[name];
    if (!m) {
      m.reset(new kyTestMaterial(name));
      m->contentFlags = CONTENTS_SOLID;
    }
    return m.get();
  }

private:
  std::map<std::string, std::unique_ptr<kyTestMaterial>> materials;
};

const kyMaterial* Material(kyDeclManager& decls, const kyStr& name) {
  return dynamic_cast<const kyMaterial*>(decls.FindType(0, name.c_str(), true));
}

void MakeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    mkdir(path.substr(0, at).c_str(), 0755);
  }
}

void AddBrush(collisionCompileEntity_t& out, const kyMapBrush& brush, kyDeclManager& decls) {
  collisionBrushRange_t range;
  range.firstSide = out.brushSides.Num();
  const int n = brush.sides.Num();
  for (int i = 0; i < n; i++) {
    collisionBrushSide_t side;
    side.plane = brush.sides[i]->plane;
    side.material = Material(decls, brush.sides[i]->material);
    // The side's face: its plane cut by every other side, wound as the map compiler winds it.
    kyFixedWinding w;
    w.BaseForPlane(side.plane);
    for (int j = 0; j < n && w.GetNumPoints(); j++) {
      if (j != i) w.ClipInPlace(-brush.sides[j]->plane, 0.0f);
    }
    for (int k = 0; k < w.GetNumPoints(); k++) {
      side.winding.AddPoint(w[k]);
      out.bounds.AddPoint(w[k].ToVec3());
    }
    out.brushSides.Append(side);
  }
  range.endSide = out.brushSides.Num();
  out.brushes.Append(range);
}

void AddPatch(collisionCompileEntity_t& out, kyMapPatch& patch, kyDeclManager& decls) {
  if (patch.subdivisionsFixed) {
    patch.SubdivideByCount(patch.horizontalSubdivisions, patch.verticalSubdivisions);
  } else {
    patch.SubdivideByTolerance(4.0f, 4.0f, 1000.0f);
  }
  collisionPatch_t p;
  p.material = Material(decls, patch.material);
  p.width = patch.GetWidth();
  p.height = patch.GetHeight();
  for (int i = 0; i < p.width * p.height; i++) {
    p.verts.Append(patch[i]);
    out.bounds.AddPoint(patch[i].position);
  }
  out.patches.Append(p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkcm <data folder> <map name>\n");
    return 2;
  }
  kyTestEnv::BindLibraryOnce();
  const std::string folder = argv[1];
  const std::string mapName = argv[2];
  kyMemoryFileSystem files;
  fileSystem = &files;
  kyLib::fileSystem = &files;
  kySolidMaterials decls;
  declManager = &decls;
  std::ifstream in(folder + "/" + mapName + ".world", std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkcm: no %s/%s.world\n", folder.c_str(), mapName.c_str());
    return 1;
  }
  // The source reader looks for the map under its source extension.
  files.AddFile(mapName + ".map", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  kyMapFile map;
  try {
    if (!map.Parse(mapName.c_str())) {
      std::fprintf(stderr, "mkcm: %s.world is not read\n", mapName.c_str());
      return 1;
    }
  } catch (const kyException& e) {
    std::fprintf(stderr, "mkcm: %s\n", e.GetError());
    return 1;
  }
  collisionCompileRequest_t request;
  request.fileName = mapName.c_str();
  for (int e = 0; e < map.GetNumEntities(); e++) {
    kyMapEntity* source = map.GetEntity(e);
    collisionCompileEntity_t entity;
    entity.spawnArgs = source->keyValues;
    entity.name = source->keyValues.GetString("name");
    entity.bounds.Clear();
    for (kyMapPrimitive* primitive : source->primitives) {
      if (primitive->kind == kyMapPrimitive::KIND_BRUSH) {
        AddBrush(entity, *static_cast<kyMapBrush*>(primitive), decls);
      } else {
        AddPatch(entity, *static_cast<kyMapPatch*>(primitive), decls);
      }
    }
    const kyStr model = source->keyValues.GetString("model");
    kyStr extension;
    model.ExtractFileExtension(extension);
    if (extension.CompareNoCase("obj") == 0 || extension.CompareNoCase("lwo") == 0 ||
        extension.CompareNoCase("ase") == 0) {
      collisionModelRef_t ref;
      ref.name = model;
      ref.origin = source->Origin();
      entity.modelRefs.Append(ref);
    }
    if (entity.bounds.IsCleared()) entity.bounds.Zero();
    request.entities.Append(entity);
  }
  kyCollisionModelManagerLocal& manager = collisionModelManagerLocal;
  manager.Init();
  manager.CompileMapCollision(request);
  int written = 0;
  for (const char* extension : {"cm", "cmb"}) {
    kyStr path = mapName.c_str();
    path.SetFileExtension(extension);
    const std::string* bytes = files.Find(path.c_str());
    if (!bytes) continue;
    const std::string out = folder + "/" + path.c_str();
    MakeFolders(out);
    std::ofstream(out, std::ios::binary).write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    written++;
  }
  manager.Shutdown();
  if (written != 2) {
    std::fprintf(stderr, "mkcm: the collision files of %s were not written\n", mapName.c_str());
    return 1;
  }
  return 0;
}
