// The controller manager with a back end of the test's own: device hashes, the automatic slot
// assignment, re-mapping when a slot variable changes, buffered input and the listing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "corelib/text/Str.h"
#include "corelib/host/CVar.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManager.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "framework/input/UsercmdGen.h"
#include "corelib/host/Sys.h"
#include "corelib/sys/SysLock.h"
#include "platform/linux/input/ControllerManagerLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/framework/NullGame.h"

extern kyCVar in_joy1_device;
extern kyCVar in_joy2_device;
extern kyCVar in_joy3_device;
extern kyCVar in_joy4_device;
extern kyCVar in_showJoy;

namespace {

// Devices the test plugs in, by SDL index.
std::vector<std::string> pads;

// Plugged into the manager through SetExtraBackEnd. Its Init runs inside
// controllerManagerLocal.Init() and makes one real SDL controller object for each name in pads, so
// the tests exercise the real buffering and mapping without hardware.
class FakePads : public zuControllerAPI {
public:
  void Init(int backEndIndex) override {
    // Slots count from 1. The loop never changes this variable itself; it is passed to
    // AddController for each pad in turn.
    int nextFreeSlot = 1;
    for (size_t i = 0; i < pads.size(); i++) {
      // The back end keeps no pointer to the new controller. Tests get it back from the manager,
      // by slot or by device hash.
      controllerManagerLocal.AddController(
          new zuSDLInputController(backEndIndex, pads[i].c_str(), static_cast<int>(i), nullptr), nextFreeSlot);
    }
    state = 2;
  }
  const char* GetName() override { return "Fake Pads"; }
};

zuControllerAPI* MakeFakePads() { return new FakePads; }

// An unknown number, such as the -1 of an unmapped button, gives an empty text, so a wrong mapping
// shows up as a failed comparison and not as a null access.
std::string KeyName(int number) {
  zuKey* key = zuKeyInputManagerLocal::GetKeyByNumber(number);
  return key ? key->name.c_str() : "";
}

// A test fills pads first and then calls controllerManagerLocal.Init(), because the pads are read
// during that call. SetUp therefore only prepares the keys and the back end.
class Controllers : public ::testing::Test {
protected:
  void SetUp() override {
    // Automatic assignment writes device hashes into the slot variables, and a hash left in one
    // changes how the next pads are assigned.
    for (kyCVar* slot : {&in_joy1_device, &in_joy2_device, &in_joy3_device, &in_joy4_device, &in_showJoy}) {
      env.Use(*slot);
    }
    keyInputManagerLocal.Init();  // registers every key, and hooks the slot variables
    controllerManagerLocal.SetExtraBackEnd(MakeFakePads);
  }
  void TearDown() override {
    // Runs in the reverse order of the set-up: the controllers, which hold key numbers, go before
    // the key manager that registered those keys.
    controllerManagerLocal.Shutdown();
    controllerManagerLocal.SetExtraBackEnd(nullptr);
    keyInputManagerLocal.Shutdown();
    pads.clear();
  }
  kyFrameworkTestEnv env;
};

}  // namespace

TEST(ControllerHash, NameAndIndexGiveTheDeviceIdentity) {
  // The exact value is pinned because slot variables keep this hash in the configuration; a
  // different result would no longer match a saved slot.
  EXPECT_EQ(Sys_ControllerDeviceHash("Pad", 0), 43068);
  // Two pads of the same model share a name, so the index has to tell them apart.
  EXPECT_NE(Sys_ControllerDeviceHash("Pad", 1), 43068);
  // Characters above 127 count as negative bytes and the result keeps 31 bits.
  EXPECT_GE(Sys_ControllerDeviceHash("\xff\xfe", 0), 0);
  std::string longName(5000, 'z');
  EXPECT_GE(Sys_ControllerDeviceHash(longName.c_str(), 3), 0);
}

