// Draining the system event queue into the command buffer and the session, and the journal of
// configuration texts.
#include "framework/common/EventLoop.h"

#include <cstring>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "framework/commands/CmdSystem.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "framework/session/Session.h"

// Takes system events one at a time and routes them: console text goes to the command buffer,
// everything else to the session, after which key and button events update the key state.
// Separately, it reads and writes length-prefixed records in a journal data file. Init picks the
// files' mode from com_journal and sets the clock's zero point, so it has to run before the clock
// or the journal is used. Without an open data file, reading reports no record and writing does
// nothing.
kyCVar com_journal("com_journal", "0", CVF_INTEGER | CVF_SYSTEM | CVF_INIT, "1 = record journal, 2 = play back journal",
                   0.0f, 2.0f);

static kyEventLoop eventLoopLocal;
kyEventLoop* eventLoop = &eventLoopLocal;

// A record is far smaller than this; a larger length field means a damaged journal.
static constexpr int MAX_JOURNAL_RECORD = 16 * 1024 * 1024;

void kyEventLoop::Init() {
  initTime = Sys_Milliseconds();
  common->StartupVariable("com_journal");
  int level = com_journal.GetInteger();
  if (level != 1 && level != 2) {
    return;
  }
  const char* base = cvarSystem->GetCVarString("fs_savepath");
  std::string journalPath = fileSystem->BuildOSPath(base, "", "journal.dat").c_str();
  std::string dataPath = fileSystem->BuildOSPath(base, "", "journaldata.dat").c_str();
  if (level == 1) {
    common->Printf("Journaling events\n");
    journalFile = fopen(journalPath.c_str(), "wb");
    journalDataFile = fopen(dataPath.c_str(), "wb");
  } else {
    common->Printf("Replaying journaled events\n");
    journalFile = fopen(journalPath.c_str(), "rb");
    journalDataFile = fopen(dataPath.c_str(), "rb");
  }
  // Both files or neither: if just one opened, Shutdown closes it and skips the null one.
  if (!journalFile || !journalDataFile) {
    Shutdown();
    com_journal.SetInteger(0);
    common->Printf("Couldn't open journal files\n");
  }
}

void kyEventLoop::Shutdown() {
  if (journalFile) {
    fclose(journalFile);
    journalFile = nullptr;
  }
  if (journalDataFile) {
    fclose(journalDataFile);
    journalDataFile = nullptr;
  }
}

int kyEventLoop::Milliseconds() const {
  // Unsigned subtraction stays right when the system clock passes the largest int: a start of
  // 0x7FFFFFF0 and a reading of 0x80000010 give 0x20, 32 ms, where signed subtraction would
  // overflow.
  return static_cast<int>(static_cast<uint32_t>(Sys_Milliseconds()) - static_cast<uint32_t>(initTime));
}

int kyEventLoop::JournalLevel() const { return (journalFile && journalDataFile) ? com_journal.GetInteger() : 0; }

// A record is a four-byte length, lowest byte first, then that many bytes of text. A stream that
// stops inside the length counts as the end, not as damage.
int kyEventLoop::ReadRecord(FILE* stream, char** buffer) {
  *buffer = nullptr;
  unsigned char header[4];
  if (fread(header, 1, 4, stream) != 4) {
    return JOURNAL_END;
  }
  // Bytes 2C 01 00 00 give 0x12C, 300, whatever the host's byte order. Widening to unsigned first
  // keeps the shift by 24 out of an int's sign bit.
  uint32_t n = static_cast<uint32_t>(header[0]) | (static_cast<uint32_t>(header[1]) << 8) |
               (static_cast<uint32_t>(header[2]) << 16) | (static_cast<uint32_t>(header[3]) << 24);
  // The length must fit what is left of the stream before anything is allocated for it.
  long here = ftell(stream);
  if (here < 0 || fseek(stream, 0, SEEK_END) != 0) {
    return JOURNAL_DAMAGED;
  }
  long end = ftell(stream);
  // Measuring moved the position to the end; go back to the first byte of the text.
  fseek(stream, here, SEEK_SET);
  // The size limit is tested first, so the later casts of n to long and int cannot change its
  // value. A length of 0 passes and yields a buffer holding just the terminator.
  if (n > static_cast<uint32_t>(MAX_JOURNAL_RECORD) || end < here || static_cast<long>(n) > end - here) {
    return JOURNAL_DAMAGED;
  }
  char* data = static_cast<char*>(Mem_Alloc(static_cast<int>(n) + 1));
  if (!data) {
    return JOURNAL_DAMAGED;
  }
  if (fread(data, 1, n, stream) != n) {
    Mem_Free(data);
    return JOURNAL_DAMAGED;
  }
  data[n] = '\0';
  *buffer = data;
  return static_cast<int>(n);
}

// An empty record returns true with length 0, so callers must test the result and not the length,
// which is -1 when nothing was read.
bool kyEventLoop::ReadJournalRecord(char** buffer, int& length) {
  *buffer = nullptr;
  length = -1;
  if (!journalDataFile) {
    return false;
  }
  int n = ReadRecord(journalDataFile, buffer);
  if (n == JOURNAL_DAMAGED) {
    common->FatalError("Read from journalDataFile failed");
  }
  if (n < 0) {
    return false;
  }
  length = n;
  return true;
}

void kyEventLoop::WriteJournalRecord(const void* data, int length) {
  if (!journalDataFile || length < 0) {
    return;
  }
  // Same byte order as ReadRecord expects: 300 is stored as 2C 01 00 00.
  unsigned char header[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                             static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  fwrite(header, 1, 4, journalDataFile);
  fwrite(data, 1, static_cast<size_t>(length), journalDataFile);
  // Flushed after each record, so a crash of the process later on does not lose the records
  // already finished.
  fflush(journalDataFile);
}

// The buffer also runs on the last pass, before the queue is found empty, so text queued by the
// final event is executed before returning. With commandExecution false, console lines stay
// buffered for a later run.
void kyEventLoop::RunEventLoop(bool commandExecution) {
  for (;;) {
    if (commandExecution) {
      cmdSystem->ExecuteCommandBuffer(true);
    }
    sysEvent_t* ev = sys->GetEvent();
    if (!ev) {
      return;
    }
    ProcessEvent(ev);
    sys->FreeEvent(ev);
  }
}

void kyEventLoop::ProcessEvent(const sysEvent_t* ev) {
  if (ev->evType == SE_CONSOLE) {
    if (ev->evPtr && ev->evPtrLength > 0) {
      // The text is terminated within its length; never read past it.
      std::string line(static_cast<const char*>(ev->evPtr), strnlen(static_cast<const char*>(ev->evPtr),
                                                                      static_cast<size_t>(ev->evPtrLength)));
      // The line break ends the command, so the next text appended to the buffer cannot join onto
      // it.
      line += "\n";
      cmdSystem->BufferCommandText(CMD_EXEC_APPEND, line.c_str());
    }
    return;
  }
  gameSession->ProcessEvent(ev);
  // The key state follows the event after the session (and through it the console and the game)
  // has seen it, so a press is handled while the key still counts as up.
  if (ev->evType == SE_KEY || ev->evType == SE_MOUSE_BUTTON || ev->evType == SE_CONTROLLER_BUTTON) {
    bool down = false;
    // An event that maps to no key leaves the key state alone.
    if (zuKey* key = keyInputManagerLocal.GetKeyForEvent(*ev, down)) {
      zuKeyInputManagerLocal::SetKeyDown(key, down);
    }
  }
}
