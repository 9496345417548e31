// The stand-alone online service: its users, the "ZUNet" thread and the tasks it runs.
#include "zunet/NetServiceLocal.h"

#include <strings.h>

#include "corelib/containers/StrList.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "zunet/NetUserLocal.h"

// ---------------------------------------------------------------------------------------------
// Tasks

void zuNetTask_Local::Cancel(bool wait) {
  // Only a RUNNING task moves to CANCELLING, so a task that has already finished keeps its state
  // and a second Cancel changes nothing.
  int expected = RUNNING;
  if (state.compare_exchange_strong(expected, CANCELLING)) {
    service.WakeThread();
  }
  // The state is read again after each bounded wait, because taskFinished is one signal shared by
  // all tasks and may have been raised for another one.
  while (wait && state.load() < FINISHED) {
    service.taskFinished.Wait(zuNetService_Local::THREAD_WAKE_MSEC);
  }
}

// ---------------------------------------------------------------------------------------------
// The service

zuNetService_Local::zuNetService_Local() : tasks(8), users(8), sessionManager(*this) {}

zuNetService_Local::~zuNetService_Local() {
  // Shutdown frees everything; a service destroyed without it (a test) must not leave the thread on.
  StopThread();
  // Only after the join: Run walks this list and calls into its tasks.
  tasks.DeleteContents(true);
  users.DeleteContents(true);
}

zuThread* zuNetService_Local::NewThread(int priority, int stackSize) { return new zuThread(this, priority, stackSize); }

zuNetUser_Local* zuNetService_Local::NewUser(const char* rawName) { return new zuNetUser_Local(*this, rawName); }

bool zuNetService_Local::StartThread() {
  thread = NewThread(THREAD_PRIORITY, THREAD_STACK_SIZE);
  thread->SetName("ZUNet");
  if (!thread->Start()) {
    common->Warning("%s : failed to start thread", thread->GetName());
    zuThread::Delete(thread);
    thread = nullptr;
    return false;
  }
  return true;
}

// Clearing the pointer at the end makes a second call do nothing, so the destructor can follow
// Shutdown, and makes StartTask refuse new tasks.
void zuNetService_Local::StopThread() {
  if (!thread) {
    return;
  }
  thread->Stop();
  thread->Join();
  zuThread::Delete(thread);
  thread = nullptr;
}

void zuNetService_Local::ListUsers() {
  users.DeleteContents(true);
  const kyStr folder = fileSystem->RelativePathToOSPath("users", "fs_savepath");
  kyStrList names;
  if (Sys_ListFiles(folder.c_str(), "/", names) <= 0) {
    return;
  }
  names.SortByLess();
  for (int i = 0; i < names.Num(); i++) {
    const char* name = names[i].c_str();
    if (!zuNetUser_Local::IsValidRawName(name)) {
      if (name[0] != '.') {
        common->Warning("zuNetService_Local::Init: users/%s is not a user folder; skipped", name);
      }
      continue;
    }
    // Case is ignored because on a file system that ignores it "Ann" and "ann" would be one
    // folder; the name met first is kept.
    bool taken = false;
    for (int j = 0; j < users.Num() && !taken; j++) {
      taken = strcasecmp(users[j]->GetRawName(), name) == 0;
    }
    if (taken) {
      common->Warning("zuNetService_Local::Init: users/%s differs from another user only by case; skipped", name);
      continue;
    }
    zuNetUser_Local* user = NewUser(name);
    // Load fails only when user.dat cannot be read; a damaged file still yields a user.
    if (user->Load()) {
      users.Append(user);
    } else {
      delete user;
    }
  }
}

void zuNetService_Local::Init() {
  NetService_AddCommands();
  ListUsers();
  if (!StartThread()) {
    common->Warning("zuNetService_Local::Init: the online service started without its thread");
  }
}

void zuNetService_Local::Shutdown() {
  if (activeUser) {
    activeUser->Deactivate();
  }
  // Tasks nobody freed are cancelled by the thread as it goes, then deleted with it stopped.
  {
    zuScopedLock lock(taskLock);
    for (int i = 0; i < tasks.Num(); i++) {
      int expected = zuNetTask::RUNNING;
      tasks[i]->state.compare_exchange_strong(expected, zuNetTask::CANCELLING);
    }
  }
  StopThread();
  tasks.DeleteContents(true);
  users.DeleteContents(true);
  activeUser = nullptr;
}

zuNetUser* zuNetService_Local::GetActiveUser() { return activeUser; }

zuNetUser* zuNetService_Local::GetUser(int32_t index) {
  return index >= 0 && index < users.Num() ? users[index] : nullptr;
}

