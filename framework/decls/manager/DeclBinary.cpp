// Binary declaration files under "generated/declb/" and the global token cache their streams
// index into: reading, registering binary-only files and writing.
#include <cstring>
#include <memory>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "framework/compressors/Compressor.h"
#include "framework/decls/manager/DeclBinaryFormat.h"
#include "framework/decls/manager/DeclManagerLocal.h"

namespace {

// Moves declarations between their records and packed binary files, and keeps the token cache that
// the unpacked streams depend on. Loading a binary file registers its declarations but leaves
// binary blocks on disk; a block is unpacked when the record's source is asked for. Folders are
// also scanned for binary files with no registered source file, which become files of their own.
// Writing first parses what still lacks a binary stream, then writes the chosen records file by
// file, and the token cache last. Console variables decide which of these paths run, and writing
// excludes reading.
bool WritingBinary() { return cvarSystem->GetCVarBool("com_writeBinaryDecls"); }

// Closes a file of the file system however the caller leaves.
struct OpenFile {
  kyFile* file;
  ~OpenFile() { fileSystem->CloseFile(file); }
};

}  // namespace

// ---- the global token cache

void kyDeclManagerLocal::LoadGlobalTokenCache() {
  // The cache stays unloaded in the cases where UseBinaryFor refuses binary files whatever the
  // file: use switched off, a build being made, or binary files being written.
  if (cvarSystem->GetCVarInteger("com_useBinaryDecls") == 0 || cvarSystem->GetCVarBool("com_makingBuild") ||
      WritingBinary()) {
    return;
  }
  kyFile* f = fileSystem->OpenFileReadDefault(DECL_TOKEN_CACHE_FILE);
  if (!f) {
    return;
  }
  OpenFile closer{f};
  try {
    kyStr problem;
    int32_t unpacked = 0;
    if (!Decl_ReadTokenCacheHeader(f, *tokenCacheFile, unpacked, problem)) {
      common->Error("%s", problem.c_str());
    }
    // A pending size other than zero tells GetGlobalTokenCache that packed bytes are waiting. It
    // is called at once, inside the try, so that a kyException raised while unpacking is handled
    // here too.
    tokenCachePendingSize = unpacked;
    GetGlobalTokenCache();
  } catch (const kyException&) {
    common->Warning("kyDeclManagerLocal::Init: couldn't load global token cache.");
    // All three are reset together, so later calls to GetGlobalTokenCache return an empty cache
    // instead of unpacking a damaged one.
    tokenCachePendingSize = 0;
    tokenCacheFile->Clear();
    globalTokenCache.Clear();
  }
}

kyTokenCache* kyDeclManagerLocal::GetGlobalTokenCache() {
  if (tokenCachePendingSize == 0 || globalTokenCache.Num() > 0 || !tokenCacheFile) {
    return &globalTokenCache;
  }
  common->Printf("Decompressing the global token cache...");
  const int32_t size = tokenCachePendingSize;
  // Cleared before the work starts, so a failure below is not followed by a second attempt; size
  // keeps the value for this run.
  tokenCachePendingSize = 0;
  std::unique_ptr<uint8_t[]> image(new uint8_t[static_cast<size_t>(size)]);
  tokenCacheFile->MakeReadOnly();
  // The last argument has to match the one WriteBinaryDecls packs the cache with. Declaration
  // streams use 16 instead, on both sides.
  tokenCacheCompressor->Init(tokenCacheFile, false, 8);
  const int got = tokenCacheCompressor->Read(image.get(), size);
  tokenCacheFile->Clear();
  if (got != size) {
    common->Error("decl token cache : packed data ends after %i of %i bytes", got, size);
  }
  globalTokenCache.ReadBuffer(image.get(), size);
  common->Printf("%iKb\n", Decl_TokenCacheBytes(globalTokenCache) / 1024);
  return &globalTokenCache;
}

// ---- reading binary declaration files

bool kyDeclManagerLocal::UseBinaryFor(const kyDeclSourceFile& file) {
  const int use = cvarSystem->GetCVarInteger("com_useBinaryDecls");
  // Mode 1 admits every file; mode 2 admits a file only while com_makingRC is set or when it is
  // binary-only. The next line can still refuse either.
  const bool allowed = use == 1 || (use == 2 && (cvarSystem->GetCVarBool("com_makingRC") || file.binaryOnly));
  return allowed && !cvarSystem->GetCVarBool("com_makingBuild") && !WritingBinary() && HasGlobalTokenCache();
}

