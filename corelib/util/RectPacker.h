// Places rectangles without overlap in a power-of-two area kept as a binary tree of rectangles,
// turning them by a quarter turn when that fits better, and grows the area by doubling a side.
#pragma once

#include <cstdint>

struct kyRectPackerRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct kyRectPackerNode {
  kyRectPackerNode* child[2] = {nullptr, nullptr};
  kyRectPackerRect rect;
  bool used = false;

  kyRectPackerNode() = default;
  explicit kyRectPackerNode(const kyRectPackerRect& r) : rect(r) {}
  kyRectPackerNode(const kyRectPackerNode&) = delete;
  kyRectPackerNode& operator=(const kyRectPackerNode&) = delete;
  ~kyRectPackerNode() {
    delete child[0];
    delete child[1];
  }
  bool IsLeaf() const { return child[0] == nullptr; }
  kyRectPackerNode* Clone() const;
};

class kyRectPacker {
public:
  // The area starts empty until the first request sizes it.
  kyRectPacker() = default;
  // Each side is rounded up to a power of two (0 or less gives 0).
  kyRectPacker(int width, int height);
  kyRectPacker(const kyRectPacker& other);
  kyRectPacker& operator=(const kyRectPacker& other);
  ~kyRectPacker() { delete root; }

  // Where the rectangle went (width and height swapped when it was turned); all zero when it did
  // not fit, which only happens with grow false or sizes that are not positive.
  kyRectPackerRect Pack(int width, int height, bool grow);
  kyRectPackerRect Pack(const kyRectPackerRect& r) { return Pack(r.width, r.height, true); }

  int GetWidth() const { return root ? root->rect.width : 0; }
  int GetHeight() const { return root ? root->rect.height : 0; }
  int GetMaxX() const { return maxX; }
  int GetMaxY() const { return maxY; }
  const kyRectPackerNode* GetRoot() const { return root; }

  // Draws the tree into 32-bit pixels ((x + y * rowLength) * 4); the image must cover the area.
  void DrawTree(unsigned char* image, int rowLength) const;

  static int RoundUpToPowerOfTwo(int value);

private:
  static kyRectPackerNode* Insert(kyRectPackerNode* node, kyRectPackerRect rect);
  static void MarkUsed(kyRectPackerNode* node, const kyRectPackerRect& rect);
  static void DrawNode(const kyRectPackerNode* node, unsigned char* image, int rowLength);

  kyRectPackerNode* root = nullptr;
  int maxX = 0;
  int maxY = 0;
};
