// Key bindings and user commands with a game module loaded: its classification of bound
// commands, the bound command a key press activates, game actions, the command hooks and the bot
// overlays.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/Sys.h"
#include "framework/console/StatOverlays.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "framework/input/UsercmdGen.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/framework/NullGame.h"
#include "tests/support/DrawnText.h"

extern kyCVar bot_hud;
extern kyCVar com_showBPS;
extern kyCVar timescale;

namespace {

// "+forward" holds button 4, "impulse N" sends impulse N, "act N" is game action N.
struct BindingGame : kyNullGame {
  // A number in the text is scanned straight into button, so "impulse 7" leaves kind IMPULSE and
  // button 7. Text that matches none of the forms gets CONSOLE_COMMAND and button stays as the
  // caller passed it, because sscanf writes nothing when the literal part does not match.
  void ClassifyBoundCommand(const char* text, int& kind, int& button) override {
    if (strcmp(text, "+forward") == 0) {
      kind = zuBoundCommand::BUTTON;
      button = 4;
    } else if (sscanf(text, "impulse %d", &button) == 1) {
      kind = zuBoundCommand::IMPULSE;
    } else if (sscanf(text, "act %d", &button) == 1) {
      kind = zuBoundCommand::GAME_ACTION;
    } else {
      kind = zuBoundCommand::CONSOLE_COMMAND;
    }
  }
  // Ignores any other context: the key's record in "default" is what a press will activate.
  zuBoundCommand* SelectBoundCommand(zuKey* key) override {
    return keyInputManagerLocal.GetBindingRecord(zuKeyInputManagerLocal::FindBindContext("default"), key);
  }
  void GameAction(int index, bool down) override { actions.push_back((down ? "+" : "-") + std::to_string(index)); }
  // Returning false leaves cmd untouched. When filling, the cast drops the fraction, so a forward
  // of 127 gives 63.5 and is stored as 63.
  bool MovementHook(float& forward, float&, float&, usercmd_t& cmd) override {
    if (!fillMoves) {
      return false;
    }
    cmd.forwardmove = static_cast<int8_t>(forward / 2);
    return true;
  }
  // Overwrites the yaw on every call, even with 0. TheCommandHooksShapeTheCommand relies on this
  // to tell whether the hook ran.
  void UsercmdFinishedHook(usercmd_t& cmd) override { cmd.angles[UCMD_YAW] = finishedYaw; }
  int GetBotThinkRate() override { return 20; }
  // For a client other than 3 info stays as the caller prepared it, which is how the overlay test
  // reaches the missing-bot message.
  void GetBotInfo(int clientNum, botInfo_t& info) override {
    if (clientNum != 3) {
      return;
    }
    info.valid = true;
    info.botClientNum = 3;
    info.distToTarget = 12.25f;
    info.goalState = "ROAM";
  }
  void SetLoadingStatus(const wchar_t* text) override { loadingTexts.emplace_back(text); }
  std::vector<std::string> actions;
  std::vector<std::wstring> loadingTexts;
  bool fillMoves = false;
  int16_t finishedYaw = 0;
};

// env is declared before game, so the command and cvar systems are up before the constructor body
// registers cvars and starts the input code, and they are destroyed last.
class GameInput : public ::testing::Test {
protected:
  GameInput() {
    env.Use(bot_hud);
    env.Use(com_showBPS);
    env.Use(timescale);
    commonLocal.SetGame(&game);
    keyInputManagerLocal.Init();
    usercmdGen->Init();
    usercmdGen->InitForNewMap();
  }
  // The game pointer is cleared here because the game member dies right after this body. env
  // outlives both, so commands and cvars still exist while the input code shuts down.
  ~GameInput() override {
    usercmdGen->Shutdown();
    keyInputManagerLocal.Shutdown();
    commonLocal.SetGame(nullptr);
  }
  zuKey* Key(const char* name) { return keyInputManagerLocal.GetKeyForName(name); }
  // A key event as a running map sees it: the user-command generator, then the key state.
  void Press(int code, bool down) {
    sysEvent_t ev = {};
    ev.evType = SE_KEY;
    ev.evValue = code;
    ev.evValue2 = down ? 1 : 0;
    // The generator has to report the event as handled; otherwise the test fails here, before the
    // key state changes.
    EXPECT_TRUE(keyInputManagerLocal.ProcessUsercmdEvent(ev));
    bool isDown = false;
    zuKey* key = keyInputManagerLocal.GetKeyForEvent(ev, isDown);
    zuKeyInputManagerLocal::SetKeyDown(key, isDown);
  }
  usercmd_t Make() { return usercmdGen->MakeUsercmd(true); }
  kyFrameworkTestEnv env;
  BindingGame game;
};

TEST_F(GameInput, TheGameClassifiesBoundCommands) {
  // Unquoted, "+forward" would be two arguments: the command line splits punctuation off.
  env.Run("bind w \"+forward\"\nbind i \"impulse 7\"\nbind g \"act 2\"\nbind c \"echo x\"\n");
  zuBindContext* def = zuKeyInputManagerLocal::FindBindContext("default");
  struct Case {
    const char* key;
    int kind, button;
  } cases[] = {{"w", zuBoundCommand::BUTTON, 4},
               {"i", zuBoundCommand::IMPULSE, 7},
               {"g", zuBoundCommand::GAME_ACTION, 2},
               {"c", zuBoundCommand::CONSOLE_COMMAND, 0}};
  for (const Case& c : cases) {
    zuBoundCommand* bound = keyInputManagerLocal.GetBindingRecord(def, Key(c.key));
    ASSERT_NE(bound, nullptr) << c.key;
    EXPECT_EQ(bound->kind, c.kind) << c.key;
    // The 0 in the table for "echo x" is not compared, since the classifier sets no button for
    // console commands.
    if (c.kind != zuBoundCommand::CONSOLE_COMMAND) {
      EXPECT_EQ(bound->buttonIndex, c.button) << c.key;
    }
  }
}

TEST_F(GameInput, APressActivatesItsBindingUntilTheRelease) {
  env.Run("bind w \"+forward\"\nbind i \"impulse 7\"\nbind g \"act 2\"\nbind c \"echo pressed\"\n");
  Press('w', true);
  // active must be the binding's own record, compared by pointer, not a copy of it.
  EXPECT_EQ(Key("w")->active, keyInputManagerLocal.GetBindingRecord(zuKeyInputManagerLocal::FindBindContext(""), Key("w")));
  EXPECT_EQ(Make().forwardmove, 127);
  Press('w', true);  // a repeat of a held key activates nothing more
  // Two presses are followed by one release. If the repeat counted as a second hold, forwardmove
  // would not be back at 0 below.
  Press('w', false);
  EXPECT_EQ(Key("w")->active, nullptr);
  EXPECT_EQ(Make().forwardmove, 0);

  Press('i', true);
  Press('i', false);
  // The key is already up again when the command is built, so a tap between two builds must not
  // lose its impulse.
  usercmd_t first = Make();
  Press('i', true);
  Press('i', false);
  usercmd_t second = Make();
  EXPECT_EQ(first.impulse, 7);
  EXPECT_EQ(second.impulse, 7);
  // Both taps send the number 7, so the sequence is what tells a second tap from the first one
  // still showing.
  EXPECT_NE(first.impulseSequence, second.impulseSequence);

  Press('g', true);
  Press('g', false);
  EXPECT_EQ(game.actions, (std::vector<std::string>{"+2", "-2"}));

  Press('c', true);
  Press('c', false);
  // Drops what has been printed so far. "pressed" can then come only from running the buffer
  // below, which shows that the press queued the text and did not execute it at once.
  env.Take();
  cmdSystemLocal.ExecuteCommandBuffer(true);
  EXPECT_NE(env.Take().find("pressed"), std::string::npos);
}

TEST_F(GameInput, TheCommandHooksShapeTheCommand) {
  zuBoundCommand forward;
  forward.kind = zuBoundCommand::BUTTON;
  forward.buttonIndex = 4;
  // Feeds the generator directly, without a key or a binding, so the test depends on the button
  // alone.
  usercmdGen->ButtonEvent(&forward, true);
  game.fillMoves = true;
  EXPECT_EQ(Make().forwardmove, 63);
  game.finishedYaw = 1234;
  EXPECT_EQ(Make().angles[UCMD_YAW], 1234);
  // The finished hook's angles become the view: the next build starts from them.
  game.finishedYaw = 0;
  game.fillMoves = false;
  usercmdGen->ButtonEvent(&forward, false);
  // finishedYaw is 0 by now, so a call of the finished hook would have written 0. Getting 1234
  // shows that this build, made with false, skips the hook and takes the yaw kept from the
  // previous command.
  EXPECT_EQ(usercmdGen->MakeUsercmd(false).angles[UCMD_YAW], 1234);
}

TEST_F(GameInput, BotOverlays) {
  std::vector<std::string> log;
  R_SetDrawLog(&log);
  com_showBPS.SetBool(true);
  // BindingGame knows no client 5, so this draw shows the error in place of the bot's values. The
  // rate line "20bps" comes from GetBotThinkRate.
  bot_hud.SetInteger(5);
  Con_DrawStatisticOverlays(nullptr);
  EXPECT_EQ(kyDrawnText(log),
            (std::vector<std::string>{"555 2 16 16 \"20bps\" (null)",
                                      "85 327 8 16 \"Error! Bot client doesn't exist or bot_debug is set to 0!\" (null)"}));
  EXPECT_NE(std::find(log.begin(), log.end(), "color 1 0 0 1"), log.end()) << "the error is red";
  log.clear();
  // With the rate line off, the lines counted below belong to the bot overlay alone.
  com_showBPS.SetBool(false);
  bot_hud.SetInteger(3);
  Con_DrawStatisticOverlays(nullptr);
  // Detaches the log before the local vector goes out of scope; its lines can still be read.
  R_SetDrawLog(nullptr);
  const std::vector<std::string> text = kyDrawnText(log);
  // Twelve texts fill two columns, at x 150 and 350, in rows 20 apart from y 325. Text i sits in
  // row i / 2: text 11 is in row 5, at 325 + 5 * 20 = 425.
  ASSERT_EQ(text.size(), 12u);
  EXPECT_EQ(text[0], "150 325 8 16 \"AI Goal State: ROAM\" (null)");
  EXPECT_EQ(text[4], "150 365 8 16 \"Target: 0\" (null)");
  EXPECT_EQ(text[5], "350 365 8 16 \"Combat Move Node:\" (null)");
  // 12.25 is exact in binary, and printing one decimal rounds the tie to the even digit, hence
  // 12.2.
  EXPECT_EQ(text[6], "150 385 8 16 \"Dist To Target: 12.2\" (null)");
  EXPECT_EQ(text[11], "350 425 8 16 \"Bot Client Number: 3\" (null)");
}

}  // namespace

TEST_F(GameInput, TheLoadingScreensTextReachesTheGameModuleWhileOneIsLoaded) {
  commonLocal.GameHook38(L"Loading geometry");
  EXPECT_EQ(game.loadingTexts, std::vector<std::wstring>{L"Loading geometry"});
  commonLocal.SetGame(nullptr);
  commonLocal.GameHook38(L"nobody");
  commonLocal.SetGame(&game);
  // The text sent while no game was set is dropped, not kept for the next module.
  EXPECT_EQ(game.loadingTexts.size(), 1u);
}
