// What the terrain texture tests stand on: the image tests' command, cvar and recording-common set-up,
// an image manager of the test's own, files on disk in a scratch folder (".vono" files are read
// with real seeks, some past 2 GiB), the built-in render bindings the texture writes, and a
// watchdog for every wait on the tile threads.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corelib/host/File.h"
#include "network/NetworkSystem.h"
#include "renderer/Image.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/system/RenderBindings.h"
#include "renderer/terraintexture/VonoTexture.h"
#include "renderer/terraintexture/VonoTextureTileDecompressor.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"
#include "tests/renderer/image/ImageTestEnv.h"
#include "tests/support/ScratchDir.h"
#include "tests/tools/VonoWriter.h"

// Where the files of a test seeked to, in order, from whichever thread.
struct vonoSeekLog_t {
  std::mutex lock;
  std::vector<long> offsets;
  void Add(long offset) {
    std::lock_guard<std::mutex> hold(lock);
    offsets.push_back(offset);
  }
  std::vector<long> Take() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<long> out;
    out.swap(offsets);
    return out;
  }
};

// A read-only file on disk, 64-bit seeks.
class kyVonoDiskFile : public kyFile {
public:
  kyVonoDiskFile(FILE* f, const std::string& path, vonoSeekLog_t* log) : f(f), path(path), log(log) {}
  ~kyVonoDiskFile() override { std::fclose(f); }
  const char* GetName() override { return path.c_str(); }
  const char* GetFullPath() override { return path.c_str(); }
  int Read(void* buffer, int len) override { return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(len), f)); }
  int Length() override {
    const off_t at = ftello(f);
    fseeko(f, 0, SEEK_END);
    const off_t end = ftello(f);
    fseeko(f, at, SEEK_SET);
    return end > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(end);
  }
  int Tell() override { return static_cast<int>(ftello(f)); }
  int Seek(long offset, fsOrigin_t origin) override {
    if (origin == FS_SEEK_SET) log->Add(offset);
    return fseeko(f, offset, origin == FS_SEEK_SET ? SEEK_SET : origin == FS_SEEK_CUR ? SEEK_CUR : SEEK_END) == 0 ? 0 : -1;
  }

private:
  FILE* f;
  std::string path;
  vonoSeekLog_t* log;
};

// The image tests' memory files for everything else; "vonotextures/" paths come from the base
// folder on disk, and fs_cdpath paths from the cd folder.
class kyVonoTestFiles : public kyImageTestFiles {
public:
  std::string base;
  std::string cd;
  std::atomic<int> opens{0};
  vonoSeekLog_t seeks;

  kyFile* OpenFileReadDefault(const char* path, bool copy, const char* dir, bool reference) override {
    if (std::strncmp(path, "vonotextures/", 13) != 0) {
      return kyImageTestFiles::OpenFileReadDefault(path, copy, dir, reference);
    }
    return OpenExplicitFileRead((base + "/" + path).c_str());
  }
  kyFile* OpenExplicitFileRead(const char* osPath) override {
    opens++;
    FILE* f = std::fopen(osPath, "rb");
    return f ? new kyVonoDiskFile(f, osPath, &seeks) : nullptr;
  }
  kyStr RelativePathToOSPath(const char* relativePath, const char* basePath) override {
    return kyStr((std::string(std::strcmp(basePath, "fs_cdpath") == 0 ? cd : base) + "/" + relativePath).c_str());
  }
};

class kyVonoNetwork : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return dedicated; }
  bool dedicated = false;
};

// Fails the test and ends the program if a wait runs past its limit, instead of hanging CTest.
class kyVonoWatchdog {
public:
  explicit kyVonoWatchdog(int seconds = 120) : worker([this, seconds] {
    std::unique_lock<std::mutex> hold(lock);
    if (!done.wait_for(hold, std::chrono::seconds(seconds), [this] { return finished; })) {
      std::fprintf(stderr, "terrain texture test: a wait for tiles hung\n");
      std::_Exit(3);
    }
  }) {}
  ~kyVonoWatchdog() {
    {
      std::lock_guard<std::mutex> hold(lock);
      finished = true;
    }
    done.notify_all();
    worker.join();
  }

private:
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread worker;
};

