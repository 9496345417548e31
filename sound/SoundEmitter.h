// A sound emitter of a sound world, as the renderer sees it: material expressions read how loud it
// plays now.
#pragma once

class kySoundEmitter {
public:
  virtual ~kySoundEmitter() = default;
  // The amplitude of what the emitter plays at this moment; 0 when it is silent.
  virtual float CurrentAmplitude() = 0;
  // Its index in its sound world.
  virtual int Index() const = 0;
};
