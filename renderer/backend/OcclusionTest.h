// The occlusion tests the game places: a box whose hardware query tells how much of it the view
// named by its key saw. The render world owns them by handle.
#pragma once

#include <cstdint>

#include "renderer/RenderWorld.h"

class zuOcclusionTest {
public:
  virtual ~zuOcclusionTest() = default;
  virtual void Reserved() = 0;
  virtual void Init(const renderOcclusionTestParms_t& parms) = 0;
};

class zuOcclusionTestLocal final : public zuOcclusionTest {
public:
  zuOcclusionTestLocal(int handle) : index(handle) {}
  void Reserved() override {}
  void Init(const renderOcclusionTestParms_t& parms) override { record = parms; }

  renderOcclusionTestParms_t record = {};
  int32_t index;
  int32_t visibleSamples = 0;  // of the test's last finished query
};