const char* kyDeclSourceFile::GetBinaryName() {
  if (binaryName.IsEmpty()) {
    binaryName = Decl_BinaryName(name.c_str());
  }
  return binaryName.c_str();
}

uint32_t kyDeclSourceFile::LoadBinary(kyFile* file) {
  kyList<declBinaryEntry_t> directory;
  // A refused directory comes back empty, so the loop registers nothing.
  const int32_t stored = Decl_ReadBinaryDirectory(file, directory);
  for (const declBinaryEntry_t& entry : directory) {
    kyDeclTypeEntry* typeEntry = declManagerLocal.FindTypeEntry(entry.typeName.c_str());
    if (!typeEntry) {
      common->Warning("Unidentified declType '%s'", entry.typeName.c_str());
      continue;
    }
    kyStr text;
    uint32_t size = 0;
    // Text is read in full here. For a binary block only the sizes are checked, and
    // LoadBinarySource fetches the bytes later from the recorded offset.
    if (!Decl_ReadBinaryBlock(file, entry, size, entry.isText ? &text : nullptr)) {
      continue;
    }
    const int handle = typeEntry->type->GetTypeHandle();
    kyDeclLocal* decl = declManagerLocal.FindDeclRecord(handle, entry.declName.c_str(), false);
    bool keep = false;
    if (decl && decl->sourceFile) {
      // A record this file already owns, and which is not flagged as seen in this pass, keeps its
      // source and its place in the chain. Linking it again would close a loop: with the chain A,
      // B, C, putting B in front gives B, A, B and so on. In the other cases the earlier
      // definition wins.
      if (decl->sourceFile == this && !(decl->flags & DECL_SEEN_IN_LOAD_PASS)) {
        keep = true;
      } else {
        common->Warning("%s '%s' previously defined at %s:%i", typeEntry->type->GetName(), entry.declName.c_str(),
                        decl->sourceFile->name.c_str(), decl->sourceLine);
        continue;
      }
    }
    if (!keep) {
      if (!decl) {
        decl = declManagerLocal.FindDeclRecord(handle, entry.declName.c_str(), true);
      }
      if (entry.isText) {
        decl->SetText(text.c_str());
        decl->binarySize = 0;
        // An offset of -1 means that there is no block to fetch, and LoadBinarySource returns
        // early on it.
        decl->binaryOffset = -1;
      } else {
        decl->FreeText();
        decl->CloseBinaryFile();
        decl->binarySize = static_cast<int32_t>(size);
        decl->binaryOffset = static_cast<int32_t>(entry.offset);
        decl->sourceTextLength = 0;
      }
      // Each record goes in front, so entries A, B, C end as the chain C, B, A. WriteBinaryDecls
      // walks its selection backwards to restore the order.
      decl->nextInFile = firstDecl;
      firstDecl = decl;
    }
    // Read before the state is reset below: a record that had already left DS_UNPARSED is parsed
    // again at once, while an unparsed one can wait until it is needed.
    const int oldState = decl->state;
    decl->sourceTextOffset = 0;
    decl->sourceLine = 0;
    decl->sourceFile = this;
    decl->state = DS_UNPARSED;
    if (oldState != DS_UNPARSED) {
      decl->ParseLocal();
      typeEntry->type->OnDeclParsed(decl->GetDecl());
    }
  }
  return static_cast<uint32_t>(stored);
}

// ---- a record's binary source

void kyDeclLocal::SetBinarySource(const uint8_t* data, int size) {
  kyFile_Memory* memory = static_cast<kyFile_Memory*>(binaryFile);
  if (!memory) {
    memory = new kyFile_Memory(name.c_str());
    binaryFile = memory;
  }
  // Emptying the file first lets a second call replace the earlier stream instead of adding to it.
  memory->MakeWritable();
  memory->Clear();
  // This is the unpacked length; the memory file's own length is the packed one.
  // Decl_WriteBinaryFile stores both, and LoadBinarySource needs this one to size its buffer.
  binarySize = size;
  kyCompressor* packer = declManagerLocal.binaryCompressor;
  packer->Init(memory, true, 16);
  packer->Write(data, size);
  packer->FinishCompress();
  memory->MakeReadOnly();
}

