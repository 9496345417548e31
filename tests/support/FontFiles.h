// A file system double for font tests: whole files served from memory through ReadFile, with the
// system's DejaVu Sans (package fonts-dejavu-core) available as a face file.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "corelib/host/FileSystem.h"

class kyFontFileSystem : public kyFileSystem {
public:
  static constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  void AddFile(const std::string& path, const std::string& bytes) { files[path] = bytes; }
  // Adds a ".font" description for the language that names the face file.
  void AddFont(const std::string& name, const std::string& description, const std::string& lang = "english") {
    AddFile("localization/" + lang + "/fonts/" + name + ".font", description);
  }
  // Copies DejaVu Sans under the given path; false when the system font is missing.
  bool AddDejaVuSans(const std::string& path = "fonts/DejaVuSans.ttf") {
    std::ifstream in(DEJAVU_SANS, std::ios::binary);
    if (!in) {
      return false;
    }
    files[path] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }

  int ReadFile(const char* relativePath, void** buffer, unsigned int* timestamp = nullptr,
               bool reference = true) override {
    (void)timestamp, (void)reference;
    if (buffer) {
      *buffer = nullptr;
    }
    reads++;
    auto it = files.find(relativePath);
    if (it == files.end()) {
      return -1;
    }
    if (buffer) {
      char* data = static_cast<char*>(malloc(it->second.size() + 1));
      memcpy(data, it->second.data(), it->second.size());
      data[it->second.size()] = '\0';
      *buffer = data;
      liveBuffers++;
    }
    return static_cast<int>(it->second.size());
  }
  void FreeFile(void* buffer) override {
    if (buffer) {
      liveBuffers--;
      free(buffer);
    }
  }

  int reads = 0;
  // Buffers handed out and not yet freed.
  int liveBuffers = 0;

private:
  std::map<std::string, std::string> files;
};
