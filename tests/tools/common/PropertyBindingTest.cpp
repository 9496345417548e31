// A published property's binding: the accessors that stand for a value kept outside the property
// table, and the bound entry that serves without them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/common/SampleEditable.h"
#include "tools/common/PropertyInfo.h"

using zuUtility::zuPropertyInfo;

namespace {

// Values in slots of its own, as a material's parameters are, reached by the slot in the key.
struct kySlotEditable : zuUtility::zuEditable {
  // Each read is logged with the descriptor's key and the binding's name, so a test can see that
  // both arguments were passed through. SetFloat logs nothing, which keeps the log to reads alone.
  float GetFloat(const zuPropertyInfo* info, zuPropertyInfo::Wrapper* binding) {
    calls.push_back(std::string("get ") + info->GetKey() + " " + binding->GetName().c_str());
    // The key is the slot number as text: key "3" gives floats[3]. Nothing checks the range here,
    // so a key must be a number from 0 to 11; text that is no number reads as slot 0.
    return floats[std::atoi(info->GetKey())];
  }
  void SetFloat(const zuPropertyInfo* info, zuPropertyInfo::Wrapper*, float value) {
    floats[std::atoi(info->GetKey())] = value;
  }
  kyVec3 GetVec3(const zuPropertyInfo*, zuPropertyInfo::Wrapper*) { return colour; }
  void SetVec3(const zuPropertyInfo*, zuPropertyInfo::Wrapper*, const kyVec3& value) { colour = value; }
  kyStr GetString(const zuPropertyInfo*, zuPropertyInfo::Wrapper*) { return text; }
  void SetString(const zuPropertyInfo*, zuPropertyInfo::Wrapper*, const kyStr& value) { text = value; }

  float floats[12] = {};
  kyVec3 colour = kyVec3(0.0f, 0.0f, 0.0f);
  kyStr text;
  std::vector<std::string> calls;
};

}  // namespace

TEST(PropertyBinding, AccessorsStandForAValueKeptOutsideTheTable) {
  kySlotEditable object;
  zuPropertyInfo slider("3", "slider", zuProperties::PT_FLOAT, "Material Parameters/glow", "No Description.", nullptr);
  zuPropertyInfo::Wrapper binding;
  // A null entry leaves the binding with a name and nothing to serve a value from, which is why
  // both float calls below return false. The name comes back in the read log.
  binding.Bind(nullptr, "param3");
  float f = -1.0f;
  EXPECT_FALSE(binding.GetFloat(f)) << "neither accessors nor an entry";
  EXPECT_FALSE(binding.SetFloat(2.0f));

  // One descriptor serves all three kinds. Its type is PT_FLOAT, but the vec3 and string accessors
  // ignore the descriptor and use their own member.
  binding.BindFloatAccessors(&object, &slider, &kySlotEditable::GetFloat, &kySlotEditable::SetFloat);
  binding.BindVec3Accessors(&object, &slider, &kySlotEditable::GetVec3, &kySlotEditable::SetVec3);
  binding.BindStringAccessors(&object, &slider, &kySlotEditable::GetString, &kySlotEditable::SetString);
  EXPECT_TRUE(binding.SetFloat(0.25f));
  EXPECT_EQ(object.floats[3], 0.25f);
  EXPECT_TRUE(binding.GetFloat(f));
  EXPECT_EQ(f, 0.25f);
  // A single entry is expected: the GetFloat that failed came before the accessors were bound, and
  // SetFloat leaves no trace.
  EXPECT_EQ(object.calls, (std::vector<std::string>{"get 3 param3"})) << "bound with the descriptor and binding";
  kyVec3 v;
  EXPECT_TRUE(binding.SetVec3(kyVec3(1, 2, 3)));
  EXPECT_TRUE(binding.GetVec3(v));
  EXPECT_EQ(v, kyVec3(1, 2, 3));
  kyStr s;
  EXPECT_TRUE(binding.SetString("stone"));
  EXPECT_TRUE(binding.GetString(s));
  EXPECT_STREQ(s.c_str(), "stone");
}

TEST(PropertyBinding, WithoutAccessorsTheBoundEntryOfThatKindServesUnderItsOwnRules) {
  kySampleEditable object;
  // The descriptors are shared by all sample objects, so GetBinding needs the object to pick the
  // wrapper of this one.
  zuPropertyInfo::Wrapper* scale = kySampleEditable::ScaleInfo().GetBinding(&object);
  zuPropertyInfo::Wrapper* origin = kySampleEditable::OriginInfo().GetBinding(&object);
  zuPropertyInfo::Wrapper* label = kySampleEditable::LabelInfo().GetBinding(&object);
  ASSERT_TRUE(scale && origin && label);
  float f = 0.0f;
  kyVec3 v;
  kyStr s;
  EXPECT_TRUE(scale->SetFloat(1.5f));
  EXPECT_EQ(object.scale.Get(), 1.5f);
  EXPECT_TRUE(scale->GetFloat(f));
  EXPECT_EQ(f, 1.5f);
  EXPECT_TRUE(origin->SetVec3(kyVec3(4, 5, 6)));
  EXPECT_EQ(object.origin.Get(), kyVec3(4, 5, 6));
  EXPECT_TRUE(label->SetString("road"));
  EXPECT_TRUE(label->GetString(s));
  EXPECT_STREQ(s.c_str(), "road");
  // Another kind's accessors find nothing to read; a read-only value keeps what it had.
  EXPECT_FALSE(scale->GetVec3(v));
  EXPECT_FALSE(origin->SetFloat(1.0f));
  // Or-ing the bit in keeps the flags already set; SetFlags replaces the whole set.
  object.scale.SetFlags(object.scale.GetFlags() | zuProperties::PVF_READONLY);
  // True here means that a float entry took the call, not that the value changed: it is still 1.5.
  EXPECT_TRUE(scale->SetFloat(9.0f));
  EXPECT_EQ(object.scale.Get(), 1.5f);
}
