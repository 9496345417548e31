// Reading and writing the binary declaration files and the token cache file.
#include "framework/decls/manager/DeclBinaryFormat.h"

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/LexerBinary.h"
#include "framework/decls/manager/DeclLocal.h"

namespace {

// Reads and writes the stored layout of binary declaration files and of the token cache header. A
// declaration file is a header, a directory of type names, declaration names and offsets, and then
// one block per entry, holding either plain text or a packed stream. Readers take the directory
// first and visit blocks by offset, checking lengths against the file before using them and
// reporting failure through the return value. The writer lays down the directory with empty
// offsets and fills each in when it reaches the block.
bool ReadU32(kyFile* f, uint32_t& value) {
  uint8_t b[4];
  if (f->Read(b, 4) != 4) {
    return false;
  }
  // The lowest byte comes first whatever the machine's byte order: 0x10 0x27 0x00 0x00 gives
  // 0x2710, or 10000. The casts keep the shift by 24 out of signed arithmetic.
  value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
          static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool ReadI32(kyFile* f, int32_t& value) {
  uint32_t u;
  if (!ReadU32(f, u)) {
    return false;
  }
  value = static_cast<int32_t>(u);
  return true;
}

// A stored string: its length is checked against the bytes left before anything is taken.
bool ReadText(kyFile* f, int32_t fileLength, kyStr& out) {
  int32_t length;
  // Tell is already past the length field here, so the comparison is with the bytes that can
  // really follow. Negative lengths are refused before that.
  if (!ReadI32(f, length) || length < 0 || length > fileLength - f->Tell()) {
    return false;
  }
  out.Clear();
  out.EnsureAlloced(length + 1, false);
  if (length > 0 && f->Read(out.Data(), length) != length) {
    return false;
  }
  out.Data()[length] = '\0';
  out.SetLengthFromText();
  // A zero byte inside the stored string would make the measured text shorter than its stored
  // length, so such a string is refused.
  return out.Length() == length;
}

void WriteU32(kyFile* f, uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 24)};
  f->Write(b, 4);
}

void WriteText(kyFile* f, const kyStr& text) {
  WriteU32(f, static_cast<uint32_t>(text.Length()));
  f->Write(text.c_str(), text.Length());
}

}  // namespace

// An existing extension gets a "b" added, and a path without one gets ".b": "skins/a.skin" becomes
// "skins/a.skinb" and "skins/a" becomes "skins/a.b", both below DECL_BINARY_FOLDER.
kyStr Decl_BinaryName(const char* path) {
  kyStr name(path);
  kyStr ext;
  name.ExtractFileExtension(ext);
  if (ext.IsEmpty()) {
    name.StripFileExtension();
    name += ".b";
  } else {
    name += "b";
  }
  return kyStr(DECL_BINARY_FOLDER) + name;
}

