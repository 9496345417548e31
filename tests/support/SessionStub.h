// A session that does nothing; tests derive from it and override what they watch.
#pragma once

#include "framework/session/Session.h"

struct kySessionStub : kySession {
  void Init() override {}
  void Shutdown() override {}
  void Stop() override {}
  void UpdateScreen(bool) override {}
  void LoadingUpdate() override {}
  void Frame() override {}
  bool IsMultiplayer() override { return false; }
  bool ProcessEvent(const sysEvent_t*) override { return false; }
  void ShowMainMenu() override {}
  void NotifyWorldChange() override {}
  void NotifyFrame(bool) override {}
  void ShowLocalizedMessage(int, const wchar_t*, const char*) override {}
  void SetPlayingSoundWorld() override {}
  void AddToCounter(int) override {}
  bool IsGameInputActive() override { return false; }
  const char* GetCurrentMapName() override { return ""; }
};

// A session recording into `demo` (null: nothing) the world `world`.
struct kyRecordingSessionStub : kySessionStub {
  kyDemoFile* RecordingDemo() const override { return demo; }
  kyRenderWorld* GameRenderWorld() const override { return world; }
  kyDemoFile* demo = nullptr;
  kyRenderWorld* world = nullptr;
};
