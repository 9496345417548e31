// Test packs written with minizip's zip writer into scratch folders, and whole-file reads.
#pragma once

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "tests/support/ScratchDir.h"

struct kyTestPackEntry {
  std::string name;  // a name ending in "/" is a folder entry
  std::string data;
  bool deflate = true;
};

// The zip writer puts at most 65535 in the end record's counts; a pack with more entries gets the
// zip64 end record and its locator ahead of the end record, which then says 0xFFFF, as other zip
// readers expect. False when the pack cannot be read back or written.
inline bool AddZip64EndRecords(const std::string& path, uint64_t count) {
  std::string zip;
  {
    std::ifstream in(path, std::ios::binary);
    zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (zip.size() < 22 || zip.compare(zip.size() - 22, 4, "PK\x05\x06", 4) != 0) {
    return false;  // the writer was given no comment, so the end record is the last 22 bytes
  }
  auto le = [](std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) {
      out += static_cast<char>(value >> (8 * i));
    }
  };
  auto get = [&](size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; i--) {
      value = value << 8 | static_cast<unsigned char>(zip[at + i]);
    }
    return value;
  };
  size_t end = zip.size() - 22;
  uint64_t directorySize = get(end + 12, 4);
  uint64_t directoryOffset = get(end + 16, 4);
  std::string records;
  le(records, 0x06064b50, 4);
  le(records, 44, 8);  // the rest of the zip64 end record
  le(records, 45, 2);
  le(records, 45, 2);
  le(records, 0, 4);
  le(records, 0, 4);
  le(records, count, 8);
  le(records, count, 8);
  le(records, directorySize, 8);
  le(records, directoryOffset, 8);
  le(records, 0x07064b50, 4);
  le(records, 0, 4);
  le(records, end, 8);  // where the zip64 end record starts
  le(records, 1, 4);
  std::string tail = zip.substr(end);
  tail[8] = tail[9] = tail[10] = tail[11] = '\xff';
  zip.resize(end);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << zip << records << tail;
  return static_cast<bool>(out);
}

// False when the zip writer refuses anything.
inline bool WriteTestPack(const std::string& path, const std::vector<kyTestPackEntry>& entries) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) {
    return false;
  }
  bool ok = true;
  for (const kyTestPackEntry& e : entries) {
    zip_fileinfo info = {};
    int method = e.deflate && !e.data.empty() ? Z_DEFLATED : 0;
    ok = ok && zipOpenNewFileInZip(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                   Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && (e.data.empty() || zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zf) == ZIP_OK;
  }
  ok = zipClose(zf, nullptr) == ZIP_OK && ok;
  return ok && (entries.size() < 0xffff || AddZip64EndRecords(path, entries.size()));
}

// Writes a value over a size of a pack's n-th entry (field 20: compressed, 24: uncompressed, as
// placed in its central record) in the central record and in the local header alike, as a hostile
// pack states it. False when there is no such entry.
inline bool PatchEntrySize(const std::string& path, int n, size_t field, uint32_t value) {
  std::string zip;
  {
    std::ifstream in(path, std::ios::binary);
    zip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t at = std::string::npos;
  for (int i = 0; i <= n; i++) {
    at = zip.find(std::string("PK\x01\x02", 4), at == std::string::npos ? 0 : at + 4);
    if (at == std::string::npos || at + 46 > zip.size()) {
      return false;
    }
  }
  size_t local = 0;
  for (int i = 0; i < 4; i++) {
    local |= static_cast<size_t>(static_cast<unsigned char>(zip[at + 42 + i])) << (8 * i);
  }
  if (local + 30 > zip.size()) {
    return false;
  }
  for (int i = 0; i < 4; i++) {
    zip[at + field + i] = static_cast<char>(value >> (8 * i));
    zip[local + field - 2 + i] = static_cast<char>(value >> (8 * i));  // the local header's sizes sit 2 bytes earlier
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << zip;
  return static_cast<bool>(out);
}

// Bytes that deflate cannot shrink.
inline std::string TestPackNoise(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; i++) {
    seed = seed * 1664525u + 1013904223u;
    s[i] = static_cast<char>(seed >> 24);
  }
  return s;
}

// Bytes that differ from entry to entry and compress a little, like real data.
inline std::string TestPackData(size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; i++) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>("abcdefgh \n{}0123"[(x >> 16) & 15] ^ ((x >> 28) & 1));
  }
  return s;
}

// Everything a file reads from its position on.
inline std::string ReadToEnd(kyFile* f) {
  std::string out;
  char buf[1000];
  int n;
  while ((n = f->Read(buf, sizeof(buf))) > 0) {
    out.append(buf, n);
  }
  return out;
}
