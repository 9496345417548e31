// Network demos. Until they are built nothing records or plays.
#pragma once

class zuDemo {
public:
  virtual ~zuDemo() = default;
  // Ends the demo being recorded or played, if any.
  virtual void StopIfActive() {}
  virtual void Shutdown() {}
};

extern zuDemo* netDemo;
