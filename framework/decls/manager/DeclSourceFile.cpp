// Declaration source folders and files: registering folders, and cutting a file's text into the
// records of its declarations without parsing them.
#include <memory>

#include "corelib/hashing/MD5.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/manager/DeclManagerLocal.h"

// Keeps the registered folders and turns the files found in them into declaration records.
// Registering or loading a folder walks its subfolders too and sends each listed file through
// Load, which prefers the binary form and normally falls back to text. LoadText cuts the text into
// sections, one record each, and parses at once only records that were no longer unparsed. Records
// hang on their file through firstDecl and nextInFile; unregistering a folder defaults and
// detaches them before the file object is deleted.
kyDeclFolder* kyDeclManagerLocal::FindOrAddFolder(const char* folder, const char* extension) {
  // The key is made from the folder name alone, so the extension is compared as well: one folder
  // registered for two extensions has two records.
  for (int i = folderHash.First(NameKey(folder)); i != -1; i = folderHash.Next(i)) {
    kyDeclFolder* f = folders[i];
    if (f->folder.CompareNoCase(folder) == 0 && f->extension.CompareNoCase(extension) == 0) {
      return f;
    }
  }
  kyDeclFolder* record = new kyDeclFolder;
  record->folder = folder;
  record->extension = extension;
  AddFolderToIndex(folders.AppendDoubling(record));
  return record;
}

// The index holds positions in folders and not pointers, so it is valid only as long as no folder
// changes its place in the list.
void kyDeclManagerLocal::AddFolderToIndex(int position) {
  folderHash.AddGrowing(NameKey(folders[position]->folder.c_str()), position,
                        [this](int i) { return NameKey(folders[i]->folder.c_str()); });
}

void Decl_ListSubFolders(const char* folder, kyStrList& out) {
  fileList_t* list = fileSystem->ListFiles(folder, "/", true);
  for (int i = 0; list && i < list->GetNumFiles(); i++) {
    const char* entry = list->GetFile(i);
    // "." and ".." and hidden folders, and names such as x.y.
    if (entry[0] != '.' && entry[0] != '\0' && entry[1] != '.') {
      out.Append(entry);
    }
  }
  fileSystem->FreeFileList(list);
}

void kyDeclManagerLocal::LoadFolderFiles(const char* folder, const char* extension) {
  fileList_t* list = fileSystem->ListFiles(folder, extension, true);
  for (int i = 0; list && i < list->GetNumFiles(); i++) {
    kyStr path = kyStr(folder) + "/" + list->GetFile(i);
    // A file that is already known is loaded again and not added twice, so registering a folder a
    // second time rereads its files.
    kyDeclSourceFile* file = FindSourceFile(path.c_str());
    if (!file) {
      file = AddSourceFile(path.c_str());
    }
    file->Load();
  }
  fileSystem->FreeFileList(list);
}

void kyDeclManagerLocal::RegisterDeclFolder(const char* folder, const char* extension) {
  // The recursion gives each subfolder a record and a count of its own: registering "a" twice
  // leaves both "a" and "a/b" at 2.
  FindOrAddFolder(folder, extension)->registrationCount++;
  LoadFolderFiles(folder, extension);
  kyStrList subFolders;
  Decl_ListSubFolders(folder, subFolders);
  for (int i = 0; i < subFolders.Num(); i++) {
    RegisterDeclFolder((kyStr(folder) + "/" + subFolders[i]).c_str(), extension);
  }
}

// The same walk as RegisterDeclFolder, but without folder records, so there is no count for
// UnregisterDeclFolder to take back.
void kyDeclManagerLocal::LoadDeclFile(const char* folder, const char* extension) {
  LoadFolderFiles(folder, extension);
  kyStrList subFolders;
  Decl_ListSubFolders(folder, subFolders);
  for (int i = 0; i < subFolders.Num(); i++) {
    LoadDeclFile((kyStr(folder) + "/" + subFolders[i]).c_str(), extension);
  }
}

