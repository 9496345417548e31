// The type registry and the class tree: numbering, rebuilds, refusals, creation by name.
#include <gtest/gtest.h>

#include "corelib/host/Common.h"
#include "tests/support/TestDoubles.h"
#include "tests/tools/common/ToolLibraryEnv.h"
#include "tools/common/Editable.h"

using zuUtility::zuClass;
using zuUtility::zuTypeRegistry;
typedef zuClass::typeInfo_t typeInfo_t;

namespace {

// The body is a plain function pointer, so the lambdas passed in cannot capture and get the
// registry as an argument. No exception gives an empty string, which makes a missing error show up
// as a failed comparison.
std::string ErrorOf(void (*body)(zuTypeRegistry&), zuTypeRegistry& registry) {
  try {
    body(registry);
  } catch (const kyException& e) {
    return e.GetError();
  }
  return "";
}

}  // namespace

TEST(ClassTree, NumbersDepthFirstWithChildrenInReverseRegistrationOrder) {
  zuTypeRegistry registry;
  // Ends the phase in which refusals are only kept, so that an error in this test would be thrown
  // at once. The registry is local, which keeps these records away from the real types.
  registry.EndStaticRegistration();
  typeInfo_t root("Root", "", registry);
  typeInfo_t first("First", "Root", registry);
  typeInfo_t second("Second", "Root", registry);
  int inits = 0;
  registry.InitSignal().connect([&] { inits++; });
  kyTestEnv::common.printed.clear();
  registry.InitTypeTree();
  EXPECT_EQ(kyTestEnv::common.printed, "Initializing 3 classes...\n");
  // Each child goes in front of its siblings, so the walk is Root 0, Second 1, First 2. lastChild
  // is the highest number below a type, which makes ancestry a range: First's 2 lies within Root's
  // 0 to 2 but outside Second's 1 to 1.
  EXPECT_EQ(second.typeNum, 1);
  EXPECT_EQ(second.lastChild, 1);
  EXPECT_EQ(first.typeNum, 2);
  EXPECT_EQ(first.lastChild, 2);
  EXPECT_EQ(root.typeNum, 0);
  EXPECT_EQ(root.lastChild, 2);
  EXPECT_TRUE(first.IsType(root));
  EXPECT_FALSE(root.IsType(first));
  EXPECT_FALSE(first.IsType(second));
  EXPECT_EQ(inits, 1);

  registry.InitTypeTree();
  EXPECT_EQ(inits, 1) << "a second build does nothing";

  int shutdowns = 0;
  registry.ShutdownSignal().connect([&] { shutdowns++; });
  // Has to come before the rebuild: while the tree stands, InitTypeTree does nothing and Third
  // would stay without a number.
  registry.ShutdownTypeTree();
  EXPECT_EQ(shutdowns, 1);
  typeInfo_t third("Third", "Root", registry);
  registry.InitTypeTree();
  EXPECT_EQ(inits, 2);
  // The links of the first build are moved, not duplicated: each record again goes in front.
  ASSERT_EQ(root.node.GetChild()->Owner(), &third);
  ASSERT_EQ(third.node.GetSibling()->Owner(), &second);
  ASSERT_EQ(second.node.GetSibling()->Owner(), &first);
  EXPECT_EQ(first.node.GetSibling(), nullptr);
  // Four types now: Root 0, Third 1, Second 2, First 3.
  EXPECT_EQ(root.lastChild, 3);
  EXPECT_EQ(third.typeNum, 1);
}

TEST(ClassTree, SecondRootAndUnknownParentAreErrorsThatLeaveTheTreeUninitialised) {
  {
    zuTypeRegistry registry;
    registry.EndStaticRegistration();
    typeInfo_t a("A", "", registry);
    typeInfo_t b("B", "", registry);
    EXPECT_EQ(ErrorOf([](zuTypeRegistry& r) { r.InitTypeTree(); }, registry), "Cannot have more than one root class");
    EXPECT_FALSE(registry.IsTypeTreeInitialized());
  }
  zuTypeRegistry registry;
  registry.EndStaticRegistration();
  typeInfo_t a("A", "", registry);
  // The parent is given by name and looked up only when the tree is built, so constructing this
  // record succeeds and the error comes from InitTypeTree.
  typeInfo_t orphan("Orphan", "Missing", registry);
  EXPECT_EQ(ErrorOf([](zuTypeRegistry& r) { r.InitTypeTree(); }, registry), "Unknown type Missing");
  EXPECT_FALSE(registry.IsTypeTreeInitialized());
}

TEST(ClassTree, RefusalsAreKeptDuringStaticRegistrationAndThrownAfterIt) {
  // EndStaticRegistration is not called yet, so the duplicates below are refused quietly instead
  // of throwing.
  zuTypeRegistry registry;
  typeInfo_t a("zuRoad", "", registry);
  typeInfo_t twin("zuRoad", "", registry);
  typeInfo_t other("Other", "zuRoad", registry);
  registry.RegisterCreationFunction("zuRoad", new zuFunctions::zuCallableCaller0<zuClass*>([] { return nullptr; }));
  registry.RegisterCreationFunction("zuRoad", new zuFunctions::zuCallableCaller0<zuClass*>([] { return nullptr; }));
  // zuRoad and Other; twin is the one refused.
  EXPECT_EQ(registry.GetTypes().size(), 2u) << "the refused record stays out of the list";
  // Two refusals have happened by now, the twin and the second creation function, and only the
  // earlier one is returned.
  EXPECT_EQ(registry.EndStaticRegistration(), "Type 'zuRoad' is already defined") << "the first refusal is kept";
  EXPECT_EQ(ErrorOf([](zuTypeRegistry& r) { typeInfo_t late("zuRoad", "", r); }, registry),
            "Type 'zuRoad' is already defined");
  EXPECT_EQ(ErrorOf(
                [](zuTypeRegistry& r) {
                  r.RegisterCreationFunction("zuRoad",
                                             new zuFunctions::zuCallableCaller0<zuClass*>([] { return nullptr; }));
                },
                registry),
            "Type zuRoad already has a creation function defined");
}

TEST(ClassTree, CreationByNameIsExactAndRunsThePostCreationOnce) {
  EndToolRegistration();
  // Empties the warnings left by earlier tests, since the text below is compared as a whole.
  kyTestEnv::common.TakeWarnings();
  EXPECT_EQ(zuClass::CreateInstance("zunamed"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(zuUtility::CreateClassByName("zuEditable"), nullptr);
  // CreateInstance gives one line for its failure, while CreateClassByName adds a line of its own
  // after it, which makes three for the two calls.
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
            "Type 'zunamed' doesn't have a creation function defined\n"
            "Type 'zuEditable' doesn't have a creation function defined\n"
            "Could not create class of type 'zuEditable'\n");
  // A reader that runs the set-up again after creation must not publish "name" twice.
  std::unique_ptr<zuClass> named(zuUtility::CreateClassByName("zuNamed"));
  ASSERT_NE(named, nullptr);
  // Creation has already run the set-up once, so this is the second time; the single property
  // counted below shows that it is not repeated.
  named->RunPostCreate();
  auto* editable = static_cast<zuUtility::zuEditable*>(named.get());
  ASSERT_EQ(editable->GetPropertyInfos().Num(), 1);
  EXPECT_STREQ(editable->GetPropertyInfos()[0]->GetKey(), "name");
  EXPECT_TRUE(named->IsType(zuUtility::zuEditable::Type));
  EXPECT_FALSE(named->IsType(zuUtility::zuDictionary::Type));
}
