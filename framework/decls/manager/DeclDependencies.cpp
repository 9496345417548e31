// File dependencies of declaration files, reloading changed files and the usage logs.
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/manager/DeclManagerLocal.h"

namespace {

// Tracks which other files the source files depend on, reads changed source files again and logs
// which records were used. AddDependency and AddParserDependencies both lead to AddFileDependency,
// which shares one dependency record per file name between the source files. The manager's Reload
// first refreshes the changed flags, then starts a new pass number and only then calls Reload on
// the source files, which rely on both. A file time of 0 stands for a file that can't be read.
int32_t FileTime(const char* name) {
  unsigned int time = 0;
  if (fileSystem->ReadFile(name, nullptr, &time) < 0) {
    return 0;
  }
  return static_cast<int32_t>(time);
}

// '\\' equal to '/', case ignored.
bool PathStartsWith(const char* path, const char* prefix) {
  // A path shorter than the prefix fails at its zero byte, before anything behind it is read. The
  // test goes by characters and not by folders: "decls/mat" also matches "decls/materials/a.decl",
  // and an empty prefix matches any path.
  for (; *prefix; path++, prefix++) {
    char a = *path == '\\' ? '/' : *path;
    char b = *prefix == '\\' ? '/' : *prefix;
    if (a >= 'A' && a <= 'Z') {
      a = static_cast<char>(a - 'A' + 'a');
    }
    if (b >= 'A' && b <= 'Z') {
      b = static_cast<char>(b - 'A' + 'a');
    }
    if (a != b) {
      return false;
    }
  }
  return true;
}

}  // namespace

declFileDependency_t* kyDeclManagerLocal::NewDependency(const char* name) {
  declFileDependency_t* dep = new declFileDependency_t;
  dep->name = name;
  dep->timestamp = FileTime(name);
  // The hash stores the position that Append returns, so entries must keep their places in the
  // dependencies list.
  dependencyHash.Add(NameHash(name), dependencies.Append(dep));
  return dep;
}

void kyDeclManagerLocal::AddFileDependency(kyDecl* decl, const char* fileName) {
  kyDeclLocal* record = RecordOf(decl);
  // A file is not recorded as depending on itself, and a record without a source file has nowhere
  // to keep a dependency.
  if (!record || !record->sourceFile || !fileName || record->sourceFile->name.CompareNoCase(fileName) == 0) {
    return;
  }
  declFileDependency_t* dep = nullptr;
  for (int i = dependencyHash.First(NameHash(fileName)); i != -1; i = dependencyHash.Next(i)) {
    if (dependencies[i]->name.CompareNoCase(fileName) == 0) {
      dep = dependencies[i];
      break;
    }
  }
  if (!dep) {
    dep = NewDependency(fileName);
  }
  record->sourceFile->dependencies.AddUnique(dep);
}

void kyDeclManagerLocal::AddDependency(kyDecl* decl, const kyDecl* dependency) {
  if (!decl) {
    common->Warning("kyDeclManagerLocal::AddDependency: NULL declaration");
    return;
  }
  if (!dependency) {
    common->Warning("kyDeclManagerLocal::AddDependency: NULL dependency");
    return;
  }
  kyDeclLocal* other = RecordOf(dependency);
  if (other && other->sourceFile) {
    AddFileDependency(decl, other->sourceFile->name.c_str());
  }
}

void kyDeclManagerLocal::AddParserDependencies(kyDecl* decl, const kyParser* parser) {
  if (!parser) {
    return;
  }
  int index = 0;
  while (const char* name = parser->GetNextDependency(index)) {
    AddFileDependency(decl, name);
  }
}

void kyDeclManagerLocal::Reload(bool force, const char* prefix) {
  if (!force) {
    for (declFileDependency_t* dep : dependencies) {
      // A dependency that couldn't be read has time 0 and counts as changed in each unforced pass.
      if (dep->timestamp == 0) {
        dep->changed = true;
        continue;
      }
      const int32_t now = FileTime(dep->name.c_str());
      dep->changed = now != dep->timestamp;
      if (dep->changed) {
        dep->timestamp = now;
      }
    }
  }
  // Each file is read at most once a pass, also when files depend on each other.
  reloadPass++;
  for (int i = 0; i < files.Num(); i++) {
    if (!prefix || PathStartsWith(files[i]->name.c_str(), prefix)) {
      files[i]->Reload(force);
    }
  }
}

void kyDeclSourceFile::Reload(bool force) {
  if (binaryOnly || reloadPass == declManagerLocal.reloadPass) {
    return;
  }
  // Marked before any other file is reloaded: if A and B depend on each other, B's call back into
  // A returns at once.
  reloadPass = declManagerLocal.reloadPass;
  if (fileSystem->ReadFile(name.c_str(), nullptr) < 0) {
    // A file made in memory and never saved has nothing to read; one deleted since it was read
    // keeps its declarations rather than stopping the program.
    if (fileSize > 0) {
      common->Warning("kyDeclSourceFile::Reload: '%s' is gone, its declarations stay as they are", name.c_str());
    }
    return;
  }
  // A recorded time of 0, or one that differs from the file's, leads straight to Load.
  // Dependencies matter only for a file that is itself unchanged; changed ones that are source
  // files themselves are reloaded before this one.
  if (!force && timestamp != 0) {
    const int32_t now = FileTime(name.c_str());
    if (now == timestamp) {
      bool changed = false;
      // The list is copied: reloading another file may not touch this one's, but stay safe.
      kyList<declFileDependency_t*> deps = dependencies;
      for (declFileDependency_t* dep : deps) {
        if (!dep->changed) {
          continue;
        }
        changed = true;
        if (kyDeclSourceFile* other = declManagerLocal.FindSourceFile(dep->name.c_str())) {
          other->Reload(false);
        }
      }
      if (!changed) {
        return;
      }
    }
  }
  Load();
}

void kyDeclManagerLocal::WriteUsageLogs() {
  kyFile* used = fileSystem->OpenFileWrite("declusage_used.log", "fs_devpath");
  kyFile* unused = fileSystem->OpenFileWrite("declusage_unused.log", "fs_devpath");
  kyFile* outside = fileSystem->OpenFileWrite("declusage_outsidelevelload.log", "fs_devpath");
  for (kyDeclTypeEntry* entry : types) {
    if (!entry->type) {
      continue;
    }
    for (kyDeclLocal* decl : entry->decls) {
      // A record goes to either the used or the unused log, and also to the third one if it was
      // referenced and parsed outside level load. A log that couldn't be opened is left out.
      kyFile* log = decl->EverReferenced() ? used : unused;
      if (log) {
        log->Printf("%s %s %d\n", decl->name.c_str(), decl->GetFileName(), decl->sourceLine);
      }
      if (decl->EverReferenced() && (decl->flags & DECL_PARSED_OUTSIDE_LEVEL_LOAD) && outside) {
        outside->Printf("%s %s %d\n", decl->name.c_str(), decl->GetFileName(), decl->sourceLine);
      }
    }
  }
  fileSystem->CloseFile(used);
  fileSystem->CloseFile(unused);
  fileSystem->CloseFile(outside);
}
