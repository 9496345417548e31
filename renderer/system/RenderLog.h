// The render log: indented trace lines written into "renderlog.txt" in the save path for the number
// of frames r_logFile asks for.
#pragma once

#include "corelib/Defines.h"

// Writes the indentation and the text (no newline added) while the log is open.
void R_LogPrintf(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
void R_LogIndent();
void R_LogUnindent();
// Prints "Closing logfile" and closes the file; nothing when it is closed.
void R_LogClose();
// Once a rendered frame, at the start of the back-end frame (on whichever thread draws): counts
// the open log's frames down, closing it after the last, or opens it when frames are asked for.
void R_LogFrame();
// Main thread, in EndFrame while the back end is idle: takes the frames counted since into
// r_logFile and reads what it asks for next, so the variable never changes on the render thread.
void R_LogFrameEnd();
bool R_LogIsOpen();
