// Joysticks and game pads: each device gets a stable identity (a hash of its name and SDL index),
// up to four are assigned to the joystick slots by in_joy1_device .. in_joy4_device, and each
// buffers its button and axis input between polls.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"

class kyStr;

constexpr int CONTROLLER_BUTTONS = 38;
constexpr int CONTROLLER_AXES = 8;
// Input codes: 0-37 buttons (value 1 pressed, 0 released), 38 + a axis a (value -32768..32767).
constexpr int CONTROLLER_AXIS_CODE = CONTROLLER_BUTTONS;
constexpr int CONTROLLER_MAX_INPUTS = 50;

// h = sum of (i + 119) * c over the characters of "<name> <index>", then the low 31 bits.
int32_t Sys_ControllerDeviceHash(const char* name, int sdlIndex);
// Hooks the re-mapping of every device to changes of the four slot variables; the key input
// manager's start-up calls it with the controller keys.
void Sys_RegisterDeviceMappingCallback();
// The joystick slot (1-4) whose variable holds the hash, 0 when none does.
int Sys_JoystickSlotForHash(int32_t hash);

class zuController {
public:
  virtual ~zuController() = default;
  // Stores the index, then re-maps this controller to its slot's keys.
  virtual void SetDeviceIndex(int sdlIndex);
  virtual void Reset() {}
  // Inputs buffered since the last EndPoll.
  virtual int Poll() = 0;
  virtual int GetNumInputs() = 0;
  // Buffered input index; any index is accepted, so stay below Poll().
  virtual bool GetEvent(int index, int32_t& code, int32_t& value) = 0;
  virtual void EndPoll() = 0;

  // Gives the buttons the keys of the slot the hash is assigned to, or -1 when it has none.
  void Remap();

  int32_t backEndIndex = 0;
  char deviceName[4096] = "";
  int32_t deviceHash = 0;
  int32_t deviceIndex = 0;
  int32_t connected = 0;
  int32_t assigned = 0;
  float axisValues[CONTROLLER_AXES] = {};
  int32_t keyNumbers[CONTROLLER_BUTTONS];
};

// A device the SDL back end opened (or, in tests, a device without an SDL handle).
class zuSDLInputController : public zuController {
public:
  // Takes ownership of the SDL joystick handle, which may be null.
  zuSDLInputController(int backEndIndex, const char* name, int sdlIndex, void* joystick);
  ~zuSDLInputController() override;
  int Poll() override { return numInputs; }
  int GetNumInputs() override { return numInputs; }
  bool GetEvent(int index, int32_t& code, int32_t& value) override;
  void EndPoll() override { numInputs = 0; }

  // What the event pump hands over. Input of a device without a slot is dropped with a message,
  // input beyond 49 in one poll silently; a button outside 0-37 is refused so it cannot pose as an
  // axis.
  void OnButton(int button, bool pressed);
  void OnAxis(int axis, int value);

  void* joystick = nullptr;
  int32_t inputCodes[CONTROLLER_MAX_INPUTS] = {};
  int32_t inputValues[CONTROLLER_MAX_INPUTS] = {};
  int32_t numInputs = 0;

private:
  bool Accepts(const char* kind);
};

class zuControllerAPI {
public:
  virtual ~zuControllerAPI() = default;
  virtual void Init(int backEndIndex) = 0;
  virtual void Shutdown() { state = 1; }
  virtual const char* GetName() = 0;
  int GetState() const { return state; }

protected:
  int32_t state = 1;  // 1 constructed or shut down, 2 initialised
};

class zuControllerManager {
public:
  virtual ~zuControllerManager() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // The state of the first back end of that name (case ignored), 0 when there is none.
  virtual int GetAPIState(const char* name) = 0;
  virtual int GetNumConnectedControllers() = 0;

  // The controller assigned to slot 1-4; a warning and null for another slot.
  zuController* GetControllerByJoySlot(int slot);
  zuController* FindControllerByHash(int32_t hash, int* index = nullptr);
  // The key name and localisation key of a slot's button; a warning and both empty for a button
  // above 37.
  void GetKeyNameForSlotButton(int slot, int button, kyStr& name, kyStr& locKey);
  int NumControllers() const { return controllers.Num(); }
  zuController* Controller(int index) const { return controllers[index]; }

protected:
  kyList<zuController*> controllers;
};
