// Registered record pools: record types whose allocations come from a pool owned by one block
// manager per type, registered so that all pools can be reported, compacted and shut down together.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/containers/List.h"

class kyCmdArgs;

// No lock: every registered pool is used by one thread at a time.
struct zuLockingPolicy_None {};

extern const char* const zuPoolAllocator_DefaultIdentifier;  // "zuPoolAllocator"
extern const char* const zuPoolAllocator_kyToken;            // "kyToken"

// The pool of one record type. A slot is a free-list link followed by the record; a pool block is
// N slots followed by the link to the next pool block.
struct zuPool {
  char* blocks = nullptr;
  char* freeList = nullptr;
  int total = 0;
  int inUse = 0;
  uint32_t releaseCount = 0;

  void* Alloc(int recordSize, int perBlock);
  void Free(void* memory);
  // Gives back every pool block all of whose slots are free; returns the bytes given back.
  size_t Compact(int recordSize, int perBlock);
  void Clear(int recordSize, int perBlock);
};

class zuDynamicBlockManagerBase {
public:
  virtual ~zuDynamicBlockManagerBase() = default;
  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  virtual void PrintInfo() = 0;
  virtual void AccumulateMemory(size_t& totalBytes, size_t& freeBytes) = 0;
  virtual const char* GetName() const = 0;
  virtual size_t Compact() = 0;
  virtual void Clear() = 0;
  virtual bool IsInitialized() const = 0;

  // The registry, created empty on first use.
  static kyList<zuDynamicBlockManagerBase*>& GetManagers();
  static void ShutdownAll();
  static void CompactAll();
  // Prints each manager's report when the second argument is "all", then the summary line.
  static void PrintUsage(const kyCmdArgs& args);

protected:
  void Register();
  void Unregister();
  // True in the editor plug-ins' build: a manager once shut down stays shut, its allocations
  // answer null and its releases do nothing (the plug-in's records outlive its library start-up).
  static bool ShutdownIsFinal();
  static void PrintPoolInfo(const char* name, const zuPool* pool, int recordSize);
};

template <class T, const char* const* Identifier, unsigned int N>
class zuDynamicBlockManager : public zuDynamicBlockManagerBase {
public:
  static constexpr int RECORD_SIZE = static_cast<int>((sizeof(T) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*));

  // The one manager of the record type, constructed and registered on first use.
  static zuDynamicBlockManager& Instance() {
    static zuDynamicBlockManager manager;
    return manager;
  }

  // A manager that goes with its module (the program's end, a plug-in's unload) frees its pool and
  // leaves the registry, so a library shutdown that runs later from the module's own exit handler
  // does not reach it.
  ~zuDynamicBlockManager() override { Shutdown(); }

  void Init() override {
    if (!pool) {
      pool = new zuPool();
    }
  }
  void Shutdown() override {
    if (pool) {
      pool->Clear(RECORD_SIZE, N);
      delete pool;
      pool = nullptr;
    }
    shutDown = true;
    Unregister();
  }
  void PrintInfo() override { PrintPoolInfo(GetName(), pool, RECORD_SIZE); }
  void AccumulateMemory(size_t& totalBytes, size_t& freeBytes) override {
    if (pool) {
      totalBytes += static_cast<size_t>(pool->total) * RECORD_SIZE;
      freeBytes += static_cast<size_t>(pool->total - pool->inUse) * RECORD_SIZE;
    }
  }
  const char* GetName() const override { return *Identifier; }
  size_t Compact() override { return pool ? pool->Compact(RECORD_SIZE, N) : 0; }
  void Clear() override {
    if (pool) {
      pool->Clear(RECORD_SIZE, N);
    }
  }
  bool IsInitialized() const override { return pool != nullptr; }

  // A manager shut down gets a fresh pool on its next use, outside the registry (unless its
  // shutdown is final).
  void* Alloc() {
    if (!pool && shutDown && ShutdownIsFinal()) {
      return nullptr;
    }
    Init();
    return pool->Alloc(RECORD_SIZE, N);
  }
  void Free(void* memory) {
    if (!pool && shutDown && ShutdownIsFinal()) {
      return;
    }
    Init();
    pool->Free(memory);
  }
  const zuPool* GetPool() const { return pool; }

private:
  zuDynamicBlockManager() {
    Init();
    Register();
  }
  zuPool* pool = nullptr;
  bool shutDown = false;
};

// The class-level allocation and release of a pooled record type.
template <class T, const char* const* Identifier, unsigned int N, class Policy = zuLockingPolicy_None>
class zuPoolAllocator {
public:
  typedef zuDynamicBlockManager<T, Identifier, N> Manager;
  static void* Alloc() { return Manager::Instance().Alloc(); }
  static void Free(void* memory) { Manager::Instance().Free(memory); }
};
