// The cloud layers' material parameter properties and the counted pointer, without a host: which
// slots give properties, the accessors' checks, copies that own what they publish, and counters.
#include <gtest/gtest.h>

#include <memory>

#include "framework/decls/types/DeclAtmosphere.h"
#include "renderer/Material.h"
#include "tools/caelix/ParameterEditable.h"
#include "tools/caelix/SmartPtr.h"

namespace {

// The tests change both fields directly. The accessors ask the owner again at each use, so a new
// layer takes effect on bindings that already exist. The initial -1 means that no layer is
// selected.
struct Owner : zuParameterOwner {
  int SelectedLayer() const override { return layer; }
  zuDeclAtmosphere* EditedAtmosphere() const override { return atmosphere; }
  int layer = -1;
  zuDeclAtmosphere* atmosphere = nullptr;
};

// A material with a float at slot 0, colours at 3 and 10, an unnamed slot 5.
std::unique_ptr<kyMaterial> SkyMaterial() {
  auto m = std::make_unique<kyMaterial>();
  m->parms[0].name = "density";
  // Judging by the range expected below, values[1] is the lower bound and values[2] the upper one:
  // -1 and 3 become "-1.0000|3.0000|".
  m->parms[0].values[0] = 0.5f, m->parms[0].values[1] = -1.0f, m->parms[0].values[2] = 3.0f;
  m->parms[3].name = "tint";
  m->parms[3].type = 1;
  m->parms[10].name = "glow";
  m->parms[10].type = 1;
  return m;
}

}  // namespace

TEST(ParameterEditable, NamedSlotsBecomeSlidersAndColoursWithinTheTwelveParameters) {
  std::unique_ptr<kyMaterial> material = SkyMaterial();
  zuParameterEditable e;
  e.SetMaterial(material.get());
  ASSERT_NE(e.Descriptor(0), nullptr);
  EXPECT_STREQ(e.Descriptor(0)->GetWidget(), "slider");
  EXPECT_STREQ(e.Descriptor(0)->GetPath(), "Material Parameters/density");
  // The key is the slot number as text; the accessors get their slot back from it, which is why a
  // malformed key matters further down.
  EXPECT_STREQ(e.Descriptor(0)->GetKey(), "0");
  EXPECT_STREQ(e.Descriptor(0)->GetMetaDataValue("range"), "-1.0000|3.0000|");
  EXPECT_STREQ(e.Descriptor(0)->GetMetaDataValue("step"), "0.0200");
  EXPECT_STREQ(e.Descriptor(0)->GetMetaDataValue("digits"), "4");
  ASSERT_NE(e.Descriptor(3), nullptr);
  EXPECT_STREQ(e.Descriptor(3)->GetWidget(), "color");
  EXPECT_EQ(e.Descriptor(3)->GetValueType(), 6);
  EXPECT_STREQ(e.Descriptor(3)->GetBinding(&e)->GetName().c_str(), "param3");
  EXPECT_EQ(e.Descriptor(5), nullptr) << "no name, no property";
  EXPECT_EQ(e.Descriptor(10), nullptr) << "a colour at slot 10 would pass the twelfth parameter";
  // Four slots are set aside in the material's description, but only "density" and "tint" qualify:
  // 5 has no name and 10 does not fit.
  EXPECT_EQ(e.GetPropertyInfos().Num(), 2);
  e.SetMaterial(nullptr);
  EXPECT_EQ(e.GetPropertyInfos().Num(), 0) << "the old properties go";
}

