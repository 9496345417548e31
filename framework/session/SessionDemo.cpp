// Render demos: recording (and the one-frame demoShot), playback with its frame pacing, timed
// playback and frame capture to numbered images.
#include <cstring>
#include <exception>

#include "corelib/host/CVar.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/WStr.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonLocal.h"
#include "framework/console/Console.h"
#include "framework/demo/DemoFile.h"
#include "framework/demo/DemoPlayback.h"
#include "framework/filesystem/SafePath.h"
#include "framework/game/Game.h"
#include "framework/session/SessionLocal.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "sound/SoundSystem.h"

// Drives render demos on the fields of the one session object. Recording hands an open demo file
// to the sound and render worlds, which write into it until it is stopped. Playback first stops
// whatever runs, then PlayDemoFrames reads tokens and passes each record back to those worlds,
// until the end token leads to Stop and the main menu. Stop reaches EndDemoPlayback through
// EndDemoAndMap, and that is where capture is finished, the file freed and timing reported. Timing
// and capture are therefore switched on only after playback has started.
extern kyCVar com_showDemo;
extern kyCVar com_aviDemoSamples;
extern kyCVar com_aviDemoWidth;
extern kyCVar com_aviDemoHeight;
extern kyCVar com_aviDemoTics;

namespace {

// The first of "<prefix>000<suffix>" .. "<prefix>998<suffix>" that does not exist yet; the last
// one when all do.
kyStr FirstFreeName(const char* prefix, const char* suffix) {
  // ReadFile without a buffer serves as an existence test: a length of zero or less counts as
  // free, so an empty file does not reserve its name. With "demos/shot" and ".demo" the first try
  // is "demos/shot000.demo".
  kyStr name;
  for (int i = 0; i < 999; i++) {
    name = va("%s%03i%s", prefix, i, suffix);
    if (fileSystem->ReadFile(name.c_str(), nullptr) <= 0) {
      break;
    }
  }
  return name;
}

// The demo name without its folders and extension.
kyStr ShortName(const char* name) {
  // "demos/intro.demo" becomes "intro", which then names both the capture folder and the files in
  // it.
  kyStr shortName = name ? name : "";
  shortName.StripPath();
  shortName.StripFileExtension();
  return shortName;
}

}  // namespace

//===================== recording =====================

void kySessionLocal::StartRecordingRenderDemo(const char* name) {
  if (recordingDemo) {
    StopRecordingRenderDemo();
    return;
  }
  if (!name || !name[0]) {
    common->Printf("kySessionLocal::StartRecordingRenderDemo: no name specified\n");
    return;
  }
  console->Close();
  // The demo goes below the save path: a name with "..", an absolute path or anything else that
  // would leave it is refused here as the file system would refuse it.
  recordingDemo = new kyDemoFile;
  if (!IsSafeRelativePath(name) || !recordingDemo->OpenForWriting(name)) {
    common->Printf("error opening %s\n", name);
    delete recordingDemo;
    recordingDemo = nullptr;
    return;
  }
  common->Printf("recording to %s\n", recordingDemo->GetName());
  if (gameSoundWorld) {
    gameSoundWorld->StartWritingDemo(recordingDemo);
  }
  if (gameRenderWorld) {
    gameRenderWorld->StartWritingDemo(recordingDemo);
  }
}

void kySessionLocal::StopRecordingRenderDemo() {
  if (!recordingDemo) {
    common->Printf("kySessionLocal::StopRecordingRenderDemo: not recording\n");
    return;
  }
  if (gameSoundWorld) {
    gameSoundWorld->StopWritingDemo();
  }
  if (gameRenderWorld) {
    gameRenderWorld->StopWritingDemo();
  }
  // The name is copied first because the closing message needs it after the file is closed.
  const kyStr name = recordingDemo->GetName();
  recordingDemo->Close();
  common->Printf("stopped recording %s.\n", name.c_str());
  delete recordingDemo;
  recordingDemo = nullptr;
}

void kySessionLocal::RecordOneFrameDemo(const char* name) {
  StartRecordingRenderDemo(name);
  // The screen drawn between start and stop is the whole content of the demo; it is drawn
  // directly, without waiting for a tic in Frame.
  UpdateScreen(true);
  StopRecordingRenderDemo();
}

void kySessionLocal::DemoShot_f(const kyCmdArgs& args) {
  kyStr name;
  if (args.Argc() == 2) {
    name = va("demos/shot_%s.demo", args.Argv(1));
  } else {
    name = FirstFreeName("demos/shot", ".demo");
  }
  sessLocal.RecordOneFrameDemo(name.c_str());
}

//===================== playback =====================