TEST_F(Controllers, PadsGetFreeSlotsTheirKeysAndBufferInput) {
  pads = {"Pad", "Stick"};
  controllerManagerLocal.Init();
  std::string printed = env.Take();
  int32_t stick = Sys_ControllerDeviceHash("Stick", 1);
  // The SDL back end runs as well and must find nothing, so both controllers counted below come
  // from pads.
  EXPECT_NE(printed.find("initializating SDL Joysticks\ninitialized 0 controller(s)\n"), std::string::npos);
  EXPECT_NE(printed.find("\t43068: Pad\n\tassigned to joystick 1 (in_joy1_device)\n\t" + std::to_string(stick) +
                         ": Stick\n\tassigned to joystick 2 (in_joy2_device)\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(in_joy1_device.GetInteger(), 43068);
  EXPECT_EQ(in_joy2_device.GetInteger(), stick);
  EXPECT_EQ(controllerManagerLocal.GetNumConnectedControllers(), 2);
  EXPECT_EQ(controllerManagerLocal.GetAPIState("sdl joysticks"), 2);
  EXPECT_EQ(controllerManagerLocal.GetAPIState("none"), 0);

  // The cast is valid because FakePads creates every pad as a zuSDLInputController.
  auto* pad = static_cast<zuSDLInputController*>(controllerManagerLocal.GetControllerByJoySlot(1));
  ASSERT_NE(pad, nullptr);
  EXPECT_STREQ(pad->deviceName, "Pad");
  // keyNumbers is indexed by the zero-based button code, while the key names count from 1: code 0
  // is joy1_1.
  EXPECT_EQ(KeyName(pad->keyNumbers[0]), "joy1_1");
  EXPECT_EQ(KeyName(pad->keyNumbers[35]), "joy1_DPAD_DOWN");
  EXPECT_EQ(Sys_ControllerKeyNumber(43068, 1), pad->keyNumbers[1]);

  pad->OnButton(2, true);
  pad->OnAxis(3, 16000);
  pad->OnAxis(9, -5);
  // Buttons take codes 0 to 37 and axis n is reported as 38 + n, so axis 3 becomes 41 and axis 9
  // becomes 47. Button 40 let through would read as axis 2.
  pad->OnButton(40, true);  // not a button: must not reach the axis codes
  ASSERT_EQ(pad->Poll(), 3);
  const std::pair<int32_t, int32_t> inputs[] = {{2, 1}, {41, 16000}, {47, -5}};
  for (int i = 0; i < 3; i++) {
    int32_t code = -1, value = -1;
    pad->GetEvent(i, code, value);
    EXPECT_EQ(std::make_pair(code, value), inputs[i]);
  }
  EXPECT_EQ(env.Take(), "SDL joystick 0 button 40 exceeds supported range\n");
  // Three inputs are already waiting, because Poll does not remove them. Of these 60 only 46 fit
  // before the buffer holds its limit of 49.
  for (int i = 0; i < 60; i++) {
    pad->OnAxis(0, i);
  }
  EXPECT_EQ(pad->Poll(), 49);  // the rest of the poll is dropped silently
  // EndPoll is what empties the buffer; until then Poll and GetEvent keep answering with the same
  // inputs.
  pad->EndPoll();
  EXPECT_EQ(pad->Poll(), 0);

  in_showJoy.SetBool(true);
  pad->OnButton(4, false);
  EXPECT_EQ(env.Take(), "joy 1: button 4 released\n");
  in_showJoy.SetBool(false);

  env.Run("listControllers\n");
  EXPECT_EQ(env.Take(), "  43068: Pad (joystick 1)\n  " + std::to_string(stick) + ": Stick (joystick 2)\n");
}

TEST_F(Controllers, ASavedSlotStopsAssignmentUntilAVariableNamesTheDevice) {
  // No connected pad has this hash, yet the saved value alone is enough to keep the new pad from
  // being given a slot.
  in_joy1_device.SetInteger(12345);  // another device's hash from the configuration
  pads = {"Pad"};
  controllerManagerLocal.Init();
  EXPECT_EQ(env.Take().find("assigned to joystick"), std::string::npos);
  // Without a slot the pad can be reached only by its hash.
  auto* pad = static_cast<zuSDLInputController*>(controllerManagerLocal.FindControllerByHash(43068));
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->assigned, 0);
  EXPECT_EQ(pad->keyNumbers[0], -1);
  // An unmapped pad drops its input before it is buffered, so nothing stale is waiting once it
  // gets a slot.
  pad->OnButton(0, true);
  EXPECT_EQ(pad->Poll(), 0);
  EXPECT_EQ(env.Take(), "SDL joystick 0 is not mapped, dropping button event\n");
  env.Run("listControllers\n");
  EXPECT_EQ(env.Take(), "  43068: Pad (not assigned)\n");

  // Naming it in slot 2 re-maps it at once.
  env.Run("set in_joy2_device 43068\n");
  // The variable's change alone re-maps the pad, with no new Init: its keys now carry the joy2
  // prefix.
  EXPECT_EQ(pad->assigned, 1);
  EXPECT_EQ(KeyName(pad->keyNumbers[0]), "joy2_1");
  EXPECT_EQ(controllerManagerLocal.GetControllerByJoySlot(2), pad);
  // Zero means no device, so the pad loses its keys again and they return to -1.
  env.Run("set in_joy2_device 0\n");
  EXPECT_EQ(pad->keyNumbers[0], -1);
}

TEST_F(Controllers, SlotsAndButtonsOutOfRangeWarn) {
  controllerManagerLocal.Init();
  env.Take();
  // 0 and 5 are the values just outside the valid slots 1 to 4; both answer null with a warning.
  EXPECT_EQ(controllerManagerLocal.GetControllerByJoySlot(0), nullptr);
  EXPECT_EQ(controllerManagerLocal.GetControllerByJoySlot(5), nullptr);
  EXPECT_EQ(env.Take(),
            "^3WARNING: ^1zuControllerManager::GetControllerByJoySlot - Slot out of range 1 - 4: 0\n"
            "^3WARNING: ^1zuControllerManager::GetControllerByJoySlot - Slot out of range 1 - 4: 5\n");
  kyStr name;
  kyStr locKey;
  // No pad is plugged in here: the names come from the slot and button numbers alone, so a menu
  // can name keys of an empty slot.
  controllerManagerLocal.GetKeyNameForSlotButton(2, 35, name, locKey);
  EXPECT_STREQ(name.c_str(), "joy2_DPAD_DOWN");
  EXPECT_STREQ(locKey.c_str(), "engine/keys/controller/2/dpad_down");
  controllerManagerLocal.GetKeyNameForSlotButton(2, 0, name, locKey);
  EXPECT_STREQ(name.c_str(), "joy2_1");
  EXPECT_STREQ(locKey.c_str(), "engine/keys/controller/2/button1");
  // 38 is the first code after the buttons. The name still holds joy2_1 from the call before, so
  // the empty result shows that it is cleared.
  controllerManagerLocal.GetKeyNameForSlotButton(2, 38, name, locKey);
  EXPECT_STREQ(name.c_str(), "");
  EXPECT_EQ(env.Take(), "^3WARNING: ^1zuControllerManagerLocal::GetKeyNameForSlotButton Invalid Button Requested\n");
}

namespace {

// Records what the user-command generator hands the game module's controller hook.
struct ControllerHookGame : kyNullGame {
  void ControllerHook(bool gameHooks, int count, const int* slots, const float* const* axes, float*,
                      usercmd_t&) override {
    calls++;
    hooks = gameHooks;
    // seen describes the latest call only, so a call without controllers leaves it empty. The
    // check under the device lock depends on this.
    seen.clear();
    for (int i = 0; i < count; i++) {
      // The axis value is copied during the call, as the pointers belong to the caller. Axis 3 is
      // the only one the test moves.
      seen.push_back({slots[i], axes[i][3]});
    }
  }
  int calls = 0;
  bool hooks = false;
  std::vector<std::pair<int, float>> seen;
};

}  // namespace

TEST_F(Controllers, CommandBuildingTurnsPadInputIntoEventsAxesAndTheControllerHook) {
  pads = {"Pad"};
  controllerManagerLocal.Init();
  env.Take();
  ControllerHookGame game;
  commonLocal.SetGame(&game);
  // Events left from the start-up would otherwise be taken for the button event read below.
  sys->ClearEvents();
  auto* pad = static_cast<zuSDLInputController*>(controllerManagerLocal.GetControllerByJoySlot(1));
  ASSERT_NE(pad, nullptr);
  pad->OnButton(2, true);
  pad->OnAxis(3, 16000);
  // One build does the whole round: it polls the pad, queues the button as a system event, stores
  // the axis value, calls the game hook and ends the poll.
  usercmdGen->MakeUsercmd(true);
  commonLocal.SetGame(nullptr);

  // The button becomes a controller-button event carrying the device hash and the press.
  sysEvent_t* ev = sys->GetEvent();
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->evType, SE_CONTROLLER_BUTTON);
  EXPECT_EQ(ev->evValue, 2);
  // The device hash and the press share one integer: the hash is doubled and the lowest bit says
  // pressed, here 86137.
  EXPECT_EQ(ev->evValue2, 43068 * 2 + 1);
  bool down = false;
  // Decoding the packed event must lead back to the very key the pad was mapped to, which ties
  // both directions of the mapping together.
  EXPECT_EQ(keyInputManagerLocal.GetKeyForEvent(*ev, down), zuKeyInputManagerLocal::GetKeyByNumber(pad->keyNumbers[2]));
  EXPECT_TRUE(down);
  sys->ClearEvents();
  // The axis reaches the controller and, with the slot number, the game module's hook.
  EXPECT_FLOAT_EQ(pad->axisValues[3], 16000 / 32767.0f);
  EXPECT_EQ(game.calls, 1);
  EXPECT_TRUE(game.hooks);
  ASSERT_EQ(game.seen.size(), 1u);
  EXPECT_EQ(game.seen[0].first, 1);
  EXPECT_FLOAT_EQ(game.seen[0].second, 16000 / 32767.0f);
  EXPECT_EQ(pad->Poll(), 0);  // the poll was ended

  // While a video restart re-makes the devices a build neither polls the pad nor hands it on.
  pad->OnButton(2, false);
  commonLocal.SetGame(&game);
  {
    // The build does not wait for this lock. It skips the devices and still calls the hook, with a
    // count of 0, so the game module sees every command.
    zuScopedLock devices(kyUsercmdGen::DeviceLock());
    usercmdGen->MakeUsercmd(true);
  }
  commonLocal.SetGame(nullptr);
  EXPECT_EQ(game.calls, 2);
  EXPECT_TRUE(game.seen.empty());
  EXPECT_EQ(sys->GetEvent(), nullptr);
  EXPECT_EQ(pad->Poll(), 1);  // the release waits for the next poll
  pad->EndPoll();
}
