// What the window layer shares with the input layer beside it.
#pragma once

// Whether Init opened the window (and it has not been shut down).
bool GLimp_IsWindowOpen();
// The stored request's full-screen flag.
bool GLimp_IsFullscreen();
// The grab flag the mouse's grab operation writes.
void GLimp_SetGrab(bool grab);
bool GLimp_GetGrab();
