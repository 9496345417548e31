// The controller manager, the SDL joystick back end and the slot mapping of devices to keys.
#include <SDL/SDL.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "corelib/text/Str.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "framework/commands/CmdSystem.h"
#include "corelib/host/Common.h"
#include "framework/input/KeyCodes.h"
#include "platform/linux/PlatformLocal.h"
#include "platform/linux/input/ControllerManagerLocal.h"

// Opens the SDL joysticks, queues their button and axis events per controller, and ties each
// device to one of four joystick slots. A device is known by a hash of its name and SDL index, and
// a slot is an archived variable holding such a hash. Remap turns the slot into key numbers, and a
// change to a slot variable remaps every device. The manager owns both back ends and controllers:
// Init creates the back ends, which add their controllers through AddController, and Shutdown
// stops the back ends before anything is freed.
static const int JOY_SLOT_FLAGS = CVF_INTEGER | CVF_SYSTEM | CVF_ARCHIVE | CVF_PROFILE;
kyCVar in_joy1_device("in_joy1_device", "0", JOY_SLOT_FLAGS, "the hash of the controller device named joy1");
kyCVar in_joy2_device("in_joy2_device", "0", JOY_SLOT_FLAGS, "the hash of the controller device named joy2");
kyCVar in_joy3_device("in_joy3_device", "0", JOY_SLOT_FLAGS, "the hash of the controller device named joy3");
kyCVar in_joy4_device("in_joy4_device", "0", JOY_SLOT_FLAGS, "the hash of the controller device named joy4");
kyCVar in_showJoy("in_showJoy", "0", CVF_BOOL | CVF_SYSTEM | CVF_NOCHEAT, "show joystick number, axis number and values");

// The order sets the slot numbers: entry 0 is slot 1.
static kyCVar* const joySlots[MAX_CONTROLLER_SLOTS] = {&in_joy1_device, &in_joy2_device, &in_joy3_device,
                                                         &in_joy4_device};

zuControllerManagerLocal controllerManagerLocal;
zuControllerAPISDL* sdlControllerAPI = nullptr;

// Re-maps every device when a slot variable changes.
class zuDeviceMappingCallback : public kyCVarCallback {
public:
  void OnChanged() override { controllerManagerLocal.RemapAll(); }
};
static zuDeviceMappingCallback deviceMappingCallback;

void Sys_RegisterDeviceMappingCallback() {
  for (kyCVar* slot : joySlots) {
    kyCVar* registered = cvarSystem->Find(slot->GetName());
    if (registered) {
      // Taking the callback off first keeps a repeated call from registering it twice.
      registered->UnregisterCallback(&deviceMappingCallback);
      registered->RegisterCallback(&deviceMappingCallback);
    }
  }
}

// The SDL index is part of the text, so two pads of the same model get different hashes. Name "A"
// at index 0 gives "A 0": 65*119 + 32*120 + 48*121 = 17383, and at index 1 it gives 17504. The
// result is saved in the slot variables, so a change to the formula would orphan the stored
// assignments.
int32_t Sys_ControllerDeviceHash(const char* name, int sdlIndex) {
  char text[4200];
  snprintf(text, sizeof(text), "%s %i", name, sdlIndex);
  uint32_t hash = 0;
  for (int i = 0; text[i]; i++) {
    // The signed char cast gives bytes above 127 the same negative value whatever the platform's
    // plain char is, and the unsigned arithmetic lets the sum wrap.
    hash += static_cast<uint32_t>(i + 119) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
  }
  // Clearing the top bit keeps the hash from being negative.
  return static_cast<int32_t>(hash & 0x7fffffff);
}

// Returns 1 to 4, or 0 when no slot holds the hash; if two slots hold it, the lower one wins. An
// unassigned variable is 0, so Remap tests for a zero hash before asking.
int Sys_JoystickSlotForHash(int32_t hash) {
  for (int slot = 0; slot < MAX_CONTROLLER_SLOTS; slot++) {
    if (joySlots[slot]->GetInteger() == hash) {
      return slot + 1;
    }
  }
  return 0;
}

