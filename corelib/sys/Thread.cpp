// zuThread: a named thread running one zuThreadProcess body.
#include "corelib/sys/Thread.h"

#include <cstring>

#include "corelib/memory/Heap.h"

// Runs one body on its own thread, once. Start copies the parameters and calls the body's Start
// before the thread exists, ThreadProc hands the copy to Run and ends the thread with its result,
// and Join waits before freeing the copy that Run may still be reading.
zuThread::zuThread(zuThreadProcess* process, int level, int stackSize) : process(process), level(level) {
  zuSysThread::Create(ThreadProc, this, &handle, level, stackSize);
}

zuThread::~zuThread() {
  Mem_Free(parms);
  parms = nullptr;
}

bool zuThread::Start(const void* parameters, int size) {
  if (!process || started) {
    return false;
  }
  Mem_Free(parms);
  parms = nullptr;
  if (parameters && size > 0) {
    parms = Mem_Alloc(size);
    std::memcpy(parms, parameters, static_cast<size_t>(size));
  }
  process->Start();
  zuSysThread::Start(&handle);
  started = true;
  return true;
}

void zuThread::Stop() {
  if (process) {
    process->Stop();
  }
}

void zuThread::Join() {
  zuSysThread::Join(&handle);
  Mem_Free(parms);
  parms = nullptr;
}

void* zuThread::ThreadProc(void* self) {
  zuThread* thread = static_cast<zuThread*>(self);
  int result = thread->process->Run(thread->parms);
  zuSysThread::Exit(result);
}
