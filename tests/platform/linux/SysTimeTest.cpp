// Calendar texts of the system-services object.
#include <gtest/gtest.h>

#include "corelib/host/CVar.h"
#include "platform/linux/SysLocal.h"

// Fills calendar records by hand and compares the text sysLocal makes of them, midnight and noon
// included.
extern kyCVar sys_lang;

TEST(SysLocalizedTime, EnglishUsesA12HourClock) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  const Case cases[] = {
      {14, 7, "03/05/2008\t02:07pm"},
      {0, 0, "03/05/2008\t12:00am"},
      {12, 0, "03/05/2008\t12:00pm"},
      {13, 5, "03/05/2008\t01:05pm"},
  };
  for (const Case& c : cases) {
    sysTime_t t = {};
    // Years count from 1900 and months from 0: 108 and 2 print as 2008 and 03.
    t.tm_year = 108;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    EXPECT_STREQ(sysLocal.TimeToLocalizedString(t), c.text);
  }
}

// The day is printed unshifted, so 0 stays 00.
TEST(SysLocalizedTime, AllZeroRecordInEnglish) {
  sysTime_t t = {};
  EXPECT_STREQ(sysLocal.TimeToLocalizedString(t), "01/00/1900\t12:00am");
}
