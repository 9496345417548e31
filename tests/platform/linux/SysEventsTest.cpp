// The system event pool and queue of the system-services object.
#include <gtest/gtest.h>

#include <cstring>

#include "corelib/memory/Heap.h"
#include "platform/linux/SysLocal.h"

// Drives a local kySysLocal through its event calls. QueueEvent appends, GetEvent shows the oldest
// event without removing it, and FreeEvent releases the record and moves the queue on, so a reader
// must free one event to reach the next. EventsInUse counts live records, EventsAllocated the size
// of the pool behind them.
TEST(SysEvents, QueueIsFirstInFirstOutAndFreeingAdvancesIt) {
  kySysLocal s;
  EXPECT_EQ(s.GetEvent(), nullptr);
  s.QueueEvent(SE_KEY, 1, 1, 0, nullptr);
  s.QueueEvent(SE_KEY, 2, 0, 0, nullptr);
  s.QueueEvent(SE_MOUSE, 3, -4, 0, nullptr);
  sysEvent_t* first = s.GetEvent();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->evValue, 1);
  EXPECT_EQ(s.GetEvent(), first) << "GetEvent leaves the event queued";
  s.FreeEvent(first);
  sysEvent_t* second = s.GetEvent();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->evValue, 2);
  s.FreeEvent(second);
  sysEvent_t* third = s.GetEvent();
  EXPECT_EQ(third->evType, SE_MOUSE);
  EXPECT_EQ(third->evValue2, -4);
  s.FreeEvent(third);
  EXPECT_EQ(s.GetEvent(), nullptr);
  EXPECT_EQ(s.EventsInUse(), 0);
}

TEST(SysEvents, MadeEventsAreNotQueued) {
  kySysLocal s;
  sysEvent_t* key = s.MakeKeyEvent(65, true);
  EXPECT_EQ(key->evType, SE_KEY);
  EXPECT_EQ(key->evValue, 65);
  EXPECT_EQ(key->evValue2, 1);
  sysEvent_t* ch = s.MakeCharEvent('x');
  EXPECT_EQ(ch->evType, SE_CHAR);
  // A character travels in evValue2 with evValue left 0, while a key event has its code in evValue
  // and 1 for pressed in evValue2.
  EXPECT_EQ(ch->evValue, 0);
  EXPECT_EQ(ch->evValue2, 'x');
  EXPECT_EQ(s.GetEvent(), nullptr);
  s.FreeEvent(key);
  s.FreeEvent(ch);
  EXPECT_EQ(s.EventsInUse(), 0);
}

TEST(SysEvents, PoolGrowsByBlocksOf128) {
  kySysLocal s;
  // One event more than a block holds: the 129th needs a second block, so 2 * 128 = 256 records
  // are allocated.
  for (int i = 0; i < 129; i++) {
    s.QueueEvent(SE_KEY, i, 1, 0, nullptr);
  }
  EXPECT_EQ(s.EventsAllocated(), 256);
  EXPECT_EQ(s.EventsInUse(), 129);
  for (int i = 0; i < 129; i++) {
    sysEvent_t* ev = s.GetEvent();
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->evValue, i);
    s.FreeEvent(ev);
  }
  EXPECT_EQ(s.EventsAllocated(), 256) << "records stay in the pool until the events are cleared";
  s.ClearEvents();
  EXPECT_EQ(s.EventsAllocated(), 0);
}

// The attached text stays valid until the record is reused; ClearEvents frees it (ASan checks).
TEST(SysEvents, ConsoleLineDataLivesUntilTheRecordIsReusedOrCleared) {
  kySysLocal s;
  // From Mem_Alloc because ClearEvents frees it; six bytes hold the five characters and the
  // closing NUL.
  char* text = static_cast<char*>(Mem_Alloc(6));
  memcpy(text, "quit\n", 6);
  s.QueueEvent(SE_CONSOLE, 0, 0, 6, text);
  sysEvent_t* ev = s.GetEvent();
  s.FreeEvent(ev);
  EXPECT_STREQ(static_cast<const char*>(ev->evPtr), "quit\n");
  s.ClearEvents();
}
