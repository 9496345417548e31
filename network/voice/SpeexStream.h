// Voice travels as Speex packets: the pooled packet record, the lock every voice queue is changed
// under, and one speaker's stream (an encoder, a decoder and its packet queues) with the two
// layouts in which packets cross the voice channel.
#pragma once

#include <cstdint>

#include <vector>

class kyBitMsg;
class zuSysMutex;
struct SpeexBits;

constexpr int SPEEX_PACKET_DATA = 256;
// Sender numbers travel in 6 bits; only 0 to 31 are players.
constexpr int SPEEX_MAX_SENDERS = 32;

// One coded voice frame. Taken from and given back to the pool under the voice lock.
struct zuSpeexPacket {
  uint8_t data[SPEEX_PACKET_DATA];
  int32_t size = 0;
  int32_t refCount = 0;
  // The speaker; -1 is the local player's own voice.
  int32_t clientNum = -1;
  // Queue link while in a queue, free-list link while in the pool.
  zuSpeexPacket* next = nullptr;

  // Copies data, size and sender; the copy is listed nowhere.
  void CopyFrom(const zuSpeexPacket& other);
};

// The lock of every voice queue, the packet pool and the voice manager's buffers. Not recursive.
zuSysMutex& Speex_VoiceLock();
// The caller holds the voice lock. Never null: the pool grows by blocks of 128 packets.
zuSpeexPacket* Speex_TakePacket();
// Back to the pool with sender -1. The caller holds the voice lock.
void Speex_ReturnPacket(zuSpeexPacket* packet);
// Packets handed out and not yet returned, for checks of the pool's accounting.
int Speex_PacketsInUse();

// Packets in arrival order.
class zuSpeexQueue {
public:
  bool IsEmpty() const { return head == nullptr; }
  int Num() const { return count; }
  zuSpeexPacket* First() const { return head; }
  void Append(zuSpeexPacket* packet);
  // Null when empty.
  zuSpeexPacket* PopFront();
  // Every packet back to the pool. The caller holds the voice lock.
  void ReturnAll();

private:
  zuSpeexPacket* head = nullptr;
  zuSpeexPacket* tail = nullptr;
  int count = 0;
};

class zuSpeexStream {
public:
  zuSpeexStream();
  virtual ~zuSpeexStream();
  zuSpeexStream(const zuSpeexStream&) = delete;
  zuSpeexStream& operator=(const zuSpeexStream&) = delete;

  int GetEncoderFrameSize() const { return encoderFrameSize; }
  int GetDecoderFrameSize() const { return decoderFrameSize; }
  void SetEncoderQuality(float quality);

  // Codes one frame of encoder-frame-size samples into a packet appended to the send queue; null
  // (the frame dropped, with a warning) when it codes to 256 bytes or more. The caller holds the
  // voice lock.
  zuSpeexPacket* EncodeFrame(const float* frame, int clientNum);
  // Decodes the oldest received packet into out (decoder-frame-size samples) and returns it to the
  // pool; false when none waits. The caller holds the voice lock.
  bool DecodeNext(float* out);
  // Unlinks the oldest received packet; the caller holds the voice lock and owns the packet.
  zuSpeexPacket* PopReceived();
  // The caller holds the voice lock and hands the packet over.
  void AppendReceived(zuSpeexPacket* packet) { receiveQueue.Append(packet); }
  // Decodes one packet without queueing it (the voice lock is not needed).
  void Decode(const zuSpeexPacket& packet, float* out);

  // Every queued packet goes, stamped with clientNum, to the end of target's receive queue
  // (target may be this stream). False when nothing was queued.
  bool MoveSendQueueTo(zuSpeexStream& target, int clientNum);
  // Empties both queues and releases the relay list.
  void Clear();

  // Client to server: an 8-bit count and up to 255 packets of the send queue, size and data; the
  // rest stays queued. False (after writing a zero count) when nothing was queued.
  bool WriteQueuedPackets(kyBitMsg& msg);
  // Reads such a block into the receive queue, each packet stamped with clientNum (-1: a 6-bit
  // sender follows each packet). Reading stops at a packet the message does not hold whole.
  // False on a zero count.
  bool ReadQueuedPackets(const kyBitMsg& msg, int clientNum);
  // Server to client: a 32-bit count, then size, data and 6-bit sender of as many listed packets
  // as the message has room for; the rest stay listed for the next message. False (after writing
  // a zero count) when the list is empty.
  bool WriteRelayPackets(kyBitMsg& msg);
  // Reads such a block into the receive queue; stops at a packet the message does not hold whole.
  // False on a zero count.
  bool ReadRelayPackets(const kyBitMsg& msg);

  // Server side. The caller holds the voice lock: lists the packet for this client, taking a
  // reference.
  void AddRelay(zuSpeexPacket* packet);
  int NumRelayed() const { return static_cast<int>(relayList.size()); }
  // Takes the voice lock: the mixing thread appends captured packets.
  bool HasSendQueue() const;
  int NumReceived() const { return receiveQueue.Num(); }
  int NumQueued() const { return sendQueue.Num(); }
  // Drops the oldest received packets beyond max. The caller holds the voice lock.
  void TrimReceived(int max);
  // Each listed packet loses this client's reference. The caller holds the voice lock.
  void ReleaseRelayList();
  // For a listen server's own player: the listed packets in order; the list stays.
  const std::vector<zuSpeexPacket*>& GetRelayList() const { return relayList; }

private:
  // Releases the first n listed packets and moves the rest up.
  void ReleaseRelayed(int n);

  SpeexBits* encoderBits = nullptr;
  void* encoder = nullptr;
  int encoderFrameSize = 0;
  SpeexBits* decoderBits = nullptr;
  void* decoder = nullptr;
  int decoderFrameSize = 0;
  zuSpeexQueue sendQueue;
  zuSpeexQueue receiveQueue;
  std::vector<zuSpeexPacket*> relayList;
};
