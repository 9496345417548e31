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
  // with a terminating 0 (length out), false when no record is left; a damaged record is a fatal
  // error.
  bool ReadJournalRecord(char** buffer, int& length);
  void WriteJournalRecord(const void* data, int length);

  static constexpr int JOURNAL_END = -1;
  static constexpr int JOURNAL_DAMAGED = -2;
  // The next record of the stream: its length with the text in a new Mem_Alloc'd buffer, or
  // JOURNAL_END / JOURNAL_DAMAGED (a length beyond what is left of the stream) with no buffer.
  static int ReadRecord(FILE* stream, char** buffer);

private:
  FILE* journalFile = nullptr;
  FILE* journalDataFile = nullptr;
  int initTime = 0;
};

extern kyEventLoop* eventLoop;