int32_t Decl_ReadBinaryDirectory(kyFile* f, kyList<declBinaryEntry_t>& directory) {
  directory.Clear();
  const int32_t fileLength = f->Length();
  int32_t magic = 0, version = 0, checksum = 0, count = 0;
  f->Rewind();
  if (!ReadI32(f, magic) || magic != DECL_BINARY_MAGIC) {
    common->Warning("binary decl : unknown fileid");
    return -1;
  }
  if (!ReadI32(f, version) || version != DECL_BINARY_VERSION) {
    common->Warning("binary decl : wrong version (%i should be %i)", version, DECL_BINARY_VERSION);
    return -1;
  }
  // An entry takes at least two string lengths, the text mark and the offset.
  const int32_t minEntry = 4 + 4 + 1 + 4;
  // Dividing the bytes left avoids a product that could overflow. With 130 bytes left and 13 per
  // entry, a count of 10 passes and 11 is refused before the list is sized.
  if (!ReadI32(f, checksum) || !ReadI32(f, count) || count < 0 || count > (fileLength - f->Tell()) / minEntry) {
    common->Warning("binary decl : '%s' has a directory that does not fit the file", f->GetName());
    return -1;
  }
  directory.Resize(count > 0 ? count : 1);
  for (int32_t i = 0; i < count; i++) {
    declBinaryEntry_t entry;
    uint8_t isText = 0;
    uint32_t offset = 0;
    // Each offset must leave room for the two 4-byte lengths that open a block. In a file of 100
    // bytes, offset 92 passes and 93 does not, as only 7 bytes would remain.
    if (!ReadText(f, fileLength, entry.typeName) || !ReadText(f, fileLength, entry.declName) || f->Read(&isText, 1) != 1 ||
        !ReadU32(f, offset) || offset > static_cast<uint32_t>(fileLength) || fileLength - static_cast<int32_t>(offset) < 8) {
      common->Warning("binary decl : entry %i of '%s' does not fit the file", i, f->GetName());
      // One bad entry discards the whole directory, so callers never work with a partial one.
      directory.Clear();
      return -1;
    }
    entry.isText = isText != 0;
    entry.offset = offset;
    directory.AppendDoubling(entry);
  }
  return checksum;
}

bool Decl_ReadBinaryBlock(kyFile* f, const declBinaryEntry_t& entry, uint32_t& size, kyStr* text,
                          uint32_t* storedOut) {
  const int32_t fileLength = f->Length();
  uint32_t stored = 0;
  size = 0;
  // The offset is checked before the seek, and the stored length after both lengths are read, so
  // it is measured against what follows them.
  if (entry.offset > static_cast<uint32_t>(fileLength) || f->Seek(static_cast<long>(entry.offset), FS_SEEK_SET) != 0 ||
      !ReadU32(f, size) || !ReadU32(f, stored) || stored > static_cast<uint32_t>(fileLength - f->Tell())) {
    common->Warning("binary decl : the block of '%s' does not fit '%s'", entry.declName.c_str(), f->GetName());
    return false;
  }
  if (!text) {
    // Bounds the unpacked size both outright and relative to the packed bytes, so that a small
    // damaged block cannot make the caller allocate a huge buffer. The file is left at the first
    // packed byte.
    if (size == 0 || size > DECL_MAX_UNPACKED || size > stored * DECL_MAX_UNPACK_RATIO + 64) {
      common->Warning("binary decl : the block of '%s' in '%s' claims %u bytes from %u", entry.declName.c_str(),
                      f->GetName(), size, stored);
      return false;
    }
    if (storedOut) {
      *storedOut = stored;
    }
    return true;
  }
  // Text is not packed, so both lengths are equal and include the closing zero: "abc" is stored
  // with 4 and 4.
  if (stored == 0 || size != stored) {
    common->Warning("binary decl : the text of '%s' in '%s' is damaged", entry.declName.c_str(), f->GetName());
    return false;
  }
  text->Clear();
  text->EnsureAlloced(static_cast<int>(stored), false);
  // The closing zero is confirmed before SetLengthFromText measures the text by it.
  if (f->Read(text->Data(), static_cast<int>(stored)) != static_cast<int>(stored) || text->Data()[stored - 1] != '\0') {
    text->Clear();
    common->Warning("binary decl : the text of '%s' in '%s' does not end with its zero byte", entry.declName.c_str(),
                    f->GetName());
    return false;
  }
  text->SetLengthFromText();
  return true;
}

