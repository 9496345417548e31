// The keyboard, mouse and input-method objects the system services hand out. The keyboard and
// the mouse buffer what the window's event pump took from SDL during one poll; the user-command
// generator reads the buffers and ends the poll.
#pragma once

#include <cstdint>

struct sysEvent_t;

class kyKeyboard {
public:
  virtual ~kyKeyboard() = default;
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual void KeyboardHookA() = 0;
  virtual void KeyboardHookB() = 0;
  // Key entries the pump stored since the last EndPoll (the pump runs in the mouse's Poll).
  virtual int Poll() = 0;
  // Entry index of this poll; any index is accepted, so stay below Poll().
  virtual bool GetEvent(int index, int32_t& code, bool& down) = 0;
  virtual void EndPoll() = 0;
  virtual int KeyboardQuery(int value) = 0;
  virtual void KeyboardHookC() = 0;
  virtual void KeyboardHookD() = 0;
  virtual void KeyboardHookE() = 0;
  // The code itself up to 127, else 0.
  virtual char KeyCodeToChar(int code) = 0;
  // The grave-accent key opens and closes the console.
  virtual bool IsConsoleKey(const sysEvent_t& event) = 0;
};

// Mouse actions of a poll: 0-11 buttons (value 1 pressed, 0 released), 8 and 9 the x and y motion
// (value the relative motion), 10 the wheel (+1 up, -1 down). Button actions 8-11 share their
// numbers with the motion and wheel actions.
enum mouseAction_t {
  M_ACTION_BUTTON1 = 0,
  M_DELTAX = 8,
  M_DELTAY = 9,
  M_DELTAZ = 10,
};

class kyMouse {
public:
  virtual ~kyMouse() = default;
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual bool IsActive() = 0;
  virtual void Activate() = 0;
  // While deactivated the pump takes motion and buttons from SDL and drops them.
  virtual void Deactivate() = 0;
  // Holds or frees the pointer; full screen always holds it. Main thread only.
  virtual void GrabMouse(bool grab) = 0;
  // Runs the event pump, then answers the mouse entries of this poll.
  virtual int Poll() = 0;
  virtual bool GetEvent(int index, int32_t& action, int32_t& value) = 0;
  virtual void EndPoll() = 0;
};

// Text input of other platforms; every answer is fixed here. It has no virtual destructor.
class zuIME {
public:
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual bool IMEQueryA() = 0;
  virtual void Enable(bool enable) = 0;
  virtual bool IsEnabled() = 0;
  virtual void IMEHookA() = 0;
  virtual int IMEQueryB() = 0;
  virtual int IMEQueryC() = 0;
  virtual int IMEQueryD() = 0;
  virtual int IMEQueryE() = 0;
  virtual int IMEQueryF() = 0;
  virtual const wchar_t* IMETextA() = 0;
  virtual int IMEQueryG() = 0;
  virtual const wchar_t* IMETextB() = 0;
  virtual int IMEQueryH() = 0;
  virtual int IMEQueryI() = 0;
  virtual const wchar_t* IMETextC() = 0;
  virtual int IMEQueryJ() = 0;
  virtual int IMEQueryK() = 0;
  virtual int IMEQueryL() = 0;

protected:
  ~zuIME() = default;
};

// The input method of this platform: every operation does nothing and answers its fixed value.
class zuIMEStub : public zuIME {
public:
  bool Init() override { return false; }
  void Shutdown() override {}
  bool IMEQueryA() override { return false; }
  void Enable(bool) override {}
  bool IsEnabled() override { return false; }
  void IMEHookA() override {}
  int IMEQueryB() override { return 0; }
  int IMEQueryC() override { return 0; }
  int IMEQueryD() override { return 0; }
  int IMEQueryE() override { return 0; }
  int IMEQueryF() override { return 0; }
  const wchar_t* IMETextA() override { return L""; }
  int IMEQueryG() override { return 0; }
  const wchar_t* IMETextB() override { return L""; }
  int IMEQueryH() override { return 0; }
  int IMEQueryI() override { return -1; }
  const wchar_t* IMETextC() override { return L""; }
  int IMEQueryJ() override { return 0; }
  int IMEQueryK() override { return 0; }
  int IMEQueryL() override { return 0; }
};
