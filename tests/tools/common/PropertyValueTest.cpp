// Property values and tables: what Set calls and refuses, copies, callback slots, table keys.
#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <string>
#include <vector>

#include "tests/support/TestDoubles.h"
#include "tools/common/PropertyTable.h"

using namespace zuProperties;
using Changed = zuFunctions::zuCallableCaller2<void, const int&, const int&>;
using Validator = zuFunctions::zuCallableCaller1<bool, const int&>;

namespace {

// One log for validators and callbacks together, so that their order relative to each other can be
// compared.
std::vector<std::string> calls;
// Bound with a name in front, so that two callbacks on one value can be told apart: "a", 5 and 7
// give "a:5->7".
void Record(const char* who, const int& oldValue, const int& newValue) {
  calls.push_back(std::string(who) + ":" + std::to_string(oldValue) + "->" + std::to_string(newValue));
}
// Logs before answering, so a refusal is seen as a call that was made and not as a validator left
// out.
bool Refuse(const int&) {
  calls.push_back("refused");
  return false;
}
bool Accept(const int&) {
  calls.push_back("asked");
  return true;
}

}  // namespace

TEST(PropertyValue, SetObeysFlagsValidatorsAndEquality) {
  using namespace boost::placeholders;
  struct Case {
    const char* what;
    int flags;
    bool refusingValidator;
    int newValue;
    int expectedValue;
    std::vector<std::string> expectedCalls;
  };
  // All cases start from 5. In the third, Accept is asked, Refuse says no, the value stays 5 and
  // neither callback runs. In the fifth the same refusing validator is present, but PVF_VALIDATE
  // is clear, so it is not asked and 7 is stored.
  const Case cases[] = {
      {"equal value calls nothing", PVF_NOTIFY | PVF_VALIDATE, false, 5, 5, {}},
      {"change asks, then tells in order", PVF_NOTIFY | PVF_VALIDATE, false, 7, 7, {"asked", "a:5->7", "b:5->7"}},
      {"refusing validator keeps the value", PVF_NOTIFY | PVF_VALIDATE, true, 7, 5, {"asked", "refused"}},
      {"read-only keeps the value", PVF_NOTIFY | PVF_VALIDATE | PVF_READONLY, false, 7, 5, {}},
      {"without bit 1 no validator is asked", PVF_NOTIFY, true, 7, 7, {"a:5->7", "b:5->7"}},
      {"without bit 0 nobody is told", PVF_VALIDATE, false, 7, 7, {"asked"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zuPropertyValue<int> value(5);
    EXPECT_EQ(value.GetFlags(), PVF_NOTIFY | PVF_VALIDATE) << "a new value tells and asks";
    // Replaces the default flags as a whole, so a case names each bit it wants set.
    value.SetFlags(c.flags);
    // Accept goes in before Refuse, and the order of the expected "asked", "refused" depends on
    // it.
    value.AddValidator(Validator(&Accept));
    if (c.refusingValidator) value.AddValidator(Validator(&Refuse));
    value.AddChangeCallback(Changed(boost::bind(&Record, "a", _1, _2)));
    value.AddChangeCallback(Changed(boost::bind(&Record, "b", _1, _2)));
    // Cleared right before the call under test, so that entries of the previous case do not count.
    calls.clear();
    value.Set(c.newValue);
    EXPECT_EQ(value.Get(), c.expectedValue);
    EXPECT_EQ(calls, c.expectedCalls);
  }
}

TEST(PropertyValue, CopyKeepsValueAndFlagsButNotTheLists) {
  zuPropertyValue<kyStr> original(kyStr("text"));
  original.SetFlags(PVF_READONLY | PVF_NOTIFY);
  original.AddChangeCallback(zuFunctions::zuCallableCaller2<void, const kyStr&, const kyStr&>(
      [](const kyStr&, const kyStr&) { calls.push_back("told"); }));
  // The lists stay with the original: whoever registered there is not told about changes to the
  // copy. Flags do travel, so a copy of a read-only value is read-only too.
  zuPropertyValue<kyStr> copy(original);
  EXPECT_EQ(copy.Get(), "text");
  EXPECT_EQ(copy.GetFlags(), PVF_READONLY | PVF_NOTIFY);
  EXPECT_EQ(copy.NumChangeCallbacks(), 0);
  EXPECT_EQ(copy.NumValidators(), 0);
}

TEST(PropertyValue, AddChangeCallbackReusesTheFirstEmptySlot) {
  zuPropertyValue<int> value;
  EXPECT_EQ(value.AddChangeCallback(Changed([](const int&, const int&) {})), 0);
  EXPECT_EQ(value.AddChangeCallback(Changed([](const int&, const int&) {})), 1);
  EXPECT_EQ(value.AddChangeCallback(Changed([](const int&, const int&) {})), 2);
  // Removing leaves a hole instead of moving later entries down, so the numbers others hold stay
  // good. Slot 1 is freed before slot 0, yet 0 is handed out first: the lowest hole wins, not the
  // latest. With 0 and 1 filled again and 2 still in use, the next is 3.
  value.RemoveChangeCallback(1);
  value.RemoveChangeCallback(0);
  EXPECT_EQ(value.AddChangeCallback(Changed([](const int&, const int&) {})), 0);
  EXPECT_EQ(value.AddChangeCallback(Changed([](const int&, const int&) {})), 1);
  EXPECT_EQ(value.AddChangeCallback(Changed([](const int&, const int&) {})), 3);
}

TEST(PropertyTable, KeysAreLoweredAndATakenNameWarns) {
  zuPropertyTable table;
  zuPropertyValue<int> count;
  zuPropertyValue<float> other;
  ASSERT_NE(table.Add("closeEngineOnExit", count), nullptr);
  EXPECT_EQ(table[0].name, "closeengineonexit");
  EXPECT_EQ(table.Find("CLOSEENGINEONEXIT"), &table[0]);
  // The two spellings lower to the same key, and both values are int, so Add returns the present
  // entry instead of a second one.
  EXPECT_EQ(table.Add("CloseEngineOnExit", count), &table[0]) << "same name and type: the entry is reused";
  EXPECT_EQ(table.Num(), 1);
  kyTestEnv::common.TakeWarnings();
  // The entry is an int and this value a float. Add returns null, the warning names the type that
  // was looked for, and the entry stays as it was.
  EXPECT_EQ(table.Add("closeEngineOnExit", other), nullptr);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "Property 'closeengineonexit' of type 'float' not found\n");
  EXPECT_EQ(table.Num(), 1);
  EXPECT_EQ(table.Find("missing", PT_INVALID, true), nullptr);
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "Property 'missing' of type '<<INVALID TYPE>>' not found\n");
}