// Prefers the stream held in memory and otherwise reads the record's block from its source file.
// Where it returns without data, buffer is null and size is 0. A buffer it does return belongs to
// the caller, who gives it back through FreeSourceBuffer.
void kyDeclLocal::LoadBinarySource(uint8_t*& buffer, int& size) const {
  buffer = nullptr;
  size = 0;
  kyCompressor* unpacker = declManagerLocal.binaryCompressor;
  if (binaryFile && binarySize > 0) {
    std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(binarySize)]);
    binaryFile->Rewind();
    unpacker->Init(binaryFile, false, 16);
    // Ownership passes to the caller only after a complete unpack; a short one frees the data and
    // leaves the empty result.
    if (unpacker->Read(data.get(), binarySize) == binarySize) {
      buffer = data.release();
      size = binarySize;
    }
    return;
  }
  if (!sourceFile || binaryOffset < 0) {
    return;
  }
  kyFile* f = fileSystem->OpenFileReadDefault(sourceFile->GetBinaryName());
  if (!f) {
    common->Error("%s: Couldn't load binary source for '%s'", name.c_str(), sourceFile->binaryName.c_str());
  }
  OpenFile closer{f};
  declBinaryEntry_t entry;
  entry.offset = static_cast<uint32_t>(binaryOffset);
  // The name serves only the warnings of Decl_ReadBinaryBlock; the offset alone locates the block.
  entry.declName = name;
  uint32_t unpackedSize = 0;
  uint32_t stored = 0;
  // The unpacked size must equal the one noted when the directory was loaded, which catches a file
  // changed since then. Success also leaves f at the first packed byte, where the read below
  // starts.
  if (!Decl_ReadBinaryBlock(f, entry, unpackedSize, nullptr, &stored) || static_cast<int32_t>(unpackedSize) != binarySize) {
    common->Warning("%s: the binary source in '%s' is damaged", name.c_str(), sourceFile->binaryName.c_str());
    return;
  }
  // Only the block's own bytes are read: the decoder would otherwise fill its window from the
  // rest of the file for every declaration.
  std::unique_ptr<char[]> packed(new char[stored > 0 ? stored : 1]);
  if (f->Read(packed.get(), static_cast<int>(stored)) != static_cast<int>(stored)) {
    common->Warning("%s: the binary source in '%s' is damaged", name.c_str(), sourceFile->binaryName.c_str());
    return;
  }
  kyFile_Memory block(name.c_str(), static_cast<const char*>(packed.get()), static_cast<int>(stored));
  std::unique_ptr<uint8_t[]> data(new uint8_t[unpackedSize]);
  unpacker->Init(&block, false, 16);
  if (unpacker->Read(data.get(), binarySize) != binarySize) {
    common->Warning("%s: the binary source in '%s' is damaged", name.c_str(), sourceFile->binaryName.c_str());
    return;
  }
  buffer = data.release();
  size = binarySize;
}

// Must stay delete[], to pair with the new uint8_t[] in LoadBinarySource.
void kyDeclLocal::FreeSourceBuffer(uint8_t* buffer) const { delete[] buffer; }

// ---- binary-only files

void kyDeclManagerLocal::RegisterBinaryDeclFiles() {
  if (cvarSystem->GetCVarInteger("com_useBinaryDecls") == 0) {
    return;
  }
  // The list grows while it is walked: folders found only under "generated/declb/" join it.
  for (int i = 0; i < folders.Num(); i++) {
    if (folders[i]->binaryFilesRegistered) {
      continue;
    }
    folders[i]->binaryFilesRegistered = true;
    const kyStr folder = folders[i]->folder;
    const kyStr extension = folders[i]->extension;
    RegisterBinaryFolder(folder.c_str(), extension.c_str());
  }
}

void kyDeclManagerLocal::RegisterBinaryFolder(const char* folder, const char* extension) {
  kyDeclFolder* record = FindOrAddFolder(folder, extension);
  if (record->registrationCount == 0) {
    record->registrationCount = 1;  // a folder that exists only under "generated/declb/"
  }
  record->binaryFilesRegistered = true;
  const kyStr binaryFolder = kyStr(DECL_BINARY_FOLDER) + folder;
  // The extension carries its dot, so ".skin" becomes ".skinb" here, and a listed "a.skinb" is
  // registered below under the path "a.skin".
  const kyStr binaryExtension = kyStr(extension) + "b";
  fileList_t* list = fileSystem->ListFiles(binaryFolder.c_str(), binaryExtension.c_str(), true);
  for (int i = 0; list && i < list->GetNumFiles(); i++) {
    kyStr path = kyStr(folder) + "/" + list->GetFile(i);
    kyStr ext;
    path.ExtractFileExtension(ext);
    if (kyStr("." + ext).CompareNoCase(binaryExtension.c_str()) != 0) {
      continue;
    }
    path.SetFileExtension(extension);
    // A path that is already registered keeps its record; only unknown paths become binary-only
    // files.
    if (!FindSourceFile(path.c_str())) {
      kyDeclSourceFile* file = AddSourceFile(path.c_str());
      // Set before Load, because in mode 2 this flag is what lets UseBinaryFor accept the file
      // outside com_makingRC.
      file->binaryOnly = true;
      file->Load();
    }
  }
  fileSystem->FreeFileList(list);
  kyStrList subFolders;
  Decl_ListSubFolders(binaryFolder.c_str(), subFolders);
  for (int i = 0; i < subFolders.Num(); i++) {
    RegisterBinaryFolder((kyStr(folder) + "/" + subFolders[i]).c_str(), extension);
  }
}

