// Named back-end timers for one view: GPU time-elapsed queries where the GL offers them, else the
// CPU's millisecond clock; printed at the end of the view while r_showQueryTimers is set.
// Back-end thread only.
#pragma once

constexpr int MAX_QUERY_TIMERS = 4096;

// Starts the next timer; ignored past MAX_QUERY_TIMERS, warned about while the previous one runs.
void R_BeginQueryTimer(const char* name);
// Stops the last started timer; warned about when none is running.
void R_EndQueryTimer();
// Stops a running timer, prints the view's results when asked to and empties the list. A GPU
// result that is not available within 100 ms is given up with a warning, the view's timers
// unread.
void R_ReportQueryTimers();
// Frees the GL query names (with the GL context current).
void R_ShutdownQueryTimers();
// The clock the result wait reads, in milliseconds; tests drive it. Null restores the system's.
void R_SetQueryTimerClock(int (*clock)());