// The environment without GL: an image manager whose images exist but are never uploaded.
class kyVonoTestEnv {
public:
  kyVonoTestEnv() {
    dir = kyMakeScratchDir("vono");
    files.base = dir;
    files.cd = dir + "/cd";
    mkdir((dir + "/vonotextures").c_str(), 0755);
    mkdir((dir + "/cd").c_str(), 0755);
    mkdir((dir + "/cd/vonotextures").c_str(), 0755);
    fileSystem = &files;
    kyLib::fileSystem = &files;
    savedNetwork = networkSystem;
    networkSystem = &network;
    for (const char* name : {"r_useVonoTextureImageCompression", "r_skipVonoTextureUpload", "r_skipVonoTexture",
                             "r_vonoStreamFromDVD", "r_vonoShowGrid", "r_vonoShowTileSize", "r_showVonoTextureLevels",
                             "r_vonoTilesPerSecond", "r_vonoFadeTime", "r_vonoUpscale", "r_shaderQuality", "com_gpuSpec"}) {
      saved.emplace_back(name, cvarSystemLocal.GetCVarString(name));
    }
    bindings.resize(NUM_BUILTIN_BINDINGS);
    for (int i = 0; i < NUM_BUILTIN_BINDINGS; i++) {
      builtinRenderBindings.bindings[i] = &bindings[static_cast<size_t>(i)];
    }
    savedManager = imageManager;
    imageManager = &manager;
    manager.Init();
    kyVonoTextureTileLoader::ClearStatistics();
  }
  ~kyVonoTestEnv() {
    manager.FreeVonoTextures();
    vonoTileLoader.Shutdown();
    vonoTileDecompressor.Shutdown();
    manager.PurgeAllImages();
    manager.Shutdown();
    imageManager = savedManager;
    for (const auto& v : saved) {
      cvarSystemLocal.SetCVarString(v.first.c_str(), v.second.c_str());
    }
    for (int i = 0; i < NUM_BUILTIN_BINDINGS; i++) {
      builtinRenderBindings.bindings[i] = nullptr;
    }
    networkSystem = savedNetwork;
    kyRemoveTree(dir);
  }
  void Set(const char* name, const char* value) { cvarSystemLocal.SetCVarString(name, value); }
  // Writes vonotextures/<name>.vono; fails the test when the writer refuses.
  std::string Write(const char* name, const vonoWriterOptions_t& options, bool cdFolder = false) {
    const std::string path = (cdFolder ? files.cd : dir) + "/vonotextures/" + name + ".vono";
    std::string error;
    EXPECT_TRUE(VONO_WriteFile(path, options, &error)) << error;
    return path;
  }
  void WriteBytes(const char* name, const std::string& bytes) {
    FILE* f = std::fopen((dir + "/vonotextures/" + name + ".vono").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::string Read(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string out;
    char buffer[65536];
    size_t n;
    while (f && (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
    if (f) std::fclose(f);
    return out;
  }
  const float* Vector(int index) { return bindings[static_cast<size_t>(index)].currentValue.vector; }
  kyImage* Image(int index) { return bindings[static_cast<size_t>(index)].currentValue.texture.image; }
  std::vector<std::string> Warnings() { return kyTestEnv::common.warnings; }
  void ClearWarnings() { kyTestEnv::common.warnings.clear(); }
  // Starts both tile threads, the decompressor first as the render system does.
  void StartThreads() {
    vonoTileDecompressor.Init();
    vonoTileLoader.Init();
  }

  kyImageTestEnv env;  // first: the cvar and command systems and the recording common
  kyVonoTestFiles files;
  kyVonoNetwork network;
  kyImageManagerLocal manager;
  std::vector<zuDeclRenderBinding> bindings;
  std::string dir;

private:
  std::vector<std::pair<std::string, std::string>> saved;
  kyNetworkSystem* savedNetwork = nullptr;
  kyImageManager* savedManager = nullptr;
};
