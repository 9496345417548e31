// MD5 checksums of single files and open streams, and finding packs by the checksum of a file.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "corelib/hashing/MD5.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "framework/filesystem/File.h"
#include "framework/filesystem/FileInZip.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/filesystem/Pack.h"

// Computes MD5 checksums block by block, so that large files never have to fit in memory whole.
// GetFileChecksum works on engine files, including entries inside packs, while GetOSFileChecksum
// works on a plain stream. FindPackByFileChecksum uses the first to tell apart packs that hold
// different versions of the same file, and ReportPakChecksums prints digests made with both. The
// two checksum methods move the position of what they read and leave closing to the caller.
extern kyCVar fs_debug;

namespace {

// A file of 20 MB is read as 8, 8 and 4 MB; the buffer is smaller when the file is.
constexpr int CHECKSUM_BLOCK = 8 * 1024 * 1024;

void PrintDigest(const unsigned char digest[16], const char* name) {
  char text[33];
  for (int i = 0; i < 16; i++) {
    // Two digits and a terminator are written each time, and the next pair overwrites the
    // terminator; 16 bytes thus fill 32 characters plus the final null.
    std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  }
  common->Printf("%s %s\n", text, name);
}

}  // namespace

// The length is found by seeking to the end, which for a pack entry means inflating it once just
// to measure it and a second time to hash it. A short read is fatal, so a returned checksum covers
// the whole file. The digest may be null.
unsigned int kyFileSystemLocal::GetFileChecksum(kyFile* file, unsigned char digest[16]) {
  file->Seek(0, FS_SEEK_END);
  int length = file->Tell();
  file->Seek(0, FS_SEEK_SET);
  // The extra byte keeps the buffer from being empty when the length is zero.
  std::vector<unsigned char> block(static_cast<size_t>(std::min(std::max(length, 0), CHECKSUM_BLOCK)) + 1);
  MD5_CTX context;
  MD5_InitContext(context);
  for (int done = 0; done < length;) {
    int n = std::min(CHECKSUM_BLOCK, length - done);
    if (file->Read(block.data(), n) != n) {
      common->FatalError("Short read in kyFileSystemLocal::GetFileChecksum()\n");
    }
    MD5_UpdateContext(context, block.data(), static_cast<unsigned>(n));
    done += n;
  }
  unsigned char out[16];
  unsigned int checksum = MD5_FinalChecksum(context, out);
  if (digest) {
    std::copy(out, out + 16, digest);
  }
  return checksum;
}

// Covers the bytes from the current position to the end: a stream of 1000 bytes standing at 100
// gives the checksum of the last 900. The stream is left after the last byte read, not put back.
unsigned int kyFileSystemLocal::GetOSFileChecksum(FILE* stream, unsigned char digest[16]) {
  long start = std::ftell(stream);
  std::fseek(stream, 0, SEEK_END);
  long length = std::ftell(stream) - start;
  std::fseek(stream, start, SEEK_SET);
  std::vector<unsigned char> block(static_cast<size_t>(std::min<long>(std::max<long>(length, 0), CHECKSUM_BLOCK)) + 1);
  MD5_CTX context;
  MD5_InitContext(context);
  for (long done = 0; done < length;) {
    size_t n = std::fread(block.data(), 1, static_cast<size_t>(std::min<long>(CHECKSUM_BLOCK, length - done)), stream);
    // End of file or a read error ends the loop quietly, and the result then covers the bytes that
    // did arrive.
    if (n == 0) {
      break;
    }
    MD5_UpdateContext(context, block.data(), static_cast<unsigned>(n));
    done += static_cast<long>(n);
  }
  unsigned char out[16];
  unsigned int checksum = MD5_FinalChecksum(context, out);
  if (digest) {
    std::copy(out, out + 16, digest);
  }
  return checksum;
}

// Walks the packs in search order and returns the first whose copy of the file matches. The
// checksum is that of the file's unpacked contents, not of the pack. An entry that cannot be
// opened is passed over like one that is missing, and only a matching pack is marked as
// referenced.
pakFile_t* kyFileSystemLocal::FindPackByFileChecksum(const char* relativePath, unsigned int checksum, bool reference) {
  bool debug = fs_debug.GetInteger() != 0;
  for (searchListNode_t* node = searchList; node; node = node->next) {
    pakFile_t* pack = node->pack;
    const pakFileEntry_t* entry = pack ? pack->Find(relativePath) : nullptr;
    if (!entry) {
      continue;
    }
    kyFile_InZip* file = OpenPackEntry(pack, entry, relativePath);
    if (!file) {
      continue;
    }
    unsigned int found = GetFileChecksum(file);
    delete file;
    if (found == checksum) {
      if (debug) {
        common->Printf("found '%s' with checksum 0x%x in pak '%s'\n", relativePath, checksum, pack->osPath.c_str());
      }
      if (reference) {
        pack->referenced = true;
      }
      return pack;
    }
    if (debug) {
      common->Printf("'%s' in pak '%s' has != checksum %x\n", relativePath, pack->osPath.c_str(), found);
    }
  }
  if (debug) {
    common->Printf("no pak file found for '%s' checksumed %x\n", relativePath, checksum);
  }
  return nullptr;
}

void kyFileSystemLocal::ReportPakChecksums() {
  common->Printf("-------- kyFileSystem::ReportPakChecksums --------\n");
  unsigned char digest[16];
  for (searchListNode_t* node = searchList; node; node = node->next) {
    if (!node->pack) {
      continue;
    }
    FILE* f = OpenSystemFile(node->pack->osPath.c_str(), "rb");
    if (!f) {
      common->Printf("Failed to open %s\n", node->pack->osPath.c_str());
      continue;
    }
    // Only the digest is wanted here, so the returned checksum is dropped.
    GetOSFileChecksum(f, digest);
    std::fclose(f);
    PrintDigest(digest, node->pack->osPath.c_str());
  }
  fileList_t* list = ListFiles("vonotextures", ".vono", true);
  for (int i = 0; list && i < list->GetNumFiles(); i++) {
    kyStr name = kyStr("vonotextures/") + list->GetFile(i);
    kyFile* file = OpenFileReadDefault(name.c_str(), false, nullptr, true);
    if (!file) {
      common->Printf("Failed to open %s\n", list->GetFile(i));
      continue;
    }
    GetFileChecksum(file, digest);
    CloseFile(file);
    PrintDigest(digest, list->GetFile(i));
  }
  FreeFileList(list);
  common->Printf("--------------------------------------------------\n");
}
