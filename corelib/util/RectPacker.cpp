// The rectangle packer's tree insertion, consolidation and growth.
#include "corelib/util/RectPacker.h"

namespace {

// Inclusive edges: touching rectangles count as overlapping.
bool Overlap(const kyRectPackerRect& a, const kyRectPackerRect& b) {
  // The last column covered is x + width - 1, so a rectangle at x 0 with width 4 ends at 3 and
  // does not overlap one that starts at 4.
  if (a.x + a.width - 1 < b.x || a.y + a.height - 1 < b.y) {
    return false;
  }
  if (b.x + b.width - 1 < a.x || b.y + b.height - 1 < a.y) {
    return false;
  }
  return true;
}

void PutPixel(unsigned char* image, int rowLength, int x, int y, unsigned char r, unsigned char g, unsigned char b,
              unsigned char a) {
  unsigned char* p = image + (static_cast<int64_t>(x) + static_cast<int64_t>(y) * rowLength) * 4;
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = a;
}

}  // namespace

// Children exist in pairs, so testing the first is enough. The caller owns the copy.
kyRectPackerNode* kyRectPackerNode::Clone() const {
  kyRectPackerNode* n = new kyRectPackerNode(rect);
  n->used = used;
  if (child[0]) {
    n->child[0] = child[0]->Clone();
    n->child[1] = child[1]->Clone();
  }
  return n;
}

int kyRectPacker::RoundUpToPowerOfTwo(int value) {
  if (value <= 0) {
    return 0;
  }
  // With 64 bits p can pass the largest int power of two without overflowing. 100 gives 128, and
  // 64 stays 64.
  int64_t p = 1;
  while (p < value) {
    p <<= 1;
  }
  // Beyond the largest int power of two there is nothing to round to.
  return p > 0x40000000 ? 0x40000000 : static_cast<int>(p);
}

kyRectPacker::kyRectPacker(int width, int height) {
  kyRectPackerRect r;
  r.width = RoundUpToPowerOfTwo(width);
  r.height = RoundUpToPowerOfTwo(height);
  root = new kyRectPackerNode(r);
}

kyRectPacker::kyRectPacker(const kyRectPacker& other)
    : root(other.root ? other.root->Clone() : nullptr), maxX(other.maxX), maxY(other.maxY) {}

kyRectPacker& kyRectPacker::operator=(const kyRectPacker& other) {
  if (this != &other) {
    // The copy is complete before the old tree is deleted, so an allocation that throws leaves
    // this packer unchanged.
    kyRectPackerNode* copy = other.root ? other.root->Clone() : nullptr;
    delete root;
    root = copy;
    maxX = other.maxX;
    maxY = other.maxY;
  }
  return *this;
}

// Searches the leaves depth first and returns the one that now holds the rectangle exactly, or
// null. The request is passed by value, so a turn made in one subtree does not carry over to the
// other.
kyRectPackerNode* kyRectPacker::Insert(kyRectPackerNode* node, kyRectPackerRect rect) {
  // An explicit loop over the turned retry keeps the recursion to the tree's depth.
  for (;;) {
    if (!node->IsLeaf()) {
      kyRectPackerNode* n = Insert(node->child[0], rect);
      return n ? n : Insert(node->child[1], rect);
    }
    if (node->used) {
      return nullptr;
    }
    const kyRectPackerRect& nr = node->rect;
    if (nr.width >= rect.width && nr.height >= rect.height) {
      if (nr.width == rect.width && nr.height == rect.height) {
        node->used = true;
        return node;
      }
      // The cut goes across the side with more to spare. A 10 x 20 request in a free 64 x 64 leaf
      // has 54 and 44 spare, so the width is cut into 10 and 54; the recursive call then cuts the
      // 10 x 64 piece into 10 x 20, an exact match, and 10 x 44.
      int dw = nr.width - rect.width;
      int dh = nr.height - rect.height;
      kyRectPackerRect a = nr;
      kyRectPackerRect b = nr;
      if (dw > dh) {
        a.width = rect.width;
        b.x = nr.x + rect.width;
        b.width = dw;
      } else {
        a.height = rect.height;
        b.y = nr.y + rect.height;
        b.height = dh;
      }
      node->child[0] = new kyRectPackerNode(a);
      node->child[1] = new kyRectPackerNode(b);
      return Insert(node->child[0], rect);
    }
    // A position of -1, -1 marks a request that was already turned; without the mark, one that
    // fits neither way would be turned for ever.
    if (rect.x == -1 && rect.y == -1) {
      return nullptr;
    }
    kyRectPackerRect turned;
    turned.x = -1;
    turned.y = -1;
    turned.width = rect.height;
    turned.height = rect.width;
    rect = turned;
  }
}

// Closes each leaf that touches the strip, even one that lies partly outside it, so that the strip
// can be offered again as a single leaf without being handed out twice.
void kyRectPacker::MarkUsed(kyRectPackerNode* node, const kyRectPackerRect& rect) {
  if (!Overlap(node->rect, rect)) {
    return;
  }
  if (!node->IsLeaf()) {
    MarkUsed(node->child[0], rect);
    MarkUsed(node->child[1], rect);
  } else {
    node->used = true;
  }
}

