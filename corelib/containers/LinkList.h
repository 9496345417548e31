// kyLinkList: an intrusive circular list. A node that is its own head is a list; members point at
// the head, and the head's next is the first member. Nodes never allocate.
#pragma once

template <class T>
class kyLinkList {
public:
  kyLinkList() : head(this), next(this), prev(this), owner(nullptr) {}
  ~kyLinkList() { Clear(); }
  kyLinkList(const kyLinkList&) = delete;
  kyLinkList& operator=(const kyLinkList&) = delete;

  // A member leaves its list; a head lets every member go.
  void Clear() {
    if (head == this) {
      while (next != this) {
        next->Remove();
      }
    } else {
      Remove();
    }
  }
  // Makes the node its own list.
  void Remove() {
    prev->next = next;
    next->prev = prev;
    next = prev = head = this;
  }
  // Appends the node at the end of the list whose head is list.
  void AddToEnd(kyLinkList& list) {
    Remove();
    head = list.head;
    next = head;
    prev = head->prev;
    head->prev->next = this;
    head->prev = this;
  }
  bool InList() const { return head != this; }
  // The head of the node's list (the node itself when it is in none).
  kyLinkList* ListHead() const { return head; }
  bool IsListEmpty() const { return head->next == head; }
  // Number of members of the node's list.
  int Num() const {
    int n = 0;
    for (const kyLinkList* node = head->next; node != head; node = node->next) {
      n++;
    }
    return n;
  }
  // The owner of the first member (of the next member for a member); null at the end.
  T* Next() const { return next == head ? nullptr : next->owner; }
  kyLinkList* NextNode() const { return next == head ? nullptr : next; }
  T* Owner() const { return owner; }
  void SetOwner(T* object) { owner = object; }

private:
  kyLinkList* head;
  kyLinkList* next;
  kyLinkList* prev;
  T* owner;
};
