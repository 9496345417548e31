// Network demos. Until they are built nothing records or plays.
#pragma once

struct usercmd_t;

class zuDemo {
public:
  virtual ~zuDemo() = default;
  virtual bool IsRecording() const { return false; }
  // The local player's command of a game frame into the recording's command stream.
  virtual void WriteUserCmd(const usercmd_t& cmd) { (void)cmd; }
  // Ends the demo being recorded or played, if any.
  virtual void StopIfActive() {}
  virtual void Shutdown() {}
};

extern zuDemo* netDemo;