// Takes back one registration and does nothing more while the folder's count stays above 0. At 0
// the folders below it go as well, without a look at their own counts: with "a" registered twice,
// the first call leaves "a/b" alone and the second removes it.
void kyDeclManagerLocal::UnregisterDeclFolder(const char* folder, const char* extension) {
  kyList<kyDeclFolder*> dropped;
  for (kyDeclFolder* f : folders) {
    if (f->folder.Compare(folder) == 0 && f->extension.Compare(extension) == 0) {
      if (--f->registrationCount > 0) {
        return;
      }
      dropped.Append(f);
      break;
    }
  }
  if (dropped.Num() == 0) {
    return;
  }
  const int prefixLength = static_cast<int>(strlen(folder));
  // The folders are collected first because the loop that drops them removes entries from this
  // same list.
  for (kyDeclFolder* f : folders) {
    if (f != dropped[0] && f->extension.Compare(extension) == 0 && f->folder.CompareNoCaseN(folder, prefixLength) == 0) {
      dropped.Append(f);
    }
  }
  RebuildFileHash();
  for (kyDeclFolder* f : dropped) {
    fileList_t* list = fileSystem->ListFiles(f->folder.c_str(), f->extension.c_str(), true);
    for (int i = 0; list && i < list->GetNumFiles(); i++) {
      kyStr path = f->folder + "/" + list->GetFile(i);
      for (int j = 0; j < files.Num(); j++) {
        if (files[j]->name.CompareNoCase(path.c_str()) != 0) {
          continue;
        }
        kyDeclSourceFile* file = files[j];
        for (kyDeclLocal* decl = file->firstDecl; decl;) {
          // The next record is read before the link is cleared. The records themselves stay alive,
          // defaulted and without a file, so that LoadText can take them over if their text turns
          // up again.
          kyDeclLocal* next = decl->nextInFile;
          decl->MakeDefault();
          decl->sourceFile = nullptr;
          decl->nextInFile = nullptr;
          decl = next;
        }
        file->firstDecl = nullptr;
        delete file;
        files.RemoveIndex(j);
        // The removal has shifted the list, so the search must not go on with this j.
        break;
      }
    }
    fileSystem->FreeFileList(list);
    folders.Remove(f);
    delete f;
  }
  // The removals moved later folders to lower positions, so the index is emptied and filled again
  // from the start.
  folderHash.Free();
  for (int i = 0; i < folders.Num(); i++) {
    AddFolderToIndex(i);
  }
  RebuildFileHash();
}

// Unhooks the records of one type without freeing them. link addresses the pointer that leads to
// the current record, so the head needs no special case. After a removal link stays where it is,
// as it already leads to the next record: taking 7 out of 5, 7, 7, 5 changes the first record's
// link twice.
void kyDeclSourceFile::UnlinkType(int type) {
  kyDeclLocal** link = &firstDecl;
  while (kyDeclLocal* decl = *link) {
    if (decl->type == type) {
      *link = decl->nextInFile;
      decl->nextInFile = nullptr;
    } else {
      link = &decl->nextInFile;
    }
  }
}

uint32_t kyDeclSourceFile::Load() {
  dependencies.Clear();
  includeNames.Clear();
  bool binaryTried = false;
  if (declManagerLocal.UseBinaryFor(*this)) {
    // Set even if the open below fails; LoadText uses it only to choose its message.
    binaryTried = true;
    if (kyFile* f = fileSystem->OpenFileReadDefault(GetBinaryName())) {
      common->DPrintf("...loading ^7binary^0 '%s'\n", binaryName.c_str());
      checksum = LoadBinary(f);
      fileSystem->CloseFile(f);
      return checksum;
    }
  }
  // With both variables set, text does not stand in for a binary file that was not loaded: the
  // result is 0 and the records stay as they were.
  if (cvarSystem->GetCVarInteger("com_useBinaryDecls") != 0 && cvarSystem->GetCVarBool("com_makingRC")) {
    return 0;
  }
  return LoadText(binaryTried);
}

