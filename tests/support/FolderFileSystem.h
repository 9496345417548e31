// A file system double over one folder of the disk: relative paths (read, listed and written as OS
// paths) are files under it.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/host/FileSystem.h"

// Each path is `root`, a slash and the relative path. Buffers from ReadFile and lists from
// ListFiles are heap objects that the caller gives back through FreeFile and FreeFileList.
// CreateOSPath instead takes a full path, such as RelativePathToOSPath builds, and makes only the
// folders leading to it.
class kyFolderFileSystem : public kyFileSystem {
public:
  std::string root;
  int ReadFile(const char* relativePath, void** buffer, unsigned int* = nullptr, bool = false) override {
    std::ifstream in(root + "/" + relativePath, std::ios::binary);
    if (!in) {
      if (buffer) *buffer = nullptr;
      return -1;
    }
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    // The extra byte holds a terminator that the returned length leaves out: a 5-byte file takes 6
    // bytes and answers 5.
    char* data = new char[text.size() + 1];
    std::copy(text.begin(), text.end(), data);
    data[text.size()] = '\0';
    *buffer = data;
    return static_cast<int>(text.size());
  }
  void FreeFile(void* buffer) override { delete[] static_cast<char*>(buffer); }
  kyStr RelativePathToOSPath(const char* relativePath, const char* = "fs_savepath") override {
    return kyStr((root + "/" + relativePath).c_str());
  }
  void CreateOSPath(const char* OSPath) override {
    std::string path = OSPath;
    // Makes parents before children and skips the leading slash: "/t/a/b.txt" makes "/t", then
    // "/t/a". Results are ignored because a folder that already exists also makes mkdir fail.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
      mkdir(path.substr(0, slash).c_str(), 0755);
    }
  }
  fileList_t* ListFiles(const char* relativePath, const char* extensions, bool, bool, const char*) override {
    auto* list = new fileList_t;
    DIR* d = opendir((root + "/" + relativePath).c_str());
    if (!d) return list;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const bool folder = e->d_type == DT_DIR;
      const std::string ext = extensions ? extensions : "";
      // "/" selects folders, an empty filter all plain files. Otherwise the name must be longer
      // than the suffix, so ".cfg" takes "a.cfg" but not ".cfg".
      if (ext == "/" ? folder : (!folder && (ext.empty() || (name.size() > ext.size() &&
                                                             name.compare(name.size() - ext.size(), ext.size(), ext) == 0)))) {
        names.push_back(name);
      }
    }
    closedir(d);
    // readdir promises no order; sorting makes listings repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) list->list.Append(kyStr(n.c_str()));
    return list;
  }
  void FreeFileList(fileList_t* list) override { delete list; }
};
