// The window library's test interface: how the host and the tests look at a plug-in's windows and
// act as its user. Reached through "zuEdKit_GetTestInterface", exported by edkitx86.so; it takes
// and gives plain values only, so a caller needs none of the library's classes.
#pragma once

#include <string>
#include <vector>

#include "tools/edkit/Messages.h"

class zuEdKitModule;

class zuEdKitTest {
public:
  // The module of a tool by its unique name; null while the tool is not started.
  virtual zuEdKitModule* FindModule(const char* toolName) = 0;
  // The module's top-level windows as a JSON array; each window an object with "id", "class",
  // "text", "rect" [left, top, right, bottom], "enabled", "visible", "checked", "items", "selection",
  // "range" [min, max], "position", "z" and its "children"; frames add "menu", tool bars "buttons".
  // Texts keep their bytes (Windows-1252 stays Windows-1252).
  virtual std::string DumpJSON(zuEdKitModule* module) = 0;
  virtual std::string DumpWindowJSON(zuEdKitModule* module, HWND window) = 0;
  // The first window, depth first in creation order, with that identifier (-1: any), class (null:
  // any) and text (null: any); null when none.
  virtual HWND FindWindow(zuEdKitModule* module, int id, const char* className, const char* text) = 0;
  virtual std::string WindowText(zuEdKitModule* module, HWND window) = 0;
  // The row of a list, combo box or tab control with that text; -1 when none.
  virtual int FindItem(zuEdKitModule* module, HWND control, const char* text) = 0;
  // The tool's application main window; null before it set one.
  virtual HWND MainWindow(zuEdKitModule* module) = 0;

  // Input: posted to the window's queue as a user's would be.
  virtual bool Post(zuEdKitModule* module, HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT Send(zuEdKitModule* module, HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // A menu or accelerator command (WM_COMMAND with code 0) posted to the window.
  virtual bool PostCommand(zuEdKitModule* module, HWND window, UINT command) = 0;
  // A control's user change, at once: an edit box's text (EN_CHANGE), a list, combo, file list or
  // tab control's choice, a slider's position, a button's click, a tool bar button's click.
  virtual bool SetText(zuEdKitModule* module, HWND control, const char* text) = 0;
  virtual bool Choose(zuEdKitModule* module, HWND control, int index) = 0;
  virtual bool Click(zuEdKitModule* module, HWND control, UINT button) = 0;
  // An option tree item's text as a user types it, then OTN_ITEMCHANGED; false for a missing or
  // locked item.
  virtual bool EditItem(zuEdKitModule* module, HWND tree, const char* url, const char* text) = 0;

  // The script.
  virtual void Answer(zuEdKitModule* module, int button, const char* text) = 0;
  virtual void QueueColor(zuEdKitModule* module, float r, float g, float b, float a) = 0;
  // The open colour picker picks a colour; false when none is open.
  virtual bool PickColor(zuEdKitModule* module, float r, float g, float b, float a) = 0;
  virtual void SetKeyDown(zuEdKitModule* module, int key, bool down) = 0;
  virtual void CancelTasks(zuEdKitModule* module, bool cancel) = 0;

  // The record ("MessageBox | ..." and the others) and the texts PrintString drew, taken (emptied).
  virtual std::vector<std::string> TakeRecord(zuEdKitModule* module) = 0;
  virtual std::vector<std::string> TakePrinted(zuEdKitModule* module) = 0;
  // The device context a window keeps, as handed to the host's window services; null without.
  virtual HDC WindowDC(zuEdKitModule* module, HWND window) = 0;
  // The client size of the window whose kept device context that is, in any module; false for a
  // handle no window keeps. The host sizes a window's drawing surface by it.
  virtual bool WindowSizeOfDC(const void* deviceContext, int& width, int& height) = 0;
  // FindWindow below one window (itself included); null when none.
  virtual HWND FindWindowIn(zuEdKitModule* module, HWND parent, int id, const char* className) = 0;
  // The owner handle the module's last message box was given; null for none.
  virtual HWND LastMessageBoxOwner(zuEdKitModule* module) = 0;

  // The keyboard focus as a user moves it: to one of the module's windows or to a window of the
  // host's (its main window's handle); the module's windows are not told.
  virtual void SetFocus(zuEdKitModule* module, HWND window) = 0;
  // Where the mouse cursor is, in screen coordinates.
  virtual void SetCursorPos(zuEdKitModule* module, int x, int y) = 0;

protected:
  ~zuEdKitTest() = default;
};

extern "C" EDKIT_API zuEdKitTest* zuEdKit_GetTestInterface();
typedef zuEdKitTest* (*zuEdKit_GetTestInterface_t)();
