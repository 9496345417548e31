// The render model manager's console commands and its text writers: touch commands, surface
// dumps and ".model" exports.
#include <cstring>
#include <string>

#include "corelib/geometry/PackedUnit.h"
#include "corelib/host/Common.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/filesystem/SafePath.h"
#include "framework/session/Session.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/ModelManagerLocal.h"
#include "renderer/trisurf/TriSurface.h"

bool R_SafeModelOutputName(const char* what, const char* fileName) {
  if (fileName && IsSafeRelativePath(fileName)) return true;
  common->Warning("%s: unsafe file name '%s'", what, fileName ? fileName : "");
  return false;
}

namespace {

kyRenderModelManagerLocal& Manager() { return renderModelManagerLocal; }

// The file console output goes to while a "dump" listing runs.
kyFile* redirectFile = nullptr;
char redirectBuffer[2048];

void FlushToFile(int, const char* text) {
  if (redirectFile) redirectFile->Write(text, static_cast<int>(strlen(text)));
}

// The listing modes both listing commands share: a word and a file name after the command.
struct listMode_t {
  bool write = false;  // "export" / "report"
  bool diff = false;
  bool dump = false;
  kyStr fileName;
};

listMode_t ParseListMode(const kyCmdArgs& args, const char* writeWord) {
  listMode_t mode;
  if (args.Argc() != 3) return mode;
  const char* word = args.Argv(1);
  mode.write = kyStr::CompareNoCase(word, writeWord) == 0;
  mode.diff = kyStr::CompareNoCase(word, "diff") == 0;
  mode.dump = kyStr::CompareNoCase(word, "dump") == 0;
  mode.fileName = args.Argv(2);
  return mode;
}

// The names a "diff" listing leaves out: an int count and that many strings. The count is held
// to what the file can hold, and a damaged list is a warning; whatever was read is kept.
kyList<kyStr> ReadNameList(const char* fileName) {
  kyList<kyStr> names;
  kyFile* file = fileSystem ? fileSystem->OpenFileReadDefault(fileName, true, nullptr, true) : nullptr;
  if (!file) {
    common->Warning("couldn't open '%s'", fileName);
    return names;
  }
  int count = 0;
  const int length = file->Length();
  if (file->ReadInt(count) != 4 || count < 0 || count > (length - 4) / 4) {
    common->Warning("'%s' is not a model or image list", fileName);
    fileSystem->CloseFile(file);
    return names;
  }
  for (int i = 0; i < count; i++) {
    int size = 0;
    if (file->ReadInt(size) != 4 || size < 0 || size > length - file->Tell()) {
      common->Warning("'%s' is not a model or image list", fileName);
      break;
    }
    std::string name(static_cast<size_t>(size), '\0');
    if (size > 0 && file->Read(&name[0], size) != size) break;
    names.Append(name.c_str());
  }
  fileSystem->CloseFile(file);
  return names;
}

bool Listed(const kyList<kyStr>& names, const char* name) {
  for (const kyStr& n : names) {
    if (n.Compare(name) == 0) return true;
  }
  return false;
}

kyFile* OpenOutput(const char* what, const char* fileName) {
  if (!fileSystem || !R_SafeModelOutputName(what, fileName)) return nullptr;
  return fileSystem->OpenFileWrite(fileName, "fs_savepath");
}

}  // namespace

void kyRenderModelManagerLocal::ListModels_f(const kyCmdArgs& args) {
  const listMode_t mode = ParseListMode(args, "export");
  kyFile* file = nullptr;
  kyList<kyStr> skip;
  if (mode.write || mode.dump) file = OpenOutput("listModels", mode.fileName.c_str());
  if (mode.diff) skip = ReadNameList(mode.fileName.c_str());
  const bool dump = mode.dump && file;
  if (dump) {
    redirectFile = file;
    common->BeginRedirect(redirectBuffer, sizeof(redirectBuffer), 0, FlushToFile);
    common->Printf("\"CLOSED\",\"mem\",\"srf\",\"verts\",\"tris\"\n");
  } else {
    common->Printf(" mem   srf verts tris\n");
    common->Printf(" ---   --- ----- ----\n");
  }
  kyList<kyStr> listed;
  int64_t totalMemory = 0;
  for (int i = 0; i < Manager().NumModels(); i++) {
    const kyRenderModel* model = Manager().Model(i);
    if (!model->IsLoaded() || (mode.diff && Listed(skip, model->Name()))) continue;
    model->List(dump);
    totalMemory += model->Memory();
    listed.Append(model->Name());
  }
  if (!dump) {
    common->Printf(" ---   --- ----- ----\n");
    common->Printf(" mem   srf verts tris\n");
  }
  common->Printf("%i loaded models\n", listed.Num());
  common->Printf("total memory: %4.1fM\n", static_cast<double>(totalMemory) / (1024.0 * 1024.0));
  if (dump) {
    common->EndRedirect();
    redirectFile = nullptr;
  }
  if (file && mode.write) {
    file->WriteInt(listed.Num());
    for (const kyStr& name : listed) file->WriteString(name.c_str());
  }
  if (file) fileSystem->CloseFile(file);
}

