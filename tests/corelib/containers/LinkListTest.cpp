// The intrusive list: order of appends, moving a node between lists, removing, and clearing a head.
#include <gtest/gtest.h>

#include <vector>

#include "corelib/containers/LinkList.h"

namespace {

struct item_t {
  int value;
  kyLinkList<item_t> link;
  explicit item_t(int v) : value(v) { link.SetOwner(this); }
};

std::vector<int> Values(const kyLinkList<item_t>& head) {
  std::vector<int> out;
  for (const kyLinkList<item_t>* n = head.NextNode(); n; n = n->NextNode()) {
    out.push_back(n->Owner()->value);
  }
  return out;
}

}  // namespace

TEST(LinkList, AppendsMovesRemovesAndClears) {
  kyLinkList<item_t> a, b;
  item_t one(1), two(2), three(3);
  EXPECT_TRUE(a.IsListEmpty());
  EXPECT_EQ(a.Next(), nullptr);
  one.link.AddToEnd(a);
  two.link.AddToEnd(a);
  three.link.AddToEnd(a);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(a.Num(), 3);
  EXPECT_EQ(a.Next(), &one);
  EXPECT_TRUE(two.link.InList());

  // Appending a member again moves it to the end; to another head moves it there.
  one.link.AddToEnd(a);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 3, 1}));
  three.link.AddToEnd(b);
  EXPECT_EQ(Values(a), (std::vector<int>{2, 1}));
  EXPECT_EQ(Values(b), (std::vector<int>{3}));

  two.link.Remove();
  EXPECT_FALSE(two.link.InList());
  EXPECT_EQ(Values(a), (std::vector<int>{1}));
  two.link.Remove();  // a node on its own stays so

  // Clearing a head lets every member go; a member leaving clears only itself.
  two.link.AddToEnd(a);
  a.Clear();
  EXPECT_TRUE(a.IsListEmpty());
  EXPECT_FALSE(one.link.InList());
  EXPECT_FALSE(two.link.InList());
  three.link.Clear();
  EXPECT_TRUE(b.IsListEmpty());
}

TEST(LinkList, ANodeDestroyedInAListLeavesIt) {
  kyLinkList<item_t> head;
  item_t kept(1);
  kept.link.AddToEnd(head);
  {
    item_t gone(2);
    gone.link.AddToEnd(head);
  }
  EXPECT_EQ(Values(head), (std::vector<int>{1}));
  {
    kyLinkList<item_t> shortLived;
    kept.link.AddToEnd(shortLived);
  }
  EXPECT_FALSE(kept.link.InList());
}