void Decl_WriteBinaryFile(kyFile* out, int32_t checksum, const kyList<declBinaryEntry_t>& directory,
                          const kyList<const kyDeclLocal*>& records) {
  WriteU32(out, static_cast<uint32_t>(DECL_BINARY_MAGIC));
  WriteU32(out, static_cast<uint32_t>(DECL_BINARY_VERSION));
  WriteU32(out, static_cast<uint32_t>(checksum));
  WriteU32(out, static_cast<uint32_t>(directory.Num()));
  kyList<int> offsetSlots;
  for (const declBinaryEntry_t& entry : directory) {
    WriteText(out, entry.typeName);
    WriteText(out, entry.declName);
    const uint8_t isText = entry.isText ? 1 : 0;
    out->Write(&isText, 1);
    // The block's position is not known yet, so the place of its offset is remembered and a zero
    // holds the space.
    offsetSlots.AppendDoubling(out->Tell());
    WriteU32(out, 0);
  }
  for (int i = 0; i < records.Num(); i++) {
    const kyDeclLocal* decl = records[i];
    // The block's start is noted, written into its directory slot, and then sought again; without
    // that second seek the block would overwrite the directory.
    const int at = out->Tell();
    out->Seek(offsetSlots[i], FS_SEEK_SET);
    WriteU32(out, static_cast<uint32_t>(at));
    out->Seek(at, FS_SEEK_SET);
    if (!directory[i].isText) {
      kyFile_Memory* stream = static_cast<kyFile_Memory*>(decl->binaryFile);
      // Unpacked size first, then packed length, in the order Decl_ReadBinaryBlock reads them.
      WriteU32(out, static_cast<uint32_t>(decl->binarySize));
      WriteU32(out, static_cast<uint32_t>(stream->Length()));
      out->Write(stream->GetDataPtr(), stream->Length());
    } else {
      const uint32_t length = static_cast<uint32_t>(decl->textLength) + 1;
      WriteU32(out, length);
      WriteU32(out, length);
      out->Write(decl->textSource ? decl->textSource : "", static_cast<int>(length - 1));
      const char zero = '\0';
      out->Write(&zero, 1);
    }
  }
}

bool Decl_ReadTokenCacheHeader(kyFile* f, kyFile_Memory& packed, int32_t& unpackedSize, kyStr& problem) {
  const int32_t fileLength = f->Length();
  int32_t magic = 0, version = 0;
  uint32_t unpacked = 0, stored = 0;
  // There is no rewind here, so the file must be at its start.
  if (!ReadI32(f, magic) || magic != DECL_TOKEN_CACHE_MAGIC) {
    problem = "decl token cache : encountered unknown fileid";
    return false;
  }
  if (!ReadI32(f, version) || version != DECL_TOKEN_CACHE_VERSION) {
    problem = kyStr("decl token cache : wrong version (") + kyStr(version) + " should be " +
              kyStr(DECL_TOKEN_CACHE_VERSION) + ")";
    return false;
  }
  if (!ReadU32(f, unpacked) || !ReadU32(f, stored) || stored > static_cast<uint32_t>(fileLength - f->Tell()) ||
      unpacked == 0 || unpacked > DECL_MAX_UNPACKED || unpacked > stored * DECL_MAX_UNPACK_RATIO + 64) {
    problem = "decl token cache : sizes do not fit the file";
    return false;
  }
  kyList<uint8_t> bytes(1);
  bytes.SetNum(static_cast<int>(stored));
  if (stored > 0 && f->Read(bytes.Ptr(), static_cast<int>(stored)) != static_cast<int>(stored)) {
    problem = "decl token cache : short read";
    return false;
  }
  // The caller's file is replaced only after every stored byte has been read; an earlier failure
  // leaves it and unpackedSize untouched.
  packed.MakeWritable();
  packed.Clear();
  packed.Write(bytes.Ptr(), static_cast<int>(stored));
  packed.MakeReadOnly();
  unpackedSize = static_cast<int32_t>(unpacked);
  return true;
}

// With 1000 tokens and hash and index sizes of 1024 each, this gives 80000 + 4096 = 84096, which
// GetGlobalTokenCache prints as 82Kb.
int Decl_TokenCacheBytes(const kyTokenCache& cache) { return cache.Num() * 80 + 2 * (cache.HashSize() + cache.IndexSize()); }
