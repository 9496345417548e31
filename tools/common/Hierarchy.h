// kyHierarchy: an intrusive tree node (parent, next sibling, first child) embedded in its owner.
#pragma once

#include "corelib/Lib.h"

template <class T>
class kyHierarchy {
public:
  kyHierarchy() = default;
  kyHierarchy(const kyHierarchy&) = delete;
  kyHierarchy& operator=(const kyHierarchy&) = delete;
  ~kyHierarchy() { RemoveFromHierarchy(); }

  void SetOwner(T* o) { owner = o; }
  T* Owner() const { return owner; }
  kyHierarchy* GetParent() const { return parent; }
  kyHierarchy* GetSibling() const { return sibling; }
  kyHierarchy* GetChild() const { return child; }

  // Unlinks the node from any parent, then puts it in front of the new parent's children.
  void ParentTo(kyHierarchy& node) {
    RemoveFromParent();
    parent = &node;
    sibling = node.child;
    node.child = this;
  }

  // The child before this one in its parent's list; null for the first child or without a parent.
  // A node missing from its parent's list is an engine error.
  kyHierarchy* GetPriorSibling() const {
    if (!parent || parent->child == this) {
      return nullptr;
    }
    for (kyHierarchy* prev = parent->child; prev; prev = prev->sibling) {
      if (prev->sibling == this) {
        return prev;
      }
    }
    kyLib::Error("kyHierarchy::GetPriorSibling: could not find node in parent's list of children");
  }

  void RemoveFromParent() {
    if (parent) {
      kyHierarchy* prev = GetPriorSibling();
      if (prev) {
        prev->sibling = sibling;
      } else {
        parent->child = sibling;
      }
    }
    parent = nullptr;
    sibling = nullptr;
  }

  // Unlinks the node; its children move to its parent, or stand alone when it has none.
  void RemoveFromHierarchy() {
    kyHierarchy* formerParent = parent;
    RemoveFromParent();
    while (child) {
      kyHierarchy* node = child;
      if (formerParent) {
        node->ParentTo(*formerParent);
      } else {
        child = node->sibling;
        node->parent = nullptr;
        node->sibling = nullptr;
      }
    }
  }

private:
  T* owner = nullptr;
  kyHierarchy* parent = nullptr;
  kyHierarchy* sibling = nullptr;
  kyHierarchy* child = nullptr;
};
