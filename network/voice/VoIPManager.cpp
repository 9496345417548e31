// The voice chat manager's packet blocks on the voice channel.
#include "network/voice/VoIPManager.h"

#include "corelib/data/BitMsg.h"

void zuVoIPManager::WriteVoice(kyBitMsg& msg) {
  msg.WriteBits(0, 2);  // the voice target
  msg.WriteByte(0);     // no packets
}

// Each packet: its size, its bytes and its speaker's client number; nothing plays them yet.
int zuVoIPManager::ReadVoice(const kyBitMsg& msg) {
  const int count = msg.ReadLong();
  int read = 0;
  for (int i = 0; i < count && !msg.IsReadOverflowed(); i++) {
    const int size = msg.ReadByte();
    if (msg.IsReadOverflowed() || size > msg.GetRemainingData()) {
      break;
    }
    uint8_t data[256];
    msg.ReadData(data, size);
    msg.ReadBits(6);
    if (!msg.IsReadOverflowed()) {
      read++;
    }
  }
  return read;
}