void kyRenderModelManagerLocal::ListMedia_f(const kyCmdArgs& args) {
  const listMode_t mode = ParseListMode(args, "report");
  kyFile* file = nullptr;
  kyList<kyStr> skip;
  if (mode.write || mode.dump) file = OpenOutput("listMedia", mode.fileName.c_str());
  if (mode.diff) skip = ReadNameList(mode.fileName.c_str());
  const bool dump = mode.dump && file;
  if (dump) {
    redirectFile = file;
    common->BeginRedirect(redirectBuffer, sizeof(redirectBuffer), 0, FlushToFile);
  }
  common->Printf(" mem   srf verts tris\n");
  common->Printf(" ---   --- ----- ----\n");
  modelTextureUsage_t usage;
  usage.records.SetGranularity(1024);
  for (int i = 0; i < Manager().NumModels(); i++) {
    const kyRenderModel* model = Manager().Model(i);
    if (!model->IsLoaded()) continue;
    model->ListTextureUsage(0, &usage);
    model->Memory();
  }
  if (imageManager) {
    for (int i = 0; i < imageManager->images.Num(); i++) {
      const kyImage* image = imageManager->images[i];
      if (mode.diff && Listed(skip, image->GetName())) continue;
      const modelTextureUsage_t::record_t* r = usage.Find(image);
      if (r) {
        common->Printf("%4i: %4i %9i %7i %3i ", i, r->uses, static_cast<int>(r->area) / 1024, r->triangles,
                       r->translucent ? 1 : 0);
      } else {
        common->Printf("%4i: %4i %9i %7i %3i ", i, 0, 0, 0, -1);
      }
      image->Print(false);
    }
  }
  if (dump) {
    common->EndRedirect();
    redirectFile = nullptr;
  }
  if (file) fileSystem->CloseFile(file);
}

void kyRenderModelManagerLocal::ListTexUsage_f(const kyCmdArgs&) {
  for (int i = 0; i < Manager().NumModels(); i++) {
    if (Manager().Model(i)->IsLoaded()) Manager().Model(i)->PrintTexelDensity();
  }
}

void kyRenderModelManagerLocal::PrintModel_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("usage: printModel <modelName>\n");
    return;
  }
  if (strcmp(args.Argv(1), "*") == 0) {
    for (int i = 0; i < Manager().NumModels(); i++) {
      if (Manager().Model(i)->IsLoaded()) Manager().Model(i)->Print();
    }
    return;
  }
  kyRenderModel* model = Manager().CheckModel(args.Argv(1));
  if (!model) {
    common->Printf("model \"%s\" not found\n", args.Argv(1));
    return;
  }
  model->Print();
}

void kyRenderModelManagerLocal::ReloadModels_f(const kyCmdArgs& args) {
  Manager().ReloadModels(kyStr::CompareNoCase(args.Argv(1), "all") == 0);
}

void kyRenderModelManagerLocal::TouchModel_f(const kyCmdArgs& args) {
  const char* name = args.Argv(1);
  if (!name[0]) {
    common->Printf("usage: touchModel <modelName>\n");
    return;
  }
  common->Printf("touchModel %s\n", name);
  if (gameSession) gameSession->UpdateScreen(true);
  if (!Manager().CheckModel(name)) common->Printf("...not found\n");
}

void kyRenderModelManagerLocal::ValidateModel_f(const kyCmdArgs& args) {
  if (args.Argc() < 2) {
    common->Printf("usage: validateModel [options] <modelName>\n");
    common->Printf("options:\n");
    common->Printf("\t-all\n");
    common->Printf("\t-print\n");
    return;
  }
  const bool developer = cvarSystem && cvarSystem->GetCVarBool("developer");
  bool all = false;
  bool print = false;
  kyStr name;
  for (int i = 1; i < args.Argc(); i++) {
    const char* arg = args.Argv(i);
    if (arg[0] == '-' && i < args.Argc() - 1) {
      const char* word = args.Argv(++i);
      if (kyStr::CompareNoCase(word, "all") == 0) {
        all = true;
      } else if (kyStr::CompareNoCase(word, "print") == 0) {
        print = true;
      } else {
        common->Printf("unknown parameter %s\n", word);
      }
    } else {
      name = arg;
    }
  }
  int passed = 0;
  int failed = 0;
  auto validate = [&](kyRenderModel* model) {
    model->PurgeModel();
    model->LoadModel();
    if (model->Validate()) {
      passed++;
    } else {
      failed++;
    }
    if (print) model->Print();
  };
  if (all) {
    for (int i = 0; i < Manager().NumModels(); i++) {
      if (Manager().Model(i)->IsReloadable()) validate(Manager().Model(i));
    }
  } else if (kyRenderModel* model = Manager().FindOrCreateModel(name.c_str(), false)) {
    validate(model);
  }
  if (cvarSystem) cvarSystem->SetCVarBool("developer", developer);
  common->Printf("-------------------------------------\n");
  common->Printf("%i passed, %i failed\n", passed, failed);
}

