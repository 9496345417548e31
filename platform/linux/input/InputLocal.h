// What the window and input layers share: the three static input objects and the pump's hooks.
#pragma once

union SDL_Event;
class kyKeyboard;
class kyMouse;
class zuIME;

// The thread that starts input is the one whose command buffer the pump may append to directly.
void IN_NoteMainThread();
kyKeyboard* IN_GetKeyboard();
kyMouse* IN_GetMouse();
zuIME* IN_GetIME();
// The point the pointer is moved back to after every motion while re-centring (half the window).
void IN_SetRecenterPoint(int x, int y);
void IN_GetRecenterPoint(int& x, int& y);
// Handles one SDL event as the pump does; false when a full buffer ends the pump (the event is
// then dropped). Tests feed synthetic events through it.
bool IN_HandleEvent(const SDL_Event& event);
// Drains SDL's queue through IN_HandleEvent.
void IN_PumpEvents();
