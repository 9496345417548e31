// Internals shared by the files of the Linux platform layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/memory/Heap.h"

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

// Terminal state the exit path restores; async-signal-safe.
bool Sys_TTYActive();
void Sys_RestoreTTYSignalSafe();
// Erase and redraw the terminal's input line around output written past Sys_Printf (nested).
void tty_Hide();
void tty_Show();
// Whether raw mode can drive a terminal of this TERM type without a warning.
bool Sys_IsKnownTerminal(const char* term);

// Line-mode input assembly, separate from the descriptor so it can be tested: feeds bytes read
// (count 0 = end of input) and returns a completed line or null.
class kyLineAssembler {
public:
  static constexpr int LINE_MAX = 256;
  // Complete lines ready after the bytes are fed; the result stays valid until the next call.
  const char* Feed(const char* bytes, int count, bool endOfInput);
  bool HasPending() const { return pendingLength > 0; }
  // Bytes the next Feed can take without cutting; read no more than this.
  int Room() const { return static_cast<int>(sizeof(pending)) - pendingLength; }

private:
  char pending[LINE_MAX * 4];
  int pendingLength = 0;
  char line[LINE_MAX * 4 + 1];
};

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
