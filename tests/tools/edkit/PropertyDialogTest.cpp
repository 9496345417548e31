// The property dialog over selected editables: items from the descriptors they share, texts from
// their values, a user's edit written back to every object through the notification.
#include <string>
#include <vector>

#include "tests/tools/common/SampleEditable.h"
#include "tests/tools/edkit/EdKitFixture.h"
#include "tools/edkit/Module.h"
#include "tools/edkit/PropertyDialog.h"

TEST_F(EdKitTest, AnEditedItemIsWrittenToEverySelectedObject) {
  Start();
  AFX_MANAGE_STATE(module);
  module->dialogs[2002] = {"Property Editor", 232, 257, {{2000, "GroupBox", "", {7, 7, 218, 243}}}};
  CPropertyDialog dialog(2000, 2002, &tool, nullptr);
  std::vector<std::string> saved;
  // The handler takes the edited item's URL from the notification, asks SaveChangesToObjects to
  // write it, and notes the answer, so order and outcome can be checked together.
  dialog.MapNotify(OTN_ITEMCHANGED, CPropertyDialog::TREE_ID, CPropertyDialog::TREE_ID,
                   [&](NMHDR* header, LRESULT*) {
                     const std::string url = reinterpret_cast<NMOPTIONTREE*>(header)->item->GetFullURL();
                     saved.push_back(url + (dialog.SaveChangesToObjects(url.c_str()) ? " ok" : " refused"));
                   });
  ASSERT_TRUE(dialog.Create(2002));
  kySampleEditable a, b;
  // Different counts and equal labels cover both cases: 3 and 4 leave the shared item empty, while
  // "grass" twice is shown as it is.
  a.count.Set(3);
  b.count.Set(4);
  a.label.Set("grass");
  b.label.Set("grass");
  // Only b's tint is read-only. The shared item must be locked all the same, and free again once b
  // is deselected.
  b.tint.SetFlags(zuProperties::PVF_READONLY);
  dialog.BeginChanges();
  dialog.SelectObject(&a);
  dialog.SelectObject(&b);
  dialog.EndChanges();

  COptionTree* tree = dialog.GetOptionTree();
  ASSERT_NE(tree->FindItem("Sample/count"), nullptr);
  EXPECT_EQ(tree->FindItem("Sample/count")->GetText(), "") << "the objects differ";
  EXPECT_EQ(tree->FindItem("Sample/label")->GetText(), "grass");
  EXPECT_EQ(tree->FindItem("Sample/count")->GetLabel(), "count");
  EXPECT_TRUE(tree->FindItem("Sample/tint")->IsLocked());

  EXPECT_TRUE(test->EditItem(module, tree->GetSafeHwnd(), "Sample/count", "5"));
  EXPECT_TRUE(test->EditItem(module, tree->GetSafeHwnd(), "Sample/origin", "1 2 3"));
  // EditItem answers true here although the text is refused: it tells that the item took the edit,
  // while SaveChangesToObjects decides whether the value is stored.
  EXPECT_TRUE(test->EditItem(module, tree->GetSafeHwnd(), "Sample/scale", "wide"));
  EXPECT_FALSE(test->EditItem(module, tree->GetSafeHwnd(), "Sample/tint", "1 0 0")) << "a locked item takes no edit";
  // Three entries for four edits: the locked tint item raised no notification.
  EXPECT_EQ(saved, (std::vector<std::string>{"Sample/count ok", "Sample/origin ok", "Sample/scale refused"}));
  EXPECT_EQ(a.count.Get(), 5);
  EXPECT_EQ(b.count.Get(), 5);
  EXPECT_EQ(b.origin.Get(), kyVec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(tree->FindItem("Sample/scale")->GetText(), "0") << "a refused text gives way to the value";
  EXPECT_NE(std::find(tree->items.begin(), tree->items.end(), "Sample/count = 5"), tree->items.end());

  // With b gone the item stands for a alone, whose tint carries no read-only flag.
  dialog.DeselectObject(&b);
  EXPECT_FALSE(tree->FindItem("Sample/tint")->IsLocked());
  dialog.DeleteAllItems();
  EXPECT_EQ(tree->FindItem("Sample/count"), nullptr);
}
