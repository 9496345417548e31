// zuGeometryBased: a one-channel distribution mask drawn from the current document's terrain mesh
// seen from straight above, each point marked by whether its altitude and slope lie inside the
// chosen limits, with soft edges where a limit has a fuzziness.
#pragma once

#include "tools/surfacetree/ImageSource.h"

class zuDeclRenderProgram;

namespace zuSurfaceTree {

class zuGeometryBased : public zuImageSource {
  ZU_DECLARE_CLASS(zuGeometryBased)
public:
  // A limit's edge fades in over its fuzziness, a fraction of the whole range.
  struct limit_t {
    bool enabled = false;
    float value = 0.0f;
    float fuzziness = 0.0f;
  };

  int GetWidth() const override { return resolution; }
  int GetHeight() const override { return resolution; }
  int GetNumChannels() const override { return 1; }
  // Whatever is asked, the page is the whole mask: drawn when the source holds none, else bound.
  // False without a current document, a terrain mesh or the scratch target.
  bool PageInRect(int x, int y, int width, int height, int repeat, int tag) override;
  bool PageInWindow(const float window[4], int repeat, int tag) override;
  // Resolution 256, every limit off with value and fuzziness 0.
  void ResetParameters();

  // The fragment program's local parameters 0, 1, 3 and 4 (lower and upper altitude, lower and
  // upper slope) for terrain altitudes from minZ to maxZ: (limit, scale, 0, w) with w 0 for a soft
  // edge and -1 for a hard one.
  void GetProgramParameters(float minZ, float maxZ, float parms[4][4]) const;

  int resolution = 256;
  limit_t minAltitude, maxAltitude, minSlope, maxSlope;
  const zuDeclRenderProgram* program = nullptr;

private:
  bool PageInWhole(int repeat, int tag);
  bool RenderMask();
};

}  // namespace zuSurfaceTree
