// The undo manager: named sessions of saved object states, undo and redo.
#include "tools/common/Undo.h"

#include <algorithm>

namespace zuUndo {

// Only one session can be open. Sessions from numDone on are dropped first, so the new one lands
// at index numDone: with 3 sessions and numDone 1, two are forgotten and the handle is 1. They
// stay lost even if the new session ends empty.
undoSession_t zuUndoManagerLocal::BeginSession(const char* name) {
  if (open != INVALID_UNDO_SESSION) {
    return INVALID_UNDO_SESSION;
  }
  // A new edit ends what could be redone.
  while (static_cast<int>(sessions.size()) > numDone) {
    Forget(sessions.back());
    sessions.pop_back();
  }
  session_t session;
  session.name = name ? name : "";
  sessions.push_back(std::move(session));
  open = static_cast<undoSession_t>(sessions.size() - 1);
  return open;
}

// Call it before changing the object. Keys come from one counter shared by all objects, so each
// saved state has its own.
void zuUndoManagerLocal::Record(undoSession_t session, zuUndoable* object, int flags) {
  if (session == INVALID_UNDO_SESSION || session != open || !object) {
    return;
  }
  const int32_t key = nextKey++;
  object->SaveUndoState(key, flags);
  sessions[session].records.push_back({object, flags, key, -1});
}

void zuUndoManagerLocal::EndSession(undoSession_t session) {
  if (session == INVALID_UNDO_SESSION || session != open) {
    return;
  }
  open = INVALID_UNDO_SESSION;
  // A session that recorded nothing is removed, so undo never has an empty step. Otherwise numDone
  // moves past the session and makes it undoable.
  if (sessions[session].records.empty()) {
    sessions.pop_back();
  } else {
    numDone = static_cast<int>(sessions.size());
  }
  Tell();
}

bool zuUndoManagerLocal::Undo() {
  if (open != INVALID_UNDO_SESSION || numDone == 0) {
    return false;
  }
  session_t& session = sessions[numDone - 1];
  // Backwards, because an object may be recorded twice. With before keys 0 and 1, record 1 saves
  // the final state and restores the middle one, then record 0 saves the middle state and restores
  // the first.
  for (auto r = session.records.rbegin(); r != session.records.rend(); ++r) {
    // Saved on the first undo only; later undos of the session reuse the key.
    if (r->afterKey < 0) {
      r->afterKey = nextKey++;
      r->object->SaveUndoState(r->afterKey, r->flags);
    }
    r->object->RestoreUndoState(r->beforeKey, r->flags);
  }
  numDone--;
  Tell();
  return true;
}

bool zuUndoManagerLocal::Redo() {
  if (open != INVALID_UNDO_SESSION || numDone >= static_cast<int>(sessions.size())) {
    return false;
  }
  session_t& session = sessions[numDone];
  // Forwards, the reverse of Undo. Each afterKey is set by now, since a session becomes redoable
  // only through Undo.
  for (record_t& r : session.records) {
    r.object->RestoreUndoState(r.afterKey, r.flags);
  }
  numDone++;
  Tell();
  return true;
}

int zuUndoManagerLocal::GetNewestUndo(kyStr* name) const {
  if (numDone == 0) {
    if (name) name->Clear();
    return -1;
  }
  if (name) *name = sessions[numDone - 1].name;
  return numDone - 1;
}

int zuUndoManagerLocal::GetNewestRedo(kyStr* name) const {
  // An open session sits at index numDone but is not redoable, hence the second test.
  if (numDone >= static_cast<int>(sessions.size()) || (open != INVALID_UNDO_SESSION && numDone == open)) {
    if (name) name->Clear();
    return -1;
  }
  if (name) *name = sessions[numDone].name;
  return numDone;
}

void zuUndoManagerLocal::RegisterListener(zuUndoListener* listener) {
  if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
    listeners.push_back(listener);
  }
}

void zuUndoManagerLocal::UnregisterListener(zuUndoListener* listener) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// Calls into every recorded object, so those must still be alive, also when the destructor runs
// this. Listeners are not told.
void zuUndoManagerLocal::Clear() {
  for (session_t& s : sessions) {
    Forget(s);
  }
  sessions.clear();
  numDone = 0;
  open = INVALID_UNDO_SESSION;
}

void zuUndoManagerLocal::Forget(session_t& session) {
  for (record_t& r : session.records) {
    r.object->ForgetUndoState(r.beforeKey, r.flags);
    if (r.afterKey >= 0) {
      r.object->ForgetUndoState(r.afterKey, r.flags);
    }
  }
  session.records.clear();
}

void zuUndoManagerLocal::Tell() {
  // The copy lets a listener register or unregister during the callback without upsetting the
  // loop; one removed that way is still called in this round.
  const std::vector<zuUndoListener*> copy = listeners;
  for (zuUndoListener* l : copy) {
    l->OnUndoChanged(*this);
  }
}

}  // namespace zuUndo