namespace {

// Releases a buffer of the file system however the load ends.
struct FileBuffer {
  void* data = nullptr;
  ~FileBuffer() { fileSystem->FreeFile(data); }
};

// Adds every name the parser recorded since index `from` that the list does not hold yet.
void AddRecorded(const kyParser& parser, int from, kyStrList& names) {
  int index = from;
  // The call moves index on, and the first null ends the list.
  while (const char* dependency = parser.GetNextDependency(index)) {
    if (names.FindIndex(dependency) < 0) {
      names.Append(dependency);
    }
  }
}

// Pops the parser's dependency mark when the declaration being read is done with it.
struct DependencyMark {
  kyParser& parser;
  // Tied to a scope because the loop in LoadText leaves a declaration through several continue
  // statements, and each of them has to pop the mark.
  explicit DependencyMark(kyParser& p) : parser(p) { parser.PushDependencies(); }
  ~DependencyMark() { parser.PopDependencies(); }
};

}  // namespace

// Marks and sweeps the file's records: the seen flag is cleared on all of them, set on each one
// whose section is found, and the records still without it at the end are defaulted. The same flag
// exposes a name that is defined twice in one pass.
uint32_t kyDeclSourceFile::LoadText(bool binaryTried) {
  common->DPrintf(binaryTried ? "...binary not found, loading '%s'\n" : "...loading '%s'\n", name.c_str());
  FileBuffer buffer;
  unsigned int time = 0;
  const int length = fileSystem->ReadFile(name.c_str(), &buffer.data, &time);
  if (length < 0 || !buffer.data) {
    common->FatalError("couldn't load %s", name.c_str());
  }
  timestamp = static_cast<int32_t>(time);
  const char* text = static_cast<const char*>(buffer.data);
  kyParser src(DECL_LEXER_FLAGS);
  if (!src.LoadMemory(text, length, name.c_str(), 1)) {
    common->Error("Couldn't parse %s", name.c_str());
  }
  for (kyDeclLocal* decl = firstDecl; decl; decl = decl->nextInFile) {
    decl->flags &= ~DECL_SEEN_IN_LOAD_PASS;
  }
  checksum = MD5_BlockChecksum(text, length);
  fileSize = length;
  DependencyMark fileMark(src);

  kyToken token;
  while (true) {
    // Taken before the type word is read, so the stored text holds the type word and the name as
    // well as the braces.
    const int startOffset = src.GetScriptOffset();
    const int startLine = src.GetLineNum();
    if (!src.ReadToken(&token)) {
      break;
    }
    kyDeclTypeEntry* entry = declManagerLocal.FindTypeEntry(token.c_str());
    if (!entry) {
      if (token == "{") {
        src.Warning("Missing decl name");
        // False because the opening brace has been read already; true is passed where it is still
        // to come.
        src.SkipBracedSection(false);
      } else {
        // Only a braced section right after the stray word goes with it; skipping "to the end of
        // the section" from here would swallow every declaration after it.
        src.Warning("Missing decl name, found %s", token.c_str());
        kyToken next;
        if (src.ReadToken(&next)) {
          src.UnreadToken(&next);
          if (next == "{") {
            src.SkipBracedSection(true);
          }
        }
      }
      continue;
    }
    kyToken declName;
    if (!src.ReadToken(&declName)) {
      src.Warning("Type without definition at end of file");
      break;
    }
    if (declName == "{") {
      src.Warning("Missing decl name");
      src.SkipBracedSection(false);
      continue;
    }
    // Names recorded ahead of this declaration go to the file's list before the new mark is set,
    // which keeps them apart from the names its own section adds.
    AddRecorded(src, src.PeekDependencies(), includeNames);
    DependencyMark declMark(src);
    const char* typeName = entry->type->GetName();
    // Sections of types with flag 1 are only passed over; no record is looked up for them.
    if (entry->type->InfoFlag1()) {
      if (!src.SkipBracedSection(true)) {
        src.Warning("Unexpected end of file");
      }
      continue;
    }
    kyToken brace;
    if (!src.ReadToken(&brace)) {
      src.Warning("Type without definition at end of file");
      break;
    }
    if (brace != "{") {
      // The wrong token is used up. For "type a b { }" the loop goes on at "{", warns about a
      // missing name and skips that section.
      src.Warning("Expecting '{' but found '%s'", brace.c_str());
      continue;
    }
    src.UnreadToken(&brace);
    if (!src.SkipBracedSection(true)) {
      src.Warning("Unexpected end of file in %s '%s'", typeName, declName.c_str());
      continue;
    }
    const int size = src.GetScriptOffset() - startOffset;
    // Checked before the text is copied, so that a bad offset can't reach outside the file's
    // buffer.
    if (size < 0 || startOffset + size > length) {
      src.Warning("Negative size in %s '%s'", typeName, declName.c_str());
      continue;
    }
    const int handle = entry->type->GetTypeHandle();
    kyDeclLocal* decl = declManagerLocal.FindDeclRecord(handle, declName.c_str(), false);
    // An unknown name gets a new record, and a record without a file is taken over; both are
    // linked in here. A record of another file, or one seen in this pass, keeps its earlier
    // definition. What remains is a record of this file being reloaded, which is already linked.
    if (!decl) {
      decl = declManagerLocal.FindDeclRecord(handle, declName.c_str(), true);
      decl->nextInFile = firstDecl;
      firstDecl = decl;
    } else if (!decl->sourceFile) {
      decl->nextInFile = firstDecl;
      firstDecl = decl;
    } else if (decl->sourceFile != this || (decl->flags & DECL_SEEN_IN_LOAD_PASS)) {
      src.Warning("%s '%s' previously defined at %s:%i", typeName, declName.c_str(), decl->sourceFile->name.c_str(),
                  decl->sourceLine);
      continue;
    }
    // Saved before the state is overwritten; it decides below whether the record is parsed at
    // once.
    const int oldState = decl->state;
    decl->flags |= DECL_SEEN_IN_LOAD_PASS;
    decl->SetTextLocal(text + startOffset, size);
    decl->checksum = MD5_BlockChecksum(decl->textSource, size);
    decl->sourceTextLength = size;
    decl->sourceTextOffset = startOffset;
    decl->sourceLine = startLine;
    decl->sourceFile = this;
    decl->state = DS_UNPARSED;
    // A stream of an earlier read is older than this text.
    decl->CloseBinaryFile();
    decl->binaryOffset = -1;
    AddRecorded(src, src.PeekDependencies(), decl->dependencyNames);
    // The list holds only the includes met so far, so a file included further down does not become
    // a dependency of this declaration.
    for (int i = 0; i < includeNames.Num(); i++) {
      if (decl->dependencyNames.FindIndex(includeNames[i]) < 0) {
        decl->dependencyNames.Append(includeNames[i]);
      }
    }
    // A record that was parsed or defaulted before is brought up to date now; one that was still
    // unparsed stays so.
    if (oldState != DS_UNPARSED) {
      decl->ParseLocal();
      entry->type->OnDeclParsed(decl->GetDecl());
    }
  }
  numLines = src.GetLineNum();
  for (kyDeclLocal* decl = firstDecl; decl; decl = decl->nextInFile) {
    if (!(decl->flags & DECL_SEEN_IN_LOAD_PASS)) {
      decl->MakeDefault();
      decl->sourceTextLength = 0;
      // An empty range at the end of the file: in a file of 900 bytes the record gets offset 900
      // and length 0.
      decl->sourceTextOffset = fileSize;
      decl->sourceLine = numLines;
    }
  }
  AddRecorded(src, src.PeekDependencies(), includeNames);
  return checksum;
}
