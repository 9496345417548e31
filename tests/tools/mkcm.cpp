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
#include "tests/tools/MapCollisionRequest.h"

namespace {

// Materials by name, each solid, as the pack's declarations make them.
class kySolidMaterials : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  // Ignores the type and the last flag and makes a material the first time its name is asked for,
  // so a lookup here never comes back null. Later calls with the same name return the same object,
  // which the map owns: the pointer is good only as long as this manager lives.
  kyDecl* FindType(int, const char* name, bool) override {
    // Indexing inserts an empty pointer for a new name, and the reference lets the code below fill
    // that entry in place.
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

// Makes each folder that ends before a slash, outermost first, since mkdir makes one level at a
// time. "out/maps/a.cm" gives "out", then "out/maps"; the last part is taken as the file name.
// Starting at 1 skips a leading slash. An existing folder just makes mkdir fail, which is ignored.
void MakeFolders(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    mkdir(path.substr(0, at).c_str(), 0755);
  }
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
  // Both globals must point at the memory file system before parsing: the source is read from it,
  // and the compiled files are looked up in it afterwards.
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
  // A bad source can show up as a false result or as an exception; both end with exit code 1.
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
  CM_RequestFromMap(map, request, decls);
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
  // Tested after the loop and the shutdown, so one absent file neither keeps the other from being
  // copied out nor skips the shutdown.
  if (written != 2) {
    std::fprintf(stderr, "mkcm: the collision files of %s were not written\n", mapName.c_str());
    return 1;
  }
  return 0;
}