TEST(ParameterEditable, AccessorsWorkOnTheOwnersSelectedLayerAndRefuseSlotsOutsideTheTwelve) {
  std::unique_ptr<kyMaterial> material = SkyMaterial();
  zuDeclAtmosphere atmosphere;
  // Eleven layers make index 10 valid, so the test reaches the last one.
  for (int i = 0; i < 11; i++) atmosphere.cloudLayers.Append(zuCloudLayer());
  Owner owner;
  owner.atmosphere = &atmosphere;
  zuParameterEditable e(&owner);
  e.SetMaterial(material.get());
  zuUtility::zuPropertyInfo* tint = e.Descriptor(3);
  zuUtility::zuPropertyInfo::Wrapper* binding = tint->GetBinding(&e);
  // The write is tried first and `modified` read after it. The check accepts either a refused
  // write or one that reports success but leaves the atmosphere unmodified.
  EXPECT_FALSE(binding->SetVec3(kyVec3(1.0f, 2.0f, 3.0f)) && atmosphere.modified) << "no layer selected";
  owner.layer = 10;
  ASSERT_TRUE(binding->SetVec3(kyVec3(1.0f, 2.0f, 3.0f)));
  // A colour fills three parameters in a row: slot 3 covers 3, 4 and 5, so the third component,
  // 3.0, lands in parms[5].
  EXPECT_EQ(atmosphere.cloudLayers[10].parms[5], 3.0f) << "the eleventh layer's colour is written";
  EXPECT_TRUE(atmosphere.modified);
  kyVec3 read(0.0f, 0.0f, 0.0f);
  ASSERT_TRUE(binding->GetVec3(read));
  EXPECT_EQ(read, kyVec3(1.0f, 2.0f, 3.0f));
  // A descriptor for slot 10 (not made by the page) is refused by the accessors.
  zuUtility::zuPropertyInfo past("10", "color", 6, "Material Parameters/past", "", nullptr);
  // A marker in the last valid parameter. A colour at slot 10 would need 10, 11 and 12 where the
  // indices end at 11, so a write without the range check would turn this 7 into a 9.
  atmosphere.cloudLayers[10].parms[11] = 7.0f;
  EXPECT_EQ(e.GetVec3(&past, nullptr), kyVec3(0.0f, 0.0f, 0.0f));
  e.SetVec3(&past, nullptr, kyVec3(9.0f, 9.0f, 9.0f));
  EXPECT_EQ(atmosphere.cloudLayers[10].parms[11], 7.0f);
  // A key that does not parse as a number has to read as 0 and not pick some slot.
  zuUtility::zuPropertyInfo notANumber("x1", "slider", 1, "Material Parameters/x", "", nullptr);
  EXPECT_EQ(e.GetFloat(&notANumber, nullptr), 0.0f);
}

TEST(ParameterEditable, ACopyPublishesDescriptorsAndBindingsOfItsOwn) {
  std::unique_ptr<kyMaterial> material = SkyMaterial();
  auto original = std::make_unique<zuParameterEditable>();
  original->SetMaterial(material.get());
  // The clone belongs to the caller, hence the unique_ptr. It comes back as the base class and is
  // cast to reach Descriptor().
  std::unique_ptr<zuUtility::zuClass> copied(original->Clone());
  auto* copy = static_cast<zuParameterEditable*>(copied.get());
  ASSERT_NE(copy->Descriptor(0), nullptr);
  EXPECT_NE(copy->Descriptor(0), original->Descriptor(0));
  EXPECT_NE(copy->Descriptor(0)->GetBinding(copy), nullptr);
  EXPECT_STREQ(copy->GetClassname(), "zuParameterEditable");
  // Each goes with its own; the sanitizer reports a second delete of a shared one.
  original.reset();
  // Read after the original is gone: a path still held by the original's descriptor would be freed
  // memory at this point.
  EXPECT_STREQ(copy->Descriptor(3)->GetPath(), "Material Parameters/tint");
  copied.reset();
}

TEST(SmartPtr, CopiesShareOneCountAndTheLastReleaseCleansUp) {
  struct Counted {
    // The counter lives outside the object, since it has to be read after the object's destructor
    // has run.
    explicit Counted(int* deaths) : deaths(deaths) {}
    virtual ~Counted() { (*deaths)++; }
    int* deaths;
  };
  int deaths = 0;
  // The pool is shared by the whole process, so the test compares with this starting value and
  // does not expect zero.
  const int before = zuSmartPointers::zuCounterPool::InUse();
  {
    zuSmartPtr<Counted> a(new Counted(&deaths));
    zuSmartPtr<Counted> b = a;
    EXPECT_EQ(a.UseCount(), 2);
    // The count falls from 2 to 1 and the object lives on through b, which deletes it when the
    // inner scope closes.
    a.Release();
    EXPECT_FALSE(a);
    a.Release();
    EXPECT_EQ(b.UseCount(), 1) << "a second release of a released pointer does nothing";
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(zuSmartPointers::zuCounterPool::InUse(), before);
  std::vector<zuSmartPtr<Counted>> many;
  // Two blocks hold 32 counters, so 40 force a third. The vector also moves its elements as it
  // grows, which must neither lose nor add a count.
  for (int i = 0; i < 40; i++) many.emplace_back(new Counted(&deaths));
  EXPECT_EQ(zuSmartPointers::zuCounterPool::InUse(), before + 40) << "past two blocks of 16";
  many.clear();
  // One from the inner scope plus the 40 of the vector.
  EXPECT_EQ(deaths, 41);
  EXPECT_EQ(zuSmartPointers::zuCounterPool::InUse(), before);
}
