// The network demo system: records a network game into a ".ndm" file on the client (the packets it
// receives) or on the server (the packets it sends to one slot), and plays such a file back
// through the ordinary client, in real time, as a time demo, rendered to images, from key frames,
// from a jump-start file or cut down to a stretch.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"
#include "corelib/text/Str.h"
#include "framework/game/Usercmd.h"

class kyBitMsg;
class kyFile;
class zuFrameBuffer;

enum demoState_t {
  DS_IDLE = 0,
  DS_RECORDING = 1,
  DS_PLAYING = 2,
};

// One entry of the key-frame index: where a ".kff" record starts and the client time it holds.
struct demoKeyFrame_t {
  int32_t offset;
  int32_t time;
};

// Of every playback: the virtual queries and hooks let a test stand its own object in.
class zuDemo {
public:
  static constexpr int NDM_ID = 0x4F4D444E;  // "NDMO"
  static constexpr int NDM_VERSION = 3;
  static constexpr int KFF_ID = 0x46464B44;  // "DKFF"
  static constexpr int KFF_VERSION = 1;
  static constexpr int JSD_ID = 0x4F44534A;  // "JSDO"
  static constexpr int JSD_VERSION = 1;
  static constexpr int KEY_FRAME_MSEC = 3000;
  static constexpr int MAX_PACKET = 32768;

  zuDemo();
  virtual ~zuDemo();

  virtual bool IsRecording() const { return state == DS_RECORDING; }
  virtual bool IsPlaying() const { return state == DS_PLAYING; }
  virtual bool IsWritingKeyFrames() const { return state == DS_PLAYING && makingKeyFrames; }
  virtual bool IsCutting() const { return state == DS_PLAYING && cutPending; }
  // The local player's command of a game frame into the recording's command stream.
  virtual void WriteUserCmd(const usercmd_t& cmd);
  // A packet, whole, with the recording side's time and the client's prediction (0 on a server).
  virtual void WriteMessage(int time, const kyBitMsg& packet, int prediction);
  // Ends the demo being recorded or played, if any.
  virtual void StopIfActive();
  virtual void Shutdown();

  // The commands of the network front and the demo console variables' registration.
  static void RegisterCommands();

  // Starting and ending. Record and Play answer whether they started.
  bool Record(const char* name);
  void Stop();
  bool Play(const char* name, bool timeDemo);
  bool PlayJumpStart(const char* name);
  void TogglePause();

  // The client's demo step: the next packet record that is due, copied into buffer (true), or
  // none yet / the end (false, the end stops the game session).
  bool PlayMessage(int now, uint8_t* buffer, int& length, int bufferSize, int window, int& prediction);
  // Hands the client the recorded own command of a game frame.
  void NextUserCmd(int gameFrame);
  // The user-command stream of the playback has ended (or never began).
  bool UserCmdStreamEnded() const { return bufferedCmd.gameFrame == -1; }
  const usercmd_t& BufferedUserCmd() const { return bufferedCmd; }
  // Before each fixed step of a key-frame run.
  void WriteKeyFrame(int time);
  // With demo_forceVono, waits for the terrain texture's pending tiles.
  static void WaitForVonoTiles();

  // Key frames, jump starts, cutting, render demos.
  bool BeginKeyFrameFile();
  void StepKeyFrame(bool back);
  // The key frame a step from time t goes to (the last one at or before t, then one on, or two
  // back), or -1 when that is where it already is or there are none.
  static int KeyFrameTarget(const kyList<demoKeyFrame_t>& frames, int t, bool back);
  void GotoKeyFrame(int index);
  void WriteJumpStart(const char* name);
  void PlaceCutStartMarker();
  void PlaceCutEndMarker();
  void Cut(const char* source, const char* output);
  void StartRenderDemo(int fps, int start, int end);
  void CaptureRenderDemoFrame(int gameTime);

