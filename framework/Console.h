// The console's interface: the text ring every print feeds.
#pragma once

class kyConsole {
public:
  virtual ~kyConsole() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual void LoadGraphics() = 0;
  virtual void Print(const char* text) = 0;
  virtual void ClearNotifyLines() = 0;
};

extern kyConsole* console;
