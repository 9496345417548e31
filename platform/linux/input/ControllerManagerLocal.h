// The controller manager of the system services, its SDL back end, and the hook through which
// tests put a back end of their own beside the SDL one.
#pragma once

#include "corelib/host/ControllerManager.h"

class zuControllerManagerLocal : public zuControllerManager {
public:
  zuControllerManagerLocal() : backEnds(16) { controllers.SetGranularity(16); }
  // Frees what is left at exit without the command system, which may be gone by then.
  ~zuControllerManagerLocal() override { FreeAll(); }
  void Init() override;
  void Shutdown() override;
  int GetAPIState(const char* name) override;
  int GetNumConnectedControllers() override;

  // A back end that opened a device: appends it, maps it, prints it and gives it the next free
  // slot when that slot's variable is still 0.
  void AddController(zuSDLInputController* controller, int& nextFreeSlot);
  // Re-maps every controller (a slot variable changed).
  void RemapAll();
  // SDL ended its joystick subsystem, which closed every handle: the controllers must not
  // close them again.
  void ForgetJoystickHandles();
  // Tests: makes one more back end after the SDL one at every Init; null stops it.
  void SetExtraBackEnd(zuControllerAPI* (*factory)()) { extraBackEnd = factory; }

private:
  void FreeAll();

  kyList<zuControllerAPI*> backEnds;
  zuControllerAPI* (*extraBackEnd)() = nullptr;
};

extern zuControllerManagerLocal controllerManagerLocal;

class zuControllerAPISDL : public zuControllerAPI {
public:
  ~zuControllerAPISDL() override;
  void Init(int backEndIndex) override;
  // Stops the pump's hand-over first, so no joystick event reaches a controller being freed.
  void Shutdown() override;
  const char* GetName() override { return "SDL Joysticks"; }
  // The controller opened at that SDL index; null, with a message for an index above 3.
  zuSDLInputController* GetControllerForSDLIndex(int sdlIndex);

private:
  zuSDLInputController* byIndex[4] = {};
};

// The initialised SDL back end the event pump hands joystick events to; null before Init.
extern zuControllerAPISDL* sdlControllerAPI;