  // The key-frame index of an open ".kff" (path names it in the warnings): empty when its
  // identifier or version is wrong; a record that does not point past itself ends the list.
  static void ReadKeyFrameIndex(kyFile* file, const char* path, kyList<demoKeyFrame_t>& index);
  // The head of an open ".jsd": identifier, version and the demo it belongs to, which must be
  // "demos/<safe name>.ndm". False after a warning naming jsdPath.
  static bool ReadJumpStartHead(kyFile* file, const char* jsdPath, kyStr& demoPath, kyStr& demoName);
  // The header check of a named demo; false (with "failed to open") when it cannot be opened.
  bool IsValidDemo(const char* name);
  // The name of a new recording from the player's argument (null: none).
  static kyStr MakeDemoName(const char* base);
  // A demo, cut or jump-start name: one file name of letters, digits, '_', '-' and '.', not
  // starting with '.'; the extension is not part of the check.
  static bool IsSafeName(const char* name);
  // The name without its extension ("x.ndm" and "x" name one demo).
  static kyStr StripName(const char* name);

  // Figures for the network system interface.
  demoState_t GetState() const { return static_cast<demoState_t>(state); }
  const char* GetName() const { return name.c_str(); }
  bool IsPaused() const { return paused; }
  bool IsTimeDemo() const { return timeDemo; }
  bool IsRenderDemo() const { return renderDemo; }
  bool IsMakingKeyFrames() const { return makingKeyFrames; }
  bool IsCutPending() const { return cutPending; }
  int GetRenderFps() const { return renderFps; }
  int GetDemoStartTime() const { return demoStartTime; }
  int GetMessageStart() const { return messageStart; }
  int GetUserCmdOffset() const { return userCmdOffset; }
  int GetCutStart() const { return cutStart; }
  int GetCutEnd() const { return cutEnd; }
  int GetFramesPlayed() const { return frameCount; }
  int NumKeyFrames() const { return keyFrames.Num(); }
  const demoKeyFrame_t& GetKeyFrame(int i) const { return keyFrames[i]; }
  // Position and length of the demo file, -1 without one.
  int GetFilePosition() const;
  int GetFileLength() const;
  // The frame step the network system reports while playing (see GetFrameMsec).
  int FixedStepMsec() const;
  // After a played frame.
  void CountFrame() { frameCount++; }

private:
  void Reset();
  void CloseFiles();
  void WriteHeader(kyFile* file);
public:
  // Identifier, version and protocol of an open ".ndm"; with report the first failing check warns.
  static bool CheckHeader(kyFile* file, const char* fileName, bool report);

private:
  bool ReadHeader(kyFile* file, const char* fileName);
  void WriteState(kyFile* file);
  // False (after a warning) when the block is refused; the playback is then stopped.
  bool ReadState(kyFile* file, bool isSeek);
  void ReadKeyFrames();
  // Opens both playback handles on a demo path; false with the messages when it cannot.
  bool OpenPlaybackFiles(const char* path);
  // The demo position of the next packet record to play.
  int NextRecordPosition() const;
  void FinishRecording();
  void StopPlayback();
  void WriteCutDemo();
  // Refuses a state block read during playback: stops the game.
  void RefuseState(const char* fileName, const char* reason);

  int32_t state = DS_IDLE;
  kyStr name;
  kyFile* demoFile = nullptr;
  int32_t messageStart = 0;
  int32_t offsetFieldPos = 0;
  int32_t userCmdOffset = 0;
  kyFile* userCmdFile = nullptr;
  usercmd_t bufferedCmd = {};
  int32_t timeDemoStart = -1;
  int32_t demoStartTime = -1;
  int32_t bufferedTime = -1;
  bool paused = false;
  int32_t frameCount = 0;
  bool timeDemo = false;
  bool renderDemo = false;
  bool makingKeyFrames = false;
  bool cutPending = false;
  kyDict savedUserInfo;
  zuFrameBuffer* frameBuffer = nullptr;
  int32_t renderFps = 30;
  int32_t renderStart = -1;
  int32_t renderEnd = -1;
  int32_t firstCapturedFrame = -1;
  int32_t lastCapturedFrame = -1;
  kyFile* keyFrameFile = nullptr;
  int32_t lastKeyFrameTime = -3001;
  kyList<demoKeyFrame_t> keyFrames;
  kyStr outputName;
  int32_t cutStart = -1;
  int32_t cutEnd = -1;
  // Set while sound is muted by a render demo, so that only what muted it unmutes it.
  bool mutedSound = false;
};

extern zuDemo* netDemo;
