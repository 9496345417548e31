// Undo: objects that save, restore and forget their state under int keys, and the undo manager
// that records them in named sessions and runs undo and redo over them.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/text/Str.h"

namespace zuUndo {

// The flag bit of an editable's property values.
constexpr int32_t UNDO_PROPERTIES = 4;

class zuUndoable {
public:
  virtual ~zuUndoable() = default;
  virtual void SaveUndoState(int key, int flags) = 0;
  virtual void RestoreUndoState(int key, int flags) = 0;
  virtual void ForgetUndoState(int key, int flags) = 0;
};

class zuUndoManager;

class zuUndoListener {
public:
  virtual void OnUndoChanged(zuUndoManager& manager) = 0;

protected:
  ~zuUndoListener() = default;
};

typedef int32_t undoSession_t;
constexpr undoSession_t INVALID_UNDO_SESSION = -1;

class zuUndoManager {
public:
  virtual ~zuUndoManager() = default;
  // Opens a session; the invalid handle when one is open already.
  virtual undoSession_t BeginSession(const char* name) = 0;
  // Saves the object's state now, before the change; the object must outlive the record.
  virtual void Record(undoSession_t session, zuUndoable* object, int flags) = 0;
  virtual void EndSession(undoSession_t session) = 0;
  virtual bool Undo() = 0;
  virtual bool Redo() = 0;
  // Number of the newest session that undo (redo) would run, -1 for none; its name when asked.
  virtual int GetNewestUndo(kyStr* name = nullptr) const = 0;
  virtual int GetNewestRedo(kyStr* name = nullptr) const = 0;
  virtual void RegisterListener(zuUndoListener* listener) = 0;
  virtual void UnregisterListener(zuUndoListener* listener) = 0;
  // Forgets every session.
  virtual void Clear() = 0;
};

class zuUndoManagerLocal final : public zuUndoManager {
public:
  zuUndoManagerLocal() = default;
  ~zuUndoManagerLocal() override { Clear(); }
  zuUndoManagerLocal(const zuUndoManagerLocal&) = delete;
  zuUndoManagerLocal& operator=(const zuUndoManagerLocal&) = delete;

  undoSession_t BeginSession(const char* name) override;
  void Record(undoSession_t session, zuUndoable* object, int flags) override;
  void EndSession(undoSession_t session) override;
  bool Undo() override;
  bool Redo() override;
  int GetNewestUndo(kyStr* name = nullptr) const override;
  int GetNewestRedo(kyStr* name = nullptr) const override;
  void RegisterListener(zuUndoListener* listener) override;
  void UnregisterListener(zuUndoListener* listener) override;
  void Clear() override;

private:
  struct record_t {
    zuUndoable* object;
    int32_t flags;
    int32_t beforeKey;
    int32_t afterKey;  // -1 until the first undo saves the state after the change
  };
  struct session_t {
    kyStr name;
    std::vector<record_t> records;
  };
  void Forget(session_t& session);
  void Tell();

  std::vector<session_t> sessions;
  int numDone = 0;  // sessions[0 .. numDone - 1] can be undone, the rest redone
  undoSession_t open = INVALID_UNDO_SESSION;
  int32_t nextKey = 0;
  std::vector<zuUndoListener*> listeners;
};

}  // namespace zuUndo