void kySessionLocal::StartPlayingRenderDemo(kyStr name) {
  if (name.IsEmpty()) {
    common->Printf("kySessionLocal::StartPlayingRenderDemo: no name specified\n");
    return;
  }
  if (gameSoundWorld) {
    gameSoundWorld->StopAllSounds();
  }
  if (frontEndSoundWorld) {
    frontEndSoundWorld->StopAllSounds();
  }
  // Ends a demo, recording or map that is still active, so playbackDemo is null before the new
  // file is assigned. It also resets demoTiming to 0.
  Stop();
  console->Close();
  NotifyWorldChange();

  playbackDemo = new kyDemoFile;
  name.DefaultFileExtension(".demo");
  if (!playbackDemo->OpenForReading(name.c_str())) {
    common->Printf("couldn't open %s\n", name.c_str());
    delete playbackDemo;
    playbackDemo = nullptr;
    Stop();
    ShowMainMenu();
    // StartDemoTiming mutes the sound before it calls this method, so the failing path has to turn
    // it on again.
    soundSystem->SetMute(false);
    return;
  }
  soundSystem->SetPlayingSoundWorld(gameSoundWorld);
  loadingMap = true;
  UpdateScreen(true);
  loadingMap = false;
  PlayDemoFrames(true);
  // The frame just read counts as the first one. While the count is 1, Frame does not wait for
  // tics, so the -1 below is not used to compute a wait. The clock starts after this frame, which
  // keeps the loading time out of a timing.
  demoFramesPlayed = 1;
  demoFrameTic = -1;
  demoTimingStart = Sys_Milliseconds();
}

void kySessionLocal::PlayDemoFrames(bool singleFrame) {
  if (!playbackDemo) {
    return;
  }
  // Capture and timing ask for frames the same way as a single-frame request, because neither may
  // skip demo frames to keep up with real time.
  const demoFramePlan_t plan = Demo_PlanFrames(frameTic, demoFrameTic, capturingFrames || demoTiming != 0 || singleFrame);
  demoFrameTic = plan.demoFrameTic;
  // The loop ends when this drops below zero, so it reads one frame more than it skips: 0 reads
  // one frame, 2 reads three. Only a render command that returns true counts; sound records in
  // between are played without counting.
  int skipFrames = plan.skipFrames;
  if (plan.read) {
    do {
      // A stream that stops without its end token ends like one that has it.
      int token = DEMO_END;
      if (!playbackDemo->ReadInt(token)) {
        token = DEMO_END;
      }
      if (token == DEMO_END) {
        // A demo with a single frame keeps its picture at the end instead of going to the menu. In
        // the other case Stop has deleted playbackDemo, so the loop must be left at once.
        if (demoFramesPlayed != 1) {
          Stop();
          ShowMainMenu();
        }
        break;
      }
      if (token == DEMO_RENDER) {
        if (gameRenderWorld && gameRenderWorld->ProcessDemoCommand(playbackDemo, &demoView, &demoTimeBase)) {
          demoFramesPlayed++;
          skipFrames--;
        }
      } else if (token == DEMO_SOUND) {
        if (gameSoundWorld) {
          gameSoundWorld->ProcessDemoCommand(playbackDemo);
        }
      } else {
        common->Error("Bad render demo token");
      }
    } while (skipFrames >= 0);
  }
  if (com_showDemo.GetBool()) {
    common->Printf("frame:%i DemoTic:%i latched:%i skip:%i\n", demoFramesPlayed, demoFrameTic, frameTic, skipFrames);
  }
}

void kySessionLocal::EndDemoPlayback() {
  // Stop calls this with no demo open as well. Clearing demoTiming here keeps an old request from
  // timing the next demo.
  if (!playbackDemo) {
    demoTiming = 0;
    return;
  }
  // Taken before the clean-up, so that finishing a capture and closing the file do not count as
  // playing time.
  const int now = Sys_Milliseconds();
  FinishFrameCapture();
  const kyStr name = playbackDemo->GetName();
  playbackDemo->Close();
  if (gameSoundWorld) {
    gameSoundWorld->StopAllSounds();
  }
  soundSystem->SetPlayingSoundWorld(frontEndSoundWorld);
  common->Printf("stopped playing %s.\n", name.c_str());
  delete playbackDemo;
  playbackDemo = nullptr;

  if (demoTiming) {
    const kyStr line = Demo_TimingLine(demoFramesPlayed, now - demoTimingStart);
    common->Printf("%s", line.c_str());
    // Mode 2 queues a quit after the result is printed; the other mode shows the result to the
    // player, muted while the message is put up, and leaves the sound on afterwards.
    if (demoTiming == 2) {
      cmdSystem->BufferCommandText(CMD_EXEC_APPEND, "quit\n");
    } else {
      kyWStr wide;
      kyWStr::FromUTF8(line.c_str(), wide);
      soundSystem->SetMute(true);
      ShowLocalizedMessage(0, wide.c_str(), "game/timedemoresults");
      soundSystem->SetMute(false);
    }
    demoTiming = 0;
  }
}