kyRectPackerRect kyRectPacker::Pack(int width, int height, bool grow) {
  kyRectPackerRect none;
  // A size that is not positive could never be placed and would make growth run without end.
  if (width <= 0 || height <= 0) {
    return none;
  }
  if (root == nullptr) {
    kyRectPackerRect r;
    r.width = RoundUpToPowerOfTwo(width);
    r.height = RoundUpToPowerOfTwo(height);
    root = new kyRectPackerNode(r);
  }
  kyRectPackerRect request;
  request.width = width;
  request.height = height;
  kyRectPackerNode* placed = Insert(root, request);
  // The free leaves may be too small although the margin past maxX or maxY has room. The larger
  // margin becomes one leaf and the request is tried again: a 64 x 64 area filled up to 40 x 20
  // has 24 and 44 left, so the strip is 64 x 44 at y 20. The tree stays rearranged even if Pack
  // then fails.
  if (placed == nullptr) {
    const kyRectPackerRect old = root->rect;
    int fw = old.width - maxX;
    int fh = old.height - maxY;
    kyRectPackerRect strip;
    if (fw < fh) {
      strip.x = old.x;
      strip.y = maxY;
      strip.width = old.width;
      strip.height = old.height - maxY;
    } else {
      strip.x = maxX;
      strip.y = old.y;
      strip.width = old.width - maxX;
      strip.height = old.height;
    }
    MarkUsed(root, strip);
    // Insert reads rectangles from leaves only, so the old root can be trimmed without resizing
    // its children; MarkUsed has already closed those that reach past the edge.
    if (fw < fh) {
      root->rect.height = maxY;
    } else {
      root->rect.width = maxX;
    }
    kyRectPackerNode* newRoot = new kyRectPackerNode(old);
    newRoot->child[0] = root;
    newRoot->child[1] = new kyRectPackerNode(strip);
    root = newRoot;
    placed = Insert(root, request);
  }
  if (placed == nullptr && grow) {
    while (placed == nullptr) {
      const kyRectPackerRect old = root->rect;
      // Doubling a zero side, or past the largest int power of two, never makes room.
      if (old.width <= 0 || old.height <= 0 || old.width > 0x20000000 || old.height > 0x20000000) {
        return none;
      }
      kyRectPackerRect bigger = old;
      kyRectPackerRect added = old;
      // Children with the same x are stacked, so the area widens; otherwise it gets taller, and
      // the sides alternate. The request must fit one leaf: 8 x 8 into a full 4 x 4 area grows it
      // to 4 x 8, 8 x 8 and 8 x 16, where the added half holds it.
      if (!root->IsLeaf() && root->child[0]->rect.x == root->child[1]->rect.x) {
        bigger.width = old.width * 2;
        added.x = old.x + old.width;
      } else {
        bigger.height = old.height * 2;
        added.y = old.y + old.height;
      }
      kyRectPackerNode* newRoot = new kyRectPackerNode(bigger);
      newRoot->child[0] = root;
      newRoot->child[1] = new kyRectPackerNode(added);
      root = newRoot;
      placed = Insert(root, request);
    }
  }
  if (placed == nullptr) {
    return none;
  }
  const kyRectPackerRect& r = placed->rect;
  if (r.x + r.width > maxX) {
    maxX = r.x + r.width;
  }
  if (r.y + r.height > maxY) {
    maxY = r.y + r.height;
  }
  return r;
}

void kyRectPacker::DrawNode(const kyRectPackerNode* node, unsigned char* image, int rowLength) {
  const kyRectPackerRect& r = node->rect;
  if (node->IsLeaf() && node->used) {
    for (int y = r.y; y < r.y + r.height; y++) {
      for (int x = r.x; x < r.x + r.width; x++) {
        if ((x / 5 + y / 5) & 1) {
          PutPixel(image, rowLength, x, y, 0, 0, 255, 0);
        }
      }
    }
  }
  // Joining a margin can leave a strip with a zero side, whose outline would fall outside its
  // rectangle, at x - 1 or y - 1.
  if (r.width > 0 && r.height > 0) {
    for (int x = r.x; x < r.x + r.width; x++) {
      PutPixel(image, rowLength, x, r.y, 255, 0, 0, 0);
      PutPixel(image, rowLength, x, r.y + r.height - 1, 255, 0, 0, 0);
    }
    for (int y = r.y; y < r.y + r.height; y++) {
      PutPixel(image, rowLength, r.x, y, 255, 0, 0, 0);
      PutPixel(image, rowLength, r.x + r.width - 1, y, 255, 0, 0, 0);
    }
  }
  if (!node->IsLeaf()) {
    DrawNode(node->child[0], image, rowLength);
    DrawNode(node->child[1], image, rowLength);
  }
}

void kyRectPacker::DrawTree(unsigned char* image, int rowLength) const {
  if (root) {
    DrawNode(root, image, rowLength);
  }
}