// ---- controllers ----

void zuController::SetDeviceIndex(int sdlIndex) {
  deviceIndex = sdlIndex;
  Remap();
}

// Key names are built from the slot and button, not from the device, so another device put in the
// same slot gets the same keys. Without a slot, the key numbers all become -1.
void zuController::Remap() {
  int slot = deviceHash != 0 ? Sys_JoystickSlotForHash(deviceHash) : 0;
  if (slot == 0) {
    assigned = 0;
    for (int32_t& key : keyNumbers) {
      key = -1;
    }
    return;
  }
  assigned = 1;
  kyStr name;
  kyStr locKey;
  for (int button = 0; button < CONTROLLER_BUTTONS; button++) {
    Sys_ControllerKeyName(slot, button, name, locKey);
    keyNumbers[button] = Key_RegisterKey(name.c_str(), locKey.c_str(), nullptr);
  }
}

zuSDLInputController::zuSDLInputController(int backEnd, const char* name, int sdlIndex, void* handle)
    : joystick(handle) {
  backEndIndex = backEnd;
  snprintf(deviceName, sizeof(deviceName), "%s", name ? name : "");
  // Hashes the stored copy of the name, so deviceName has to be filled first.
  deviceHash = Sys_ControllerDeviceHash(deviceName, sdlIndex);
  deviceIndex = sdlIndex;
  connected = 1;
  for (int32_t& key : keyNumbers) {
    key = -1;
  }
}

zuSDLInputController::~zuSDLInputController() {
  // The controller owns its handle; ForgetJoystickHandles nulls it once SDL has closed it, which
  // prevents a second close.
  if (joystick) {
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick));
  }
}

// Returns true for any index, with code and value 0 outside the array. It does not consult
// numInputs, so the result does not tell whether an event was queued there.
bool zuSDLInputController::GetEvent(int index, int32_t& code, int32_t& value) {
  if (index < 0 || index >= CONTROLLER_MAX_INPUTS) {
    code = 0;
    value = 0;
    return true;
  }
  code = inputCodes[index];
  value = inputValues[index];
  return true;
}

bool zuSDLInputController::Accepts(const char* kind) {
  if (Sys_JoystickSlotForHash(deviceHash) == 0) {
    common->Printf("SDL joystick %d is not mapped, dropping %s event\n", deviceIndex, kind);
    return false;
  }
  return true;
}

void zuSDLInputController::OnButton(int button, bool pressed) {
  if (!Accepts("button")) {
    return;
  }
  // Printed before the range check, so an unsupported button still shows up here.
  if (in_showJoy.GetBool()) {
    common->Printf("joy %d: button %d %s\n", Sys_JoystickSlotForHash(deviceHash), button,
                   pressed ? "pressed" : "released");
  }
  if (button < 0 || button >= CONTROLLER_BUTTONS) {
    common->Printf("SDL joystick %d button %d exceeds supported range\n", deviceIndex, button);
    return;
  }
  // Entries up to CONTROLLER_MAX_INPUTS - 2 get filled; once they are, further events are dropped
  // without a message.
  if (numInputs > CONTROLLER_MAX_INPUTS - 2) {
    return;
  }
  inputCodes[numInputs] = button;
  inputValues[numInputs] = pressed ? 1 : 0;
  numInputs++;
}

void zuSDLInputController::OnAxis(int axis, int value) {
  if (!Accepts("axis")) {
    return;
  }
  if (in_showJoy.GetBool()) {
    common->Printf("joy %d: axis %d value %d\n", Sys_JoystickSlotForHash(deviceHash), axis, value);
  }
  if (numInputs > CONTROLLER_MAX_INPUTS - 2) {
    return;
  }
  // Buttons and axes share one queue, and the added base marks the code as an axis.
  inputCodes[numInputs] = CONTROLLER_AXIS_CODE + axis;
  inputValues[numInputs] = value;
  numInputs++;
}

// ---- the manager ----

