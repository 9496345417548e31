// The declaration manager over in-memory files with render-binding declarations loaded from a
// "renderprogs" file, for the binding and preprocessor tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "corelib/Lib.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "renderer/Image.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "tests/support/DeclMemoryFiles.h"

class ProgramsTest : public ::testing::Test {
protected:
  void SetUp() override {
    static kyDeclMemoryFiles memoryFiles;
    memoryFiles.Clear();
    savedLibFiles = kyLib::fileSystem;
    files = &kyDeclMemoryFiles::Restart(memoryFiles, false);
    kyTestEnv::common.Clear();
    savedImages = imageManager;
    imageManager = &images;
  }
  void TearDown() override {
    files->Stop();
    images.Shutdown();
    imageManager = savedImages;
    kyLib::fileSystem = savedLibFiles;
  }

  // Loads the declarations of text as the file renderprogs/<name> and parses them all.
  void Load(const std::string& text, const char* name = "test.rprog") {
    const std::string path = std::string("renderprogs/") + name;
    files->AddFile(path, text);
    files->LoadAndParse(path.c_str());
  }
  zuDeclRenderBinding* Binding(const char* name) { return R_FindRenderBinding(name); }
  // Every warning since the last call, one a line.
  std::string Warnings() { return kyTestEnv::common.TakeWarnings(); }

  kyDeclMemoryFiles* files = nullptr;
  // Texture bindings find their images here.
  kyImageManagerLocal images;
  kyImageManager* savedImages = nullptr;
  kyFileSystem* savedLibFiles = nullptr;
};
