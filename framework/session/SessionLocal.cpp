// The session: until maps load it runs no game, and its frame paces the main loop by the tics.
#include "framework/common/CommonLocal.h"
#include "framework/game/Game.h"
#include "framework/input/UsercmdGen.h"
#include "framework/session/Session.h"

class kySessionLocal : public kySession {
public:
  void Init() override { lastGameTic = commonLocal.TicNumber(); }
  void Shutdown() override {}
  // Wakes at the next tic, or after a missed one, so an idle engine runs a frame a tic; the game
  // runs the tics that passed (at most ten).
  void Frame() override {
    ticSignal.Wait(100);
    int latest = commonLocal.TicNumber();
    int pending = latest - lastGameTic;
    if (pending > 10) {
      pending = 10;
    }
    lastGameTic = latest;
    kyGame* game = commonLocal.Game();
    if (!game) {
      return;
    }
    usercmd_t cmd = {};
    for (int i = 0; i < pending; i++) {
      game->RunTic(cmd, kyCommonLocal::USERCMD_MSEC);
    }
  }
  void UpdateScreen(bool) override {}
  void ShowMainMenu() override {}
  void Stop() override {}
  bool ProcessEvent(const sysEvent_t*) override { return false; }
  bool IsMultiplayer() const override { return false; }
  void LoadingUpdate() override {}
  void SetServerInfoKey(const char*, const char*) override {}
  void UpdateServerInfo() override {}

private:
  int lastGameTic = 0;
};

static kySessionLocal sessionLocal;
kySession* session = &sessionLocal;