static void ListControllers_f(const kyCmdArgs&) {
  for (int i = 0; i < controllerManagerLocal.NumControllers(); i++) {
    zuController* controller = controllerManagerLocal.Controller(i);
    if (controller->connected != 1) {
      continue;
    }
    int slot = Sys_JoystickSlotForHash(controller->deviceHash);
    char where[32];
    if (slot) {
      snprintf(where, sizeof(where), "(joystick %d)", slot);
    } else {
      snprintf(where, sizeof(where), "(not assigned)");
    }
    // The hash printed first is the number an in_joyN_device variable takes to assign this device.
    common->Printf("  %i: %s %s\n", controller->deviceHash, controller->deviceName, where);
  }
}

void zuControllerManagerLocal::Init() {
  // The SDL joysticks come with the window's SDL, which a dedicated server never starts.
  if (!Sys_IsDedicatedServer()) {
    backEnds.Append(new zuControllerAPISDL);
  }
  if (extraBackEnd) {
    backEnds.Append(extraBackEnd());
  }
  // Each back end gets its position in the list as its index, so the list is complete before the
  // first Init.
  for (int i = 0; i < backEnds.Num(); i++) {
    backEnds[i]->Init(i);
  }
  // Slots may have been assigned after a controller's first Remap, so all are mapped once more
  // when every back end is done.
  for (zuController* controller : controllers) {
    controller->Reset();
    controller->Remap();
  }
  cmdSystem->AddCommand("listControllers", ListControllers_f, CMDF_SYSTEM,
                        "lists connected controllers and their unique hashes");
}

void zuControllerManagerLocal::Shutdown() {
  if (cmdSystem) {
    cmdSystem->RemoveCommand("listControllers");
  }
  // Back ends drop their controller pointers here, before FreeAll deletes the controllers.
  for (zuControllerAPI* backEnd : backEnds) {
    backEnd->Shutdown();
  }
  FreeAll();
}

// Clears both lists after deleting, so the destructor's call after a Shutdown finds nothing left
// to free.
void zuControllerManagerLocal::FreeAll() {
  for (zuController* controller : controllers) {
    delete controller;
  }
  controllers.Clear();
  for (zuControllerAPI* backEnd : backEnds) {
    delete backEnd;
  }
  backEnds.Clear();
}

int zuControllerManagerLocal::GetAPIState(const char* name) {
  for (zuControllerAPI* backEnd : backEnds) {
    if (strcasecmp(backEnd->GetName(), name) == 0) {
      return backEnd->GetState();
    }
  }
  // An unknown name gives 0; the SDL back end reports 2 after its Init and 1 after its Shutdown.
  return 0;
}

int zuControllerManagerLocal::GetNumConnectedControllers() {
  int count = 0;
  for (zuController* controller : controllers) {
    count += controller->connected != 0;
  }
  return count;
}

// The counter moves on only when a slot is assigned. With all four variables at 0, the first
// device takes in_joy1_device and raises nextFreeSlot to 2, and the second takes in_joy2_device.
void zuControllerManagerLocal::AddController(zuSDLInputController* controller, int& nextFreeSlot) {
  controllers.Append(controller);
  // Passes the index it already has, for the sake of the Remap inside: a device whose hash was
  // saved in a slot gets its keys at once.
  controller->SetDeviceIndex(controller->deviceIndex);
  common->Printf("\t%i: %s\n", controller->deviceHash, controller->deviceName);
  if (nextFreeSlot > MAX_CONTROLLER_SLOTS) {
    common->Printf("   exceeding max controllers mapped\n");
    return;
  }
  kyCVar* slot = joySlots[nextFreeSlot - 1];
  if (slot->GetInteger() == 0) {
    cvarSystem->SetCVarInteger(slot->GetName(), controller->deviceHash);
    common->Printf("\tassigned to joystick %d (in_joy%d_device)\n", nextFreeSlot, nextFreeSlot);
    nextFreeSlot++;
  }
}