// Also the first steps of Stop and of a map change.
void kySessionLocal::EndDemoAndMap() {
  EndDemoPlayback();
  renderSystem->StopRenderThread();
  if (commonLocal.Game()) {
    commonLocal.Game()->EndMap();
  }
  // Tested here because StopRecordingRenderDemo prints a complaint when nothing is being recorded.
  if (recordingDemo) {
    StopRecordingRenderDemo();
  }
  mapRunning = false;
}

void kySessionLocal::StartDemoTiming(const char* name, bool twice) {
  soundSystem->SetMute(true);
  StartPlayingRenderDemo(name ? name : "");
  if (twice && playbackDemo) {
    // One pass first, so that the timed pass finds everything the demo uses loaded.
    while (playbackDemo) {
      loadingMap = true;
      UpdateScreen(true);
      loadingMap = false;
      PlayDemoFrames(true);
    }
    StartPlayingRenderDemo(name ? name : "");
  }
  if (playbackDemo) {
    // Set only now, since starting playback runs Stop, which clears it. The warm-up pass above
    // therefore ends without a report.
    demoTiming = 1;
  }
}

//===================== frame capture =====================

void kySessionLocal::StartFrameCapture(const char* name) {
  captureName = ShortName(name);
  captureFileNumber = 0;
  capturingFrames = true;
  captureFrameClock = 0.0f;
  if (gameSoundWorld) {
    gameSoundWorld->StartSoundCapture(va("demos/%s/", captureName.c_str()), captureName.c_str());
  }
}

void kySessionLocal::CaptureFrameStep() {
  const demoCaptureStep_t step = Demo_CaptureStep(captureFrameClock, captureFileNumber, com_aviDemoTics.GetInteger());
  // A step whose last image lies before its first writes nothing; one that spans several writes
  // the same moment under consecutive numbers. Image 7 of "intro" becomes
  // "demos/intro/intro_00007.tga".
  for (int image = step.firstImage; image <= step.lastImage; image++) {
    if (image == step.lastImage) {
      console->ClearNotifyLines();
    }
    const kyStr file = va("demos/%s/%s_%05i.tga", captureName.c_str(), captureName.c_str(), image);
    renderSystem->TakeScreenshot(com_aviDemoWidth.GetInteger(), com_aviDemoHeight.GetInteger(), file.c_str(),
                                 com_aviDemoSamples.GetInteger(), nullptr, false, false);
  }
}

void kySessionLocal::FinishFrameCapture() {
  // Makes a second call harmless: Shutdown, the end of playback and the game capture toggle all
  // come through here.
  if (!capturingFrames) {
    return;
  }
  if (gameSoundWorld) {
    gameSoundWorld->StopSoundCapture();
  }
  Demo_WriteCaptureParams(captureName.c_str(), captureFrameClock);
  common->Printf("captured %i frames for %s.\n", static_cast<int>(captureFrameClock), captureName.c_str());
  capturingFrames = false;
}

void kySessionLocal::CaptureDemoToImages(const char* name) {
  StartPlayingRenderDemo(name ? name : "");
  if (playbackDemo) {
    // Capture begins after playback is open, because opening it may end an earlier demo and, with
    // it, that demo's capture. The screen update then shows the first frame, which has already
    // been read.
    StartFrameCapture(name);
    UpdateScreen(true);
  }
}

void kySessionLocal::CaptureGameToImages(const char* name) {
  // The same command starts and stops a game capture, so a name given while one runs is ignored.
  if (capturingFrames) {
    FinishFrameCapture();
    return;
  }
  if (!mapRunning) {
    common->Printf("No map spawned.\n");
  }
  kyStr chosen = name ? name : "";
  if (chosen.IsEmpty()) {
    // The first capture takes "demos/game000.game", whose short name "game000" puts the images in
    // "demos/game000/".
    chosen = FirstFreeName("demos/game", ".game");
    // The name is taken by a one-byte file, so the next capture picks the next number.
    fileSystem->WriteFile(chosen.c_str(), chosen.c_str(), 1, "fs_savepath");
  }
  StartFrameCapture(chosen.c_str());
}

void kySessionLocal::CompressDemoFile(const char* scheme, const char* name) { Demo_CompressFile(scheme, name); }
