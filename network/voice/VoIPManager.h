// Voice chat. Until it is built it keeps the encoder quality the server sets, has no voice of its
// own to send, and reads the packets a server relays without playing them.
#pragma once

class kyBitMsg;

class zuVoIPManager {
public:
  virtual ~zuVoIPManager() = default;
  // The Speex encoder quality, 1 to 10.
  virtual void SetQuality(float value) { quality = value; }
  float GetQuality() const { return quality; }
  // The local player's captured voice is waiting to go to the server.
  virtual bool HasVoiceToSend() const { return false; }
  // The voice target and the waiting packets, as the client's voice message carries them.
  virtual void WriteVoice(kyBitMsg& msg);
  // A voice block relayed by the server, read only as far as the message holds; the number of
  // whole packets read.
  virtual int ReadVoice(const kyBitMsg& msg);

private:
  float quality = 6.0f;
};

extern zuVoIPManager* voipManager;
