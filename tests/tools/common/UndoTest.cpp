// Undo sessions over editables' property values: undo, redo, the newest numbers and the listeners.
#include <gtest/gtest.h>

#include "tests/tools/common/SampleEditable.h"
#include "tools/common/Undo.h"

namespace {

// Counts notifications only; the tests compare the total after each group of steps.
struct kyCountingListener : zuUndo::zuUndoListener {
  void OnUndoChanged(zuUndo::zuUndoManager&) override { calls++; }
  int calls = 0;
};

}  // namespace

TEST(UndoManager, UndoAndRedoRestoreEachPropertyEdit) {
  kySampleEditable object;  // outlives the manager's records
  zuUndo::zuUndoManagerLocal undo;
  kyCountingListener listener;
  undo.RegisterListener(&listener);
  object.count.Set(1);
  object.label.Set("first");

  zuUndo::undoSession_t s = undo.BeginSession("Set count");
  ASSERT_NE(s, zuUndo::INVALID_UNDO_SESSION);
  // Only one session can be open at a time. The refused call leaves the first one intact, and s is
  // still used below.
  EXPECT_EQ(undo.BeginSession("nested"), zuUndo::INVALID_UNDO_SESSION);
  // Record comes before the edit, so that the state to return to is the one with count 1.
  undo.Record(s, &object, zuUndo::UNDO_PROPERTIES);
  object.count.Set(2);
  undo.EndSession(s);

  // Two properties change in one session, so a single undo must bring back both label "first" and
  // count 2.
  s = undo.BeginSession("Rename");
  undo.Record(s, &object, zuUndo::UNDO_PROPERTIES);
  object.label.Set("second");
  object.count.Set(3);
  undo.EndSession(s);
  // One call for each ended session; the refused BeginSession and the Record calls add none.
  EXPECT_EQ(listener.calls, 2);

  kyStr name;
  // Sessions are numbered from 0, so "Rename" is 1, and -1 means there is none.
  EXPECT_EQ(undo.GetNewestUndo(&name), 1);
  EXPECT_EQ(name, "Rename");
  EXPECT_EQ(undo.GetNewestRedo(&name), -1);

  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(object.label.Get(), "first");
  EXPECT_EQ(object.count.Get(), 2);
  EXPECT_EQ(undo.GetNewestUndo(&name), 0);
  EXPECT_EQ(name, "Set count");
  EXPECT_EQ(undo.GetNewestRedo(&name), 1);
  EXPECT_EQ(name, "Rename");
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(object.count.Get(), 1);
  EXPECT_FALSE(undo.Undo());
  EXPECT_EQ(undo.GetNewestUndo(), -1);

  ASSERT_TRUE(undo.Redo());
  ASSERT_TRUE(undo.Redo());
  EXPECT_EQ(object.label.Get(), "second");
  EXPECT_EQ(object.count.Get(), 3);
  EXPECT_FALSE(undo.Redo());
  // Two ended sessions, two undos and two redos make 6. The Undo and Redo that returned false told
  // nobody.
  EXPECT_EQ(listener.calls, 6);

  // A new edit after an undo ends the redo.
  undo.Undo();
  // The undo before this left only "Set count", so the new session takes number 1, which "Rename"
  // had, and "Rename" can no longer be redone.
  s = undo.BeginSession("Scale");
  undo.Record(s, &object, zuUndo::UNDO_PROPERTIES);
  object.scale.Set(2.0f);
  undo.EndSession(s);
  EXPECT_EQ(undo.GetNewestRedo(), -1);
  EXPECT_EQ(undo.GetNewestUndo(&name), 1);
  EXPECT_EQ(name, "Scale");
  // The undo and the ended session bring 6 to 8.
  EXPECT_EQ(listener.calls, 8);
  undo.UnregisterListener(&listener);
  // The undo still works without a listener: scale returns to 0 while the count stays at 8.
  undo.Undo();
  EXPECT_EQ(listener.calls, 8);
  EXPECT_EQ(object.scale.Get(), 0.0f);
}

TEST(UndoManager, OtherFlagsLeaveThePropertiesAlone) {
  kySampleEditable object;
  zuUndo::zuUndoManagerLocal undo;
  zuUndo::undoSession_t s = undo.BeginSession("Move");
  // Without UNDO_PROPERTIES the record holds no property values. The session still counts as one
  // to undo, so Undo returns true and count keeps its 5.
  undo.Record(s, &object, 1);
  object.count.Set(5);
  undo.EndSession(s);
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(object.count.Get(), 5);
}
