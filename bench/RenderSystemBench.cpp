// The render system's frame costs on the off-screen context: an empty mode-0 frame (with the
// allocations it makes), the mode-2 hand-over against a raw signal ping-pong between two threads,
// the overlap of a 5 ms back end with 5 ms of game work in modes 1 and 2, and deferred-command
// recording against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLTable.h"
#include "corelib/sys/SysLock.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/GLTestContext.h"

#include "bench/MallocCount.h"

namespace {

// The test window, whose hand-over can be skipped to measure the frame hand-over alone.
class BenchContext : public kyEGL3DContext {
public:
  bool MakeContextCurrent(void* context) override {
    return skipHandOver || kyEGL3DContext::MakeContextCurrent(context);
  }
  bool ReleaseContext(void* context) override { return skipHandOver || kyEGL3DContext::ReleaseContext(context); }
  bool skipHandOver = false;
  kyGLTestContext offscreen;
};

class BenchFiles : public kyFileSystem {
public:
  void FindDLL(const char*, char dllPath[256], bool, bool) override {
    snprintf(dllPath, 256, "%s/libCgx86.so", ZEKT_BIN_DIR);
  }
};

void Sink(int, const char*) {}

struct Renderer {
  BenchContext window;
  BenchFiles files;
  char redirect[256];
  Renderer() {
    cmdSystemLocal.Init();
    cvarSystemLocal.Init();
    kyCVar::RegisterStaticVars();
    commonLocal.BeginRedirect(redirect, sizeof(redirect), 0, Sink);
    fileSystem = &files;
    context3D = &window;
    window.gl = &window.offscreen;
    if (!window.offscreen.Create(64, 64) || !GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr)) {
      fprintf(stderr, "no off-screen GL context: %s\n", window.offscreen.Error().c_str());
      exit(1);
    }
    renderSystemLocal.Init();
  }
  void SetMode(int mode) {
    r_useThreadedRenderer.SetInteger(mode);
    renderSystem->UpdateRenderThreadState();
    if (mode == 0) {
      renderSystem->StopRenderThread();
    }
  }
};

Renderer& TheRenderer() {
  static Renderer renderer;
  return renderer;
}

void EmptyFrameKy(benchmark::State& state) {
  Renderer& r = TheRenderer();
  r.SetMode(0);
  r_skipBackEnd.SetBool(true);
  for (int i = 0; i < 10; i++) {
    renderSystem->BeginFrame(64, 64);
    renderSystem->EndFrame(false);
  }
  long before = allocations;
  long frames = 0;
  for (auto _ : state) {
    renderSystem->BeginFrame(64, 64);
    renderSystem->EndFrame(false);
    frames++;
  }
  state.counters["allocs/1000 frames"] = 1000.0 * (allocations - before) / (frames ? frames : 1);
  r_skipBackEnd.SetBool(false);
}
BENCHMARK(EmptyFrameKy)->Name("EmptyFrame/ky");

// Hand-over: one mode-2 frame whose back end does nothing, waited for at the next frame.
void HandOverKy(benchmark::State& state) {
  Renderer& r = TheRenderer();
  r_skipBackEnd.SetBool(true);
  r.SetMode(2);
  for (auto _ : state) {
    renderSystem->BeginFrame(64, 64);
    renderSystem->EndFrame(false);
  }
  renderSystem->FlushPendingUpdates();
  r.SetMode(0);
  r_skipBackEnd.SetBool(false);
}
BENCHMARK(HandOverKy)->Name("HandOver/ky")->UseRealTime();

void HandOverNoContext(benchmark::State& state) {
  TheRenderer().window.skipHandOver = true;
  HandOverKy(state);
  TheRenderer().window.skipHandOver = false;
}
BENCHMARK(HandOverNoContext)->Name("HandOverWithoutContextSwitch/ky")->UseRealTime();

// The reference: two threads trading one wake-up each way per iteration.
void HandOverRef(benchmark::State& state) {
  zuSysSignal ping, pong;
  std::atomic<bool> stop{false};
  std::atomic<int> pending{0};
  std::thread peer([&] {
    while (true) {
      ping.Wait();
      if (stop) {
        return;
      }
      if (pending.exchange(0)) {
        pong.Set();
      }
    }
  });
  for (auto _ : state) {
    pending = 1;
    ping.Set();
    pong.Wait();
  }
  stop = true;
  ping.Set();
  peer.join();
}
BENCHMARK(HandOverRef)->Name("HandOver/ref")->UseRealTime();

// A back end of 5 ms beside 5 ms of game work, 100 frames: mode 2 ("ky") overlaps them, mode 1
// ("ref") runs them one after the other.
void SleepingBackEnd(const renderCommand_t& command) {
  if (command.commandId == BECMD_SET_BUFFER) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void Overlap(benchmark::State& state, int mode) {
  Renderer& r = TheRenderer();
  RB_SetCommandObserver(SleepingBackEnd);
  r.SetMode(mode);
  for (auto _ : state) {
    for (int frame = 0; frame < 100; frame++) {
      renderSystem->BeginFrame(64, 64);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      renderSystem->EndFrame(false);
    }
    renderSystem->FlushPendingUpdates();
  }
  r.SetMode(0);
  RB_SetCommandObserver(nullptr);
}
void OverlapKy(benchmark::State& state) { Overlap(state, 2); }
void OverlapRef(benchmark::State& state) { Overlap(state, 1); }
BENCHMARK(OverlapKy)->Name("Overlap100Frames/ky")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OverlapRef)->Name("Overlap100Frames/ref")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Recording: a frame's worth of 8-point decals, then the buffer handed over and emptied.
void StreamWriteKy(benchmark::State& state) {
  zuRenderCommandStream stream;
  kyFixedWinding winding;
  for (int i = 0; i < 8; i++) {
    winding.AddPoint(kyVec5(i, i, i, 0, 1));
  }
  const int32_t words[4] = {1, 2, 3, 4};
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < 64; i++) {
      stream.RecordProjectDecalOntoWorld(nullptr, winding, kyVec3(1, 2, 3), false, words);
    }
    bytes += stream.WriteBuffer().used;
    stream.MutableWriteBuffer().used = 0;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(StreamWriteKy)->Name("StreamWrite/ky");

void StreamWriteRef(benchmark::State& state) {
  const int size = 64 * (4 + 8 + 4 + 8 * 20 + 12 + 1 + 16);
  std::vector<uint8_t> source(size, 1), target(size);
  for (auto _ : state) {
    memcpy(target.data(), source.data(), size);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
}
BENCHMARK(StreamWriteRef)->Name("StreamWrite/ref");

}  // namespace

BENCHMARK_MAIN();
