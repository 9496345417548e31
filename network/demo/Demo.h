// Network demos. Until they are built nothing records or plays.
#pragma once

class kyBitMsg;
struct usercmd_t;

class zuDemo {
public:
  virtual ~zuDemo() = default;
  virtual bool IsRecording() const { return false; }
  virtual bool IsPlaying() const { return false; }
  // While playing: the key-frame file is being written, or the demo is being cut.
  virtual bool IsWritingKeyFrames() const { return false; }
  virtual bool IsCutting() const { return false; }
  // The local player's command of a game frame into the recording's command stream.
  virtual void WriteUserCmd(const usercmd_t& cmd) { (void)cmd; }
  // A packet the client received, whole, with the client's time and prediction.
  virtual void WriteMessage(int time, const kyBitMsg& packet, int prediction) {
    (void)time, (void)packet, (void)prediction;
  }
  // Ends the demo being recorded or played, if any.
  virtual void StopIfActive() {}
  virtual void Shutdown() {}
};

extern zuDemo* netDemo;
