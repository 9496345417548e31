// The indent registry of nested text writers; files are known by address, first registration first.
#include "corelib/data/TextUtilities.h"

#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "corelib/sys/SysLock.h"

namespace {
// Keeps one shared registry of indent levels in two parallel lists, where the same index means the
// same file. Write looks the level up and puts that many tabs before the text, while Indent and
// Unindent change it and register a file they have not met. An entry stays until CloseFile or
// ForgetFile removes it. The lock guards only the creation of the instance.
zuSysMutex& InstanceLock() {
  static zuSysMutex lock;
  return lock;
}
zuTextUtilities* instance = nullptr;
// The registry goes with the module that made it: a plug-in's copy is freed at its unload.
struct instanceRelease_t {
  ~instanceRelease_t() {
    delete __atomic_exchange_n(&instance, nullptr, __ATOMIC_ACQ_REL);
  }
} instanceRelease;
}  // namespace

zuTextUtilities* zuTextUtilities::GetInstance() {
  // Pairs with the release store below: a thread that sees the pointer without taking the lock
  // also sees a finished object.
  zuTextUtilities* p = __atomic_load_n(&instance, __ATOMIC_ACQUIRE);
  if (!p) {
    zuScopedLock lock(InstanceLock());
    p = instance;
    // Another thread may have created it while this one waited for the lock.
    if (!p) {
      p = new zuTextUtilities();
      __atomic_store_n(&instance, p, __ATOMIC_RELEASE);
    }
  }
  return p;
}

int zuTextUtilities::FindFile(const kyFile* file) const {
  for (int i = 0; i < files.Num(); i++) {
    if (files[i] == file) {
      return i;
    }
  }
  return -1;
}

int zuTextUtilities::GetIndentLevel(const kyFile* file) const {
  int i = FindFile(file);
  return i < 0 ? 0 : levels[i];
}

int zuTextUtilities::Write(kyFile* file, const char* text, bool indent) {
  size_t textLength = text ? std::strlen(text) : 0;
  if (!indent) {
    return file->Write(text ? text : "", static_cast<int>(textLength));
  }
  // Built whole and written once, however long the line is.
  std::string line(static_cast<size_t>(GetIndentLevel(file)), '\t');
  line.append(text ? text : "", textLength);
  return file->Write(line.data(), static_cast<int>(line.size()));
}

void zuTextUtilities::Indent(kyFile* file) {
  int i = FindFile(file);
  if (i < 0) {
    files.Append(file);
    // The level was an implied 0 until now, so the first indent makes it 1.
    levels.Append(1);
    return;
  }
  levels[i]++;
}

void zuTextUtilities::Unindent(kyFile* file) {
  int i = FindFile(file);
  if (i < 0) {
    files.Append(file);
    levels.Append(0);
    return;
  }
  if (levels[i] > 0) {
    levels[i]--;
  } else {
    kyLib::Warning("zuTextUtilities::Unindent: mismatched unindent!");
  }
}

void zuTextUtilities::CloseFile(kyFile* file) {
  if (FindFile(file) < 0) {
    kyLib::Warning("zuTextUtilities::CloseFile: Unknown file");
    return;
  }
  ForgetFile(file);
}

void zuTextUtilities::ForgetFile(const kyFile* file) {
  int i = FindFile(file);
  if (i >= 0) {
    // Both lists must lose the same index, or later files would take their neighbours' levels.
    files.RemoveIndex(i);
    levels.RemoveIndex(i);
  }
}