void zuControllerManagerLocal::ForgetJoystickHandles() {
  for (zuController* controller : controllers) {
    // The cast relies on AddController, which accepts nothing but zuSDLInputController.
    static_cast<zuSDLInputController*>(controller)->joystick = nullptr;
  }
}

void zuControllerManagerLocal::RemapAll() {
  for (zuController* controller : controllers) {
    controller->Remap();
  }
}

// Null also comes back for a valid slot when no present device has the saved hash.
zuController* zuControllerManager::GetControllerByJoySlot(int slot) {
  if (slot < 1 || slot > MAX_CONTROLLER_SLOTS) {
    common->Warning("zuControllerManager::GetControllerByJoySlot - Slot out of range 1 - 4: %i", slot);
    return nullptr;
  }
  return FindControllerByHash(joySlots[slot - 1]->GetInteger());
}

// The index is written only on a match and otherwise keeps the caller's value.
zuController* zuControllerManager::FindControllerByHash(int32_t hash, int* index) {
  for (int i = 0; i < controllers.Num(); i++) {
    if (controllers[i]->deviceHash == hash) {
      if (index) {
        *index = i;
      }
      return controllers[i];
    }
  }
  return nullptr;
}

void zuControllerManager::GetKeyNameForSlotButton(int slot, int button, kyStr& name, kyStr& locKey) {
  if (!Sys_ControllerKeyName(slot, button, name, locKey)) {
    common->Warning("zuControllerManagerLocal::GetKeyNameForSlotButton Invalid Button Requested");
  }
}

// Gives -1 for an unknown device or button, and also for a device without a slot, whose keys Remap
// set to -1.
int Sys_ControllerKeyNumber(int deviceHash, int button) {
  zuController* controller = controllerManagerLocal.FindControllerByHash(deviceHash);
  if (!controller || button < 0 || button >= CONTROLLER_BUTTONS) {
    return -1;
  }
  return controller->keyNumbers[button];
}

// ---- the SDL back end ----

zuControllerAPISDL::~zuControllerAPISDL() {
  if (sdlControllerAPI == this) {
    sdlControllerAPI = nullptr;
  }
}

void zuControllerAPISDL::Init(int backEndIndex) {
  common->Printf("initializating %s\n", GetName());
  int before = controllerManagerLocal.NumControllers();
  SDL_JoystickEventState(SDL_ENABLE);
  int nextFreeSlot = 1;
  for (int j = 0; j < SDL_NumJoysticks(); j++) {
    // byIndex has four entries, so opening stops before index 4.
    if (j == 4) {
      common->Printf("SDL joystick subsystem only supports a maximum of %d joysticks\n", 4);
      break;
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(j);
    if (!joystick) {
      common->Printf("\tSDL_JoystickOpen %s failed\n", SDL_JoystickName(j));
      continue;
    }
    auto* controller = new zuSDLInputController(backEndIndex, SDL_JoystickName(j), j, joystick);
    controllerManagerLocal.AddController(controller, nextFreeSlot);
    // Stored by SDL index, not by order of success: if device 0 fails to open, device 1 still
    // lands in entry 1 and entry 0 stays null.
    byIndex[j] = controller;
  }
  common->Printf("initialized %d controller(s)\n", controllerManagerLocal.NumControllers() - before);
  // Set only now, so the event pump finds byIndex already filled.
  sdlControllerAPI = this;
  state = 2;
}

void zuControllerAPISDL::Shutdown() {
  if (sdlControllerAPI == this) {
    sdlControllerAPI = nullptr;
  }
  // Only the pointers are dropped; the manager deletes the controllers.
  for (zuSDLInputController*& controller : byIndex) {
    controller = nullptr;
  }
  state = 1;
}

zuSDLInputController* zuControllerAPISDL::GetControllerForSDLIndex(int sdlIndex) {
  if (sdlIndex < 0 || sdlIndex > 3) {
    common->Printf("GetControllerForSDLIndex %d: out of range\n", sdlIndex);
    return nullptr;
  }
  // Null for an index in range whose joystick was absent or did not open.
  return byIndex[sdlIndex];
}
