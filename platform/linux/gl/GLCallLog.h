// The GL call log: while it runs, every call through the active GL table writes one line with its
// arguments to "renderlog_N.txt" under the developer path, for a number of frames set by
// r_logFile.
#pragma once

#include <cstdint>

class kyCVar;
extern kyCVar r_logFile;

// Called once a frame with true while r_logFile is not 0: the first call opens a new numbered log
// and installs the wrappers, each later one counts a frame down and closes the log when the count
// reaches 0. False stops logging and keeps the file open for the next start. Runs on the thread
// that holds the GL context, between GL calls.
void GLimp_SetCallLog(bool enable);
// Puts the logging wrapper of every entry into the active table.
void GLimp_InstallLogWrappers();
// The name of a GL enumeration value, or "0x..." in one of eight rotating buffers, so one line
// can hold several unnamed values.
const char* GLimp_EnumName(uint32_t value);
// Whether the wrappers are installed (a file is open or was kept open).
bool GLimp_CallLogActive();
