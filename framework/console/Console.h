// The console's interface: the text ring every print feeds, the drop-down panel and notify lines,
// and the command line at its bottom.
#pragma once

struct sysEvent_t;

class kyConsole {
public:
  virtual ~kyConsole() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual void LoadGraphics() = 0;
  // True when the console consumed the event; force handles it as if the console were open.
  virtual bool ProcessEvent(const sysEvent_t* event, bool force) = 0;
  virtual bool Active() = 0;
  virtual void ClearNotifyLines() = 0;
  virtual void Close() = 0;
  virtual void Draw(bool forceFullScreen) = 0;
  virtual void Print(const char* text) = 0;
};

extern kyConsole* console;
