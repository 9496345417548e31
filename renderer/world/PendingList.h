// An intrusive circular list node: each def carries one, self-linked while in no list; a list head
// is a node without owner.
#pragma once

template <typename T>
class zuPendingNode {
public:
  zuPendingNode() : next(this), prev(this), owner(nullptr) {}
  explicit zuPendingNode(T* owner_) : next(this), prev(this), owner(owner_) {}
  ~zuPendingNode() { Remove(); }
  zuPendingNode(const zuPendingNode&) = delete;
  zuPendingNode& operator=(const zuPendingNode&) = delete;

  bool InList() const { return next != this; }
  // Appends this node before head (at the list's end).
  void AddToEnd(zuPendingNode& head) {
    Remove();
    next = &head;
    prev = head.prev;
    head.prev->next = this;
    head.prev = this;
  }
  void Remove() {
    prev->next = next;
    next->prev = prev;
    next = prev = this;
  }
  // Unlinks every node of the list this head holds.
  void Clear() {
    while (next != this) {
      next->Remove();
    }
  }
  // The first def of the list (null when empty) and the def after a node (null at the end).
  T* First() const { return next->owner; }
  T* NextOwner() const { return next->owner; }
  zuPendingNode* Next() const { return next; }
  T* Owner() const { return owner; }

private:
  zuPendingNode* next;
  zuPendingNode* prev;
  T* owner;
};
