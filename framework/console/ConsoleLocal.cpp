// The console: until it draws, printed text reaches the terminal only.
#include "framework/console/Console.h"

class kyConsoleLocal : public kyConsole {
public:
  void Init() override {}
  void Shutdown() override {}
  void LoadGraphics() override {}
  bool ProcessEvent(const sysEvent_t*, bool) override { return false; }
  bool Active() override { return false; }
  void ClearNotifyLines() override {}
  void Close() override {}
  void Draw(bool) override {}
  void Print(const char*) override {}
};

static kyConsoleLocal consoleLocal;
kyConsole* console = &consoleLocal;