// ---- writing

void kyDeclManagerLocal::WriteBinaryDecls() {
  if (!WritingBinary()) {
    return;
  }
  for (kyDeclSourceFile* file : files) {
    for (kyDeclLocal* decl = file->firstDecl; decl; decl = decl->nextInFile) {
      kyDeclTypeInterface* type = GetDeclType(decl->type);
      // Only types with flags 2 and 6 set and flags 1 and 7 clear are parsed here, and only
      // records without a binary source. This pass covers all files before the first one is
      // written.
      if (type && !type->InfoFlag1() && !type->InfoFlag7() && !decl->HasBinarySource() && type->InfoFlag2() &&
          type->InfoFlag6()) {
        decl->ParseLocal();
      }
    }
  }
  for (kyDeclSourceFile* file : files) {
    kyList<kyDeclLocal*> chosen;
    for (kyDeclLocal* decl = file->firstDecl; decl; decl = decl->nextInFile) {
      kyDeclTypeInterface* type = GetDeclType(decl->type);
      if (!type || type->InfoFlag1() || type->InfoFlag7()) {
        continue;
      }
      // Flag 2 also keeps a declaration that nothing has referenced; without it such a record is
      // left out of the file.
      if (!decl->EverReferenced() && !type->InfoFlag2()) {
        common->Printf("%s not referenced, skipping output\n", decl->name.c_str());
        continue;
      }
      chosen.AppendDoubling(decl);
    }
    if (chosen.Num() == 0) {
      continue;
    }
    kyFile* out = fileSystem->OpenFileWrite(file->GetBinaryName(), "fs_savepath");
    if (!out) {
      continue;
    }
    kyList<declBinaryEntry_t> directory;
    kyList<const kyDeclLocal*> order;
    // The chain starts with the declaration read last; the file lists them in source order.
    for (int i = chosen.Num() - 1; i >= 0; i--) {
      const kyDeclLocal* decl = chosen[i];
      declBinaryEntry_t entry;
      entry.typeName = GetDeclNameFromType(decl->type);
      entry.declName = decl->name;
      // A record without a recorded stream is stored as text. Decl_WriteBinaryFile relies on this
      // mark when it uses binaryFile as a memory file.
      entry.isText = decl->binaryFile == nullptr;
      // The two lists grow in step, since the writer pairs entry i with record i.
      directory.AppendDoubling(entry);
      order.AppendDoubling(decl);
    }
    Decl_WriteBinaryFile(out, static_cast<int32_t>(file->checksum), directory, order);
    fileSystem->CloseFile(out);
  }
  kyFile* cache = fileSystem->OpenFileWrite(DECL_TOKEN_CACHE_FILE, "fs_savepath");
  if (cache) {
    kyFile_Memory image("globaltokens");
    globalTokenCache.Write(&image);
    tokenCacheFile->MakeWritable();
    tokenCacheFile->Clear();
    tokenCacheCompressor->Init(tokenCacheFile, true, 8);
    // The cache is packed into memory first because the header holds the packed length ahead of
    // the bytes.
    tokenCacheCompressor->Write(image.GetDataPtr(), image.Length());
    tokenCacheCompressor->FinishCompress();
    cache->WriteInt(DECL_TOKEN_CACHE_MAGIC);
    cache->WriteInt(DECL_TOKEN_CACHE_VERSION);
    cache->WriteUnsignedInt(static_cast<unsigned int>(image.Length()));
    cache->WriteUnsignedInt(static_cast<unsigned int>(tokenCacheFile->Length()));
    cache->Write(tokenCacheFile->GetDataPtr(), tokenCacheFile->Length());
    tokenCacheFile->Clear();
    fileSystem->CloseFile(cache);
  }
}
