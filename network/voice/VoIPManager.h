// Voice chat. Until it is built it only keeps the encoder quality the server sets.
#pragma once

class zuVoIPManager {
public:
  virtual ~zuVoIPManager() = default;
  // The Speex encoder quality, 1 to 10.
  virtual void SetQuality(float value) { quality = value; }
  float GetQuality() const { return quality; }

private:
  float quality = 6.0f;
};

extern zuVoIPManager* voipManager;
