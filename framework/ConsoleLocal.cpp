// The console: until it draws, printed text reaches the terminal only.
#include "framework/Console.h"

class kyConsoleLocal : public kyConsole {
public:
  void Init() override {}
  void Shutdown() override {}
  void LoadGraphics() override {}
  void Print(const char*) override {}
  void ClearNotifyLines() override {}
};

static kyConsoleLocal consoleLocal;
kyConsole* console = &consoleLocal;
