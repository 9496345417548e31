// The table lookup's out-of-line case, in a unit of its own: the editor plug-ins evaluate table
// lookups through the inline lookup and carry this unit, not the declaration's parser.
#include <cmath>

#include "framework/decls/types/DeclTable.h"

kyDeclTable::wrapped_t kyDeclTable::WrapFarIndex(float x, int domain) {
  if (!std::isfinite(x)) {
    x = 0.0f;
  }
  if (x < 0.0f) {
    x += std::ceil(-x / static_cast<float>(domain)) * static_cast<float>(domain);
  }
  const float whole = std::floor(x);
  if (whole >= 0.0f && whole < 2147483520.0f) {
    return {static_cast<int>(whole) % domain, x - whole};
  }
  // Indexes beyond the int range, or left a rounding step below 0, wrap in floating point.
  const float m = std::fmod(whole, static_cast<float>(domain));
  const int i = static_cast<int>(m < 0.0f ? m + static_cast<float>(domain) : m);
  return {i >= domain || i < 0 ? 0 : i, x - whole};
}
