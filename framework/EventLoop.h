// The event loop: hands the queued system events to the engine once per frame, keeps the engine's
// millisecond clock and owns the configuration journal.
#pragma once

#include <cstdio>

struct sysEvent_t;

class kyEventLoop {
public:
  void Init();
  // Closes the journal files.
  void Shutdown();
  // Milliseconds since Init.
  int Milliseconds() const;
  // com_journal while both journal files are open, else 0.
  int JournalLevel() const;
  // Runs the command buffer before each event when asked, so a line queued by one event runs
  // before the next is seen.
  void RunEventLoop(bool commandExecution = true);
  void ProcessEvent(const sysEvent_t* event);

  // Journal records of configuration texts. Read: the next record as a new Mem_Alloc'd buffer
  // with a terminating 0 (length out), false when no whole record is left.
  bool ReadJournalRecord(char** buffer, int& length);
  void WriteJournalRecord(const void* data, int length);

private:
  FILE* journalFile = nullptr;
  FILE* journalDataFile = nullptr;
  int initTime = 0;
};

extern kyEventLoop* eventLoop;
