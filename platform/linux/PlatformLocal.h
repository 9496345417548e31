// Internals shared by the files of the Linux platform layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"

class kyCVar;

extern kyCVar in_tty;
extern kyCVar sys_nohup;
extern kyCVar com_pid;

// Blocks the console-line events and the event pool own; freed with Sys_MemFree (null allowed).
inline void* Sys_MemAlloc(size_t size) { return Mem_Alloc(static_cast<int>(size)); }
inline void Sys_MemFree(void* ptr) { Mem_Free(ptr); }

int Sys_GetCallStack(uintptr_t* addresses, int max);
void Sys_PendingProcessClear();
bool Sys_ReadPidRecord(const char* path, char* pidText, int size);
// net_serverDedicated is set: the process opens no window, so nothing asks SDL or the X display.
bool Sys_IsDedicatedServer();

// Terminal state the exit path restores; async-signal-safe.
bool Sys_TTYActive();
void Sys_RestoreTTYSignalSafe();
// Erase and redraw the terminal's input line around output written past Sys_Printf (nested).
void tty_Hide();
void tty_Show();
// Whether raw mode can drive a terminal of this TERM type without a warning.
bool Sys_IsKnownTerminal(const char* term);

// Line-mode input assembly, separate from the descriptor so it can be tested: feeds bytes read and
// hands out the completed lines. A line is never split into several commands: one longer than
// LINE_MAX is dropped whole (counted for a warning). NUL and other control bytes except tab are
// removed as they arrive.
class kyLineAssembler {
public:
  // The longest command text the command tokenizer takes.
  static constexpr int LINE_MAX = kyCmdArgs::MAX_COMMAND_STRING - 1;
  // Feeds bytes (none at the end of the input, which completes a last line without newline).
  // Returns the lines completed so far, joined by '\n', or null when none; the text stays valid
  // until the next call.
  const char* Feed(const char* bytes, int count, bool endOfInput);
  bool HasPending() const { return !partial.empty() || discarding; }
  // Lines dropped for their length since the last call.
  int TakeDropped() {
    const int n = dropped;
    dropped = 0;
    return n;
  }

private:
  std::string partial;    // the line being received
  std::string completed;  // lines handed out by the last Feed
  bool discarding = false;
  int dropped = 0;
};

// Removes NUL, the other control bytes except tab and '\n', and DEL from a completed line.
void Sys_StripControlBytes(char* text);
// Forgets a half-received line and the end of standard input (for tests that replace it).
void Sys_ResetConsoleInput();

// Signal and thread internals.
void Sys_BeginQuitOnSignal();
const char* Sys_SignalName(int sig);
bool Sys_AsyncThreadRunning();
void Sys_ClearPidSignalSafe();
// Reads the program's own function names once (at signal set-up) for the crash report.
void Sys_LoadProgramSymbols();
// The function of the program holding address, and the offset into it; false when unknown.
// Async-signal-safe once the names are loaded.
bool Sys_FindProgramSymbol(uintptr_t address, const char** name, uintptr_t* offset);

// Parsers of "/proc/cpuinfo" text, separate from the file so they can be tested.
// The "cpu MHz" value in MHz, or a negative value when the text has none.
double Sys_ParseCPUInfoMHz(const char* text, int length);
// Largest "processor" and "physical id" numbers + 1; false (counts 1 and 1) when the text has one processor.
bool Sys_ParseCPUInfoCounts(const char* text, int& logical, int& physical);
// Reads the whole processor listing at path and counts it as Sys_ParseCPUInfoCounts does (1 and 1
// when it cannot be read or parsed), printing what it found.
bool Sys_ReadCPUCounts(const char* path, int& logical, int& physical);
// Megabytes rounded to the nearest multiple of 16.
int Sys_RoundSystemRam(long long pages, long long pageSize);
// The CPU description for a flag word.
void Sys_DescribeProcessor(int flags, char* text, int size);
