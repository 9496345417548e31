// The main-loop frame and the 33 ms asynchronous tics.
#include "framework/common/CommonLocal.h"
#include "framework/common/CommonAccess.h"

#include "corelib/host/CVar.h"
#include "corelib/simd/SIMD.h"
#include "framework/common/EventLoop.h"
#include "framework/game/Game.h"
#include "framework/game/NotificationSystem.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"
#include "framework/session/SessionLocal.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "renderer/RenderSystem.h"
#include "sound/SoundSystem.h"
#include "zunet/NetService.h"

// Runs one main-loop frame and the fixed-step tics that drive its clock. Tics advance an atomic
// counter in 33 ms steps, and a frame turns that counter into its game time, so frame length and
// simulation time are independent. A frame handles console input, configuration writes and queued
// events first, then network services, the game and the session, and last the timing report. Small
// Com_ functions let other subsystems fill the shared timing counters, which the frame reports and
// then resets for the next one.
extern kyCVar com_forceGenericSIMD;
extern kyCVar com_speeds;
extern kyCVar com_testHitches;
extern kyCVar com_unlock_avgFrames;
extern kyCVar com_asyncInput;

// Clock readings wrap after about 24 days; compare them by their difference.
static inline int MsecDiff(int later, int earlier) {
  // Subtracting as unsigned keeps the result right across the wrap, where signed subtraction would
  // overflow: later -2147483646 and earlier 2147483646 give 4.
  return static_cast<int>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
static inline int MsecAdd(int time, int msec) {
  return static_cast<int>(static_cast<uint32_t>(time) + static_cast<uint32_t>(msec));
}

void Com_SetRenderTimes(int renderMsec, int swapMsec) {
  // These two are set, not added, so the last call before the end of a frame is the one reported.
  commonLocal.frameTimes.renderMsec = renderMsec;
  commonLocal.frameTimes.swapMsec = swapMsec;
}

void Com_AddGameSleepMsec(int msec) { commonLocal.frameTimes.gameSleepMsec += msec; }
// Adds to the frame's total and returns the new total, not the amount added.
int Com_AddGameMsec(int msec) { return commonLocal.frameTimes.gameMsec += msec; }
void Com_CountGameFrame() { commonLocal.frameTimes.gameFrames++; }
void Com_AddSoundMsec(int msec) { commonLocal.frameTimes.soundMsec += msec; }
int Com_RenderMsecSum() { return commonLocal.renderMsecSum; }

// A kyException thrown by a call in here skips the rest of the frame: frameNumber does not advance
// and the counters keep their values into the next frame.
void kyCommonLocal::Frame() {
  try {
    Sys_FPU_EnableExceptions(0);
    Sys_PollConsoleInput();
    int now = Sys_Milliseconds();
    if (MsecDiff(now, nextConfigWriteTime) >= 0) {
      WriteConfiguration();
      // Takes a fresh clock reading after the write, so a slow write does not use up part of the
      // 2000 ms pause.
      nextConfigWriteTime = MsecAdd(Sys_Milliseconds(), 2000);
    }
    if (com_forceGenericSIMD.IsModified()) {
      kySIMD::InitProcessor("ZEKT", com_forceGenericSIMD.GetBool());
      com_forceGenericSIMD.ClearModified();
    }
    eventLoop->RunEventLoop(true);
    // Game time follows the tics that ran, not the clock: 100 tics give 3300, however long they
    // took.
    frameTime = ticNumber.load() * USERCMD_MSEC;
    netService->RunFrame();
    if (game) {
      game->RunFrame();
    }
    asyncNetwork->RunFrame();
    // With a network server or client active, the session's own Frame is left out; a dedicated
    // server does not update the screen either and only flushes the renderer's pending work.
    if (asyncNetwork->IsServerActive() || asyncNetwork->IsClientActive()) {
      if (networkSystem->IsDedicated()) {
        renderSystem->FlushPendingUpdates();
        R_ResetFrameData();
      } else {
        gameSession->UpdateScreen(false);
        asyncNetwork->CaptureRenderDemoFrame();
      }
    } else {
      gameSession->Frame();
      gameSession->UpdateScreen(false);
    }
    notificationSystemLocal.Clear();

    if (com_speeds.GetBool() || com_testHitches.GetInteger()) {
      int frameNow = Sys_Milliseconds();
      int frameMsec = MsecDiff(frameNow, lastFrameTime);
      // Advances only while one of the two cvars is on, so the first report after switching one on
      // covers the whole time since the last report.
      lastFrameTime = frameNow;
      bool hitch = frameMsec > com_testHitches.GetInteger();
      if (com_speeds.GetBool() || hitch) {
        Printf("%s:%i all:%3i gfr:%3i(cnt:%1i) gslp:%3i snd:%3i r:%3i(swp:%3i) oth:%3i\n", hitch ? "hitch" : "frame",
               frameNumber, frameMsec, frameTimes.gameMsec, frameTimes.gameFrames, frameTimes.gameSleepMsec,
               frameTimes.soundMsec, frameTimes.renderMsec, frameTimes.swapMsec,
               frameMsec - frameTimes.gameMsec - frameTimes.gameSleepMsec - frameTimes.renderMsec -
                   frameTimes.soundMsec);
      }
    }
    int avgFrames = com_unlock_avgFrames.GetInteger();
    // Slot of the frame that leaves the running sum. Frame 3 with a window of 4 gives (3 - 4 + 10)
    // % 10 = 9; the second +10 covers windows reaching further below zero. It must be read before
    // the current slot is written, because a window of 10 makes both the same slot.
    int oldSlot = ((frameNumber - avgFrames + 10) % 10 + 10) % 10;
    renderMsecSum = renderMsecSum - renderMsecHistory[oldSlot] + frameTimes.renderMsec;
    renderMsecHistory[((frameNumber % 10) + 10) % 10] = frameTimes.renderMsec;
    frameTimes.gameMsec = 0;
    frameTimes.gameFrames = 0;
    frameTimes.soundMsec = 0;
    frameTimes.gameSleepMsec = 0;
    frameTimes.renderMsec = 0;
    frameNumber++;
    if (!sys->FPU_StackIsEmpty()) {
      Printf("%s", Sys_FPU_GetSTate());
      FatalError("kyCommon::Frame: the FPU stack is not empty at the end of the frame\n");
    }
  } catch (const kyException&) {
    // An error of drop level ends this frame only.
  }
}

void kyCommonLocal::RunFixedTics() { RunTicsUntil(Sys_Milliseconds()); }

int kyCommonLocal::RunTicsUntil(int now) {
  // The stop flags are read under the lock, so whoever sets them while holding it knows that no
  // tic is running or will start.
  zuScopedLock lock(ticLock);
  if (shuttingDown || ticsStopped) {
    return 0;
  }
  int last = lastTicTime.load();
  // Zero means that no tic has run yet; dating the last one 33 ms back makes the first call run
  // one tic.
  if (last == 0) {
    last = MsecAdd(now, -USERCMD_MSEC);
  }
  // At most ten tics run per call: 1000 ms behind is cut to 330 ms.
  if (MsecDiff(now, last) > MAX_CATCHUP_TICS * USERCMD_MSEC) {
    last = MsecAdd(now, -MAX_CATCHUP_TICS * USERCMD_MSEC);  // older debt is dropped
  }
  int ran = 0;
  while (MsecDiff(now, last) >= USERCMD_MSEC) {
    SingleAsyncTic();
    // Steps by 33 rather than jumping to now, so the remainder carries over: 100 ms runs three
    // tics and leaves 1 ms.
    last = MsecAdd(last, USERCMD_MSEC);
    ran++;
  }
  lastTicTime.store(last);
  return ran;
}

void kyCommonLocal::SingleAsyncTic() {
  // Held for the whole tic and taken after ticLock; code that needs both must keep that order or
  // risk a deadlock.
  zuSysMutex& mutex = soundSystem->GetMutex();
  mutex.Lock();
  int tic = ticNumber.load();
  asyncStats_t& stat = asyncStats[tic % MAX_ASYNC_STATS];
  stat = asyncStats_t{};
  stat.milliseconds = Sys_Milliseconds();
  // The added MAX_ASYNC_STATS keeps the index from going negative: tic 0 looks at slot 1023.
  stat.deltaMsec = MsecDiff(stat.milliseconds, asyncStats[(tic - 1 + MAX_ASYNC_STATS) % MAX_ASYNC_STATS].milliseconds);
  if (usercmdGen && com_asyncInput.GetBool()) {
    usercmdGen->BuildCurrentUsercmd();
  }
  soundSystem->AsyncUpdate(stat.milliseconds);
  // The counter rises before the signal is set, so a thread woken by it already sees the new tic.
  ticNumber.store(tic + 1);
  sessLocal.ticSignal.Set();
  stat.timeConsumed = MsecDiff(Sys_Milliseconds(), stat.milliseconds);
  mutex.Unlock();
}