void kyRenderModelManagerLocal::WriteTouchCommands(kyFile* file) {
  for (kyRenderModel* model : models) {
    if (!model->IsReloadable()) continue;
    const char* line = kyStr::FormatTemp("touchModel %s\n", model->Name());
    common->Printf("%s", line);
    if (file) file->Printf("%s", line);
  }
}

bool kyRenderModelManagerLocal::DumpModelSurfaces(const char* fileName, const kyList<kySurface*>& surfaces,
                                                  const kyList<kyStr>& materialNames) {
  kyFile* file = OpenOutput("DumpModelSurfaces", fileName);
  if (!file) return false;
  file->WriteFloatString("%d\n", surfaces.Num());
  for (int i = 0; i < surfaces.Num(); i++) {
    const kySurface& surface = *surfaces[i];
    file->WriteFloatString("\"%s\"\n", i < materialNames.Num() ? materialNames[i].c_str() : "_default");
    file->WriteFloatString("%d\n%d\n", surface.GetNumVertices(), surface.GetNumIndexes());
    for (int v = 0; v < surface.GetNumVertices(); v++) {
      const kyDrawVert& vert = surface[v];
      const kyVec3 normal = kyPackedUnit::Unpack(vert.packedNormal, vert.normalSign);
      const kyVec3 tangent = kyPackedUnit::Unpack(vert.packedTangent, vert.tangentSign);
      const kyVec2 st(vert.GetTexCoordS(), vert.GetTexCoordT());
      // Each ToString fills one of the rotating buffers: formatted one group at a time.
      file->WriteFloatString("( %s ) ", vert.position.ToString(2));
      file->WriteFloatString("( %s ) ", normal.ToString(2));
      file->WriteFloatString("( %s ) ", tangent.ToString(2));
      file->WriteFloatString("( %s )", st.ToString(2));
      file->WriteFloatString(" ( %f %f %f %f )\n", static_cast<float>(vert.color[0]), static_cast<float>(vert.color[1]),
                             static_cast<float>(vert.color[2]), static_cast<float>(vert.color[3]));
    }
    for (int k = 0; k < surface.GetNumIndexes(); k++) {
      file->WriteFloatString("%d", surface.GetIndex(k));
      file->WriteFloatString(k % 29 == 0 ? "\n" : " ");
    }
  }
  fileSystem->CloseFile(file);
  return true;
}

bool kyRenderModelManagerLocal::WriteModelFile(const char* name, const kyRenderModel* model) {
  if (!model || !name) return false;
  kyStr path = name;
  path.StripFileExtension();
  path += ".model";
  kyFile* file = OpenOutput("WriteModelFile", path.c_str());
  if (!file) return false;
  int written = 0;
  for (int i = 0; i < model->NumSurfaces(); i++) {
    const modelSurface_t* surface = model->Surface(i);
    if (surface->material && surface->geometry) written++;
  }
  file->Printf("%i\n", written);
  for (int i = 0; i < model->NumSurfaces(); i++) {
    const modelSurface_t* surface = model->Surface(i);
    if (!surface->material || !surface->geometry) continue;
    const triSurface_t* tri = surface->geometry;
    file->Printf("{\n\"%s\" %i %i\n", surface->material->GetName(), tri->numVerts, tri->numIndexes);
    for (int v = 0; v < tri->numVerts; v++) {
      const kyDrawVert& vert = tri->verts[v];
      const kyVec3 normal = kyPackedUnit::Unpack(vert.packedNormal, vert.normalSign);
      file->Printf("( %f %f %f %f %f %f %f %f ) ", vert.position.x, vert.position.y, vert.position.z,
                   vert.GetTexCoordS(), vert.GetTexCoordT(), normal.x, normal.y, normal.z);
      if (v % 3 == 2) file->Printf("\n");
    }
    file->Printf("\n");
    for (int k = 0; k < tri->numIndexes; k++) {
      file->Printf("%i ", static_cast<int>(tri->indexes[k]));
      if (k % 20 == 19) file->Printf("\n");
    }
    file->Printf("}\n");
  }
  fileSystem->CloseFile(file);
  return true;
}