zuNetUser* zuNetService_Local::CreateUser(const char* rawName) {
  if (!zuNetUser_Local::IsValidRawName(rawName)) {
    common->Warning("zuNetService_Local::CreateUser: a user name is 1 to 31 letters, digits, spaces, '_', '.' or "
                    "'-', and does not start with '.'");
    return nullptr;
  }
  for (int i = 0; i < users.Num(); i++) {
    if (strcasecmp(users[i]->GetRawName(), rawName) == 0) {
      common->Warning("zuNetService_Local::CreateUser: the user '%s' already exists", users[i]->GetRawName());
      return nullptr;
    }
  }
  zuNetUser_Local* user = NewUser(rawName);
  // Writes user.dat at once, since ListUsers keeps only folders where that file can be read. A
  // failed write only warns, and the user still exists for this run.
  user->Save(NETUSER_SAVE_USER);
  users.Append(user);
  return user;
}

bool zuNetService_Local::StartTask(zuNetTask_Local* task) {
  if (!thread) {
    delete task;
    return false;
  }
  {
    zuScopedLock lock(taskLock);
    tasks.Append(task);
  }
  // Without this the first Step could wait out the rest of the thread's 50 ms sleep.
  wake.Set();
  return true;
}

void zuNetService_Local::FreeTask(zuNetTask* task) {
  if (!task) {
    return;
  }
  auto* local = static_cast<zuNetTask_Local*>(task);
  // The wait happens before taskLock is taken: the service thread needs that lock to bring the
  // task to FINISHED, so waiting with it held would never end.
  if (local->GetState() < zuNetTask::FINISHED) {
    local->Cancel(true);
  }
  {
    zuScopedLock lock(taskLock);
    // Out of the list before the delete, under the lock, so neither Run nor RunFrame can meet a
    // dead pointer.
    tasks.Remove(local);
  }
  delete local;
}

// Delivers with taskLock held, so no Step runs meanwhile. Moving on to READY_TO_FREE makes a task
// deliver at most once; it stays in the list until FreeTask or Shutdown.
void zuNetService_Local::RunFrame() {
  zuScopedLock lock(taskLock);
  for (int i = 0; i < tasks.Num(); i++) {
    zuNetTask_Local* task = tasks[i];
    if (task->state.load() != zuNetTask::FINISHED) {
      continue;
    }
    if (!task->cancelled) {
      task->Deliver();
    }
    task->state.store(zuNetTask::READY_TO_FREE);
  }
}

// Each pass gives every RUNNING task one Step; a task whose Step returns false stays RUNNING for
// the next pass.
int zuNetService_Local::Run(void*) {
  while (!StopRequested()) {
    RunThreadPass();
    {
      zuScopedLock lock(taskLock);
      for (int i = 0; i < tasks.Num(); i++) {
        zuNetTask_Local* task = tasks[i];
        const int state = task->state.load();
        if (state == zuNetTask::CANCELLING) {
          task->OnCancel();
          // Set before the state is stored, because RunFrame reads the flag once it sees FINISHED.
          task->cancelled = true;
        } else if (state != zuNetTask::RUNNING || !task->Step()) {
          continue;
        }
        task->state.store(zuNetTask::FINISHED);
        taskFinished.Set();
      }
    }
    // Sleeps outside the lock's scope, so the main thread can start, deliver and free tasks
    // meanwhile.
    wake.Wait(THREAD_WAKE_MSEC);
  }
  // Whatever is left finishes cancelled, so nobody waits on it.
  zuScopedLock lock(taskLock);
  for (int i = 0; i < tasks.Num(); i++) {
    // Takes in both RUNNING (1) and CANCELLING (2); a task already at 3 or 4 keeps its state.
    if (tasks[i]->state.load() < zuNetTask::FINISHED) {
      tasks[i]->OnCancel();
      tasks[i]->cancelled = true;
      tasks[i]->state.store(zuNetTask::FINISHED);
    }
  }
  taskFinished.Set();
  return 0;
}

void zuNetService_Local::Stop() {
  // The request is made before the signal; the other way round the thread could wake, see no
  // request and sleep another 50 ms.
  zuThreadProcess::Stop();
  wake.Set();
}

// ---------------------------------------------------------------------------------------------
// The session manager

void zuNetSessionManager_Local::SetCurrentServerAddress(const netadr_t& address) { currentServer = address; }

// The stand-alone back end is the service of every run.
static zuNetService_Local netServiceLocal;
// Only the starting value: NetService_ChooseBackEnd may point it at the DemonWare back end before
// Init.
zuNetService* netService = &netServiceLocal;

zuNetService_Local* NetService_Local() { return &netServiceLocal; }
