// Speex voice streams: the packet pool, the voice lock, the codec calls and the packet blocks of
// the voice channel.
#include "network/voice/SpeexStream.h"

#include <speex/speex.h>

#include <cstring>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "corelib/sys/SysLock.h"

namespace {

// Packets made per allocation; a new block is added only when the free list has run dry.
constexpr int POOL_BLOCK = 128;
// The count travels in one byte, so 255 packets is the most a block can announce.
constexpr int MAX_QUEUED_BLOCK = 255;
// Encoder and decoder are told the same rate. The codec does not resample, so captured samples
// must already be at a rate that suits it.
constexpr int CODEC_RATE = 11025;

// Blocks are kept until exit: packets are handed out again from the free list.
struct zuSpeexPacketPool {
  // The link to the previous block serves only the destructor; packets find each other through
  // their own next.
  struct block_t {
    zuSpeexPacket packets[POOL_BLOCK];
    block_t* previous;
  };
  block_t* blocks = nullptr;
  zuSpeexPacket* freeList = nullptr;
  int inUse = 0;

  // Deletes packets with their blocks, whether returned or still handed out, so no packet pointer
  // may be used after this.
  ~zuSpeexPacketPool() {
    while (blocks) {
      block_t* previous = blocks->previous;
      delete blocks;
      blocks = previous;
    }
  }
  // Resets the bookkeeping but not the data bytes, which keep whatever the last user left; size 0
  // marks them as meaningless.
  zuSpeexPacket* Take() {
    if (!freeList) {
      block_t* block = new block_t;
      block->previous = blocks;
      blocks = block;
      // Linking from the last packet down leaves packets[0] at the head, so a fresh block is
      // handed out in array order.
      for (int i = POOL_BLOCK - 1; i >= 0; i--) {
        block->packets[i].next = freeList;
        freeList = &block->packets[i];
      }
    }
    zuSpeexPacket* packet = freeList;
    freeList = packet->next;
    packet->next = nullptr;
    packet->size = 0;
    packet->refCount = 0;
    packet->clientNum = -1;
    inUse++;
    return packet;
  }
  // The packet must already be out of its queue: next is reused here for the free list, and a
  // queue still holding the packet would run on into free packets.
  void Return(zuSpeexPacket* packet) {
    packet->clientNum = -1;
    packet->refCount = 0;
    packet->next = freeList;
    freeList = packet;
    inUse--;
  }
};

zuSpeexPacketPool& Pool() {
  static zuSpeexPacketPool pool;
  return pool;
}

// Reads one packet's size and data into a pool packet; null (nothing taken) when the message
// does not hold all of it.
zuSpeexPacket* ReadPacketData(const kyBitMsg& msg) {
  const int size = msg.ReadByte();
  if (msg.IsReadOverflowed()) {
    return nullptr;
  }
  // The data is byte-aligned after the size.
  const int alignedLeft = msg.GetSize() - (msg.GetNumBitsRead() + 7) / 8;
  // Checked before taking a packet, so a failure has nothing to give back. With 12 bits read, (12
  // + 7) / 8 = 2 bytes are gone; a 10-byte message then has room for 8 bytes of data, and a size
  // of 9 is refused.
  if (size > alignedLeft) {
    return nullptr;
  }
  zuSpeexPacket* packet = Speex_TakePacket();
  if (size > 0) {
    msg.ReadData(packet->data, size);
  }
  packet->size = size;
  return packet;
}

}  // namespace

// Copies only the used bytes and leaves next alone, so the copy can go straight into a queue. The
// reference count starts at 0 because the copy is on no relay list.
void zuSpeexPacket::CopyFrom(const zuSpeexPacket& other) {
  size = other.size;
  std::memcpy(data, other.data, static_cast<size_t>(other.size));
  clientNum = other.clientNum;
  refCount = 0;
}

zuSysMutex& Speex_VoiceLock() {
  // Never destroyed: the streams of static servers and managers clear themselves under it when
  // the program exits, after function statics made later than those objects are gone.
  static zuSysMutex* lock = new zuSysMutex;
  return *lock;
}

zuSpeexPacket* Speex_TakePacket() { return Pool().Take(); }

void Speex_ReturnPacket(zuSpeexPacket* packet) { Pool().Return(packet); }

int Speex_PacketsInUse() {
  // Takes the lock itself, so a caller already holding it would block forever.
  zuScopedLock hold(Speex_VoiceLock());
  return Pool().inUse;
}

// A packet has one link, so it can be in only one queue at a time. Relay lists hold pointers
// instead, which lets several of them share a packet.
void zuSpeexQueue::Append(zuSpeexPacket* packet) {
  packet->next = nullptr;
  if (tail) {
    tail->next = packet;
  } else {
    head = packet;
  }
  tail = packet;
  count++;
}

zuSpeexPacket* zuSpeexQueue::PopFront() {
  zuSpeexPacket* packet = head;
  if (packet) {
    head = packet->next;
    // Without this, the next Append would link behind a packet that has already left the queue.
    if (!head) {
      tail = nullptr;
    }
    packet->next = nullptr;
    count--;
  }
  return packet;
}

void zuSpeexQueue::ReturnAll() {
  while (zuSpeexPacket* packet = PopFront()) {
    Speex_ReturnPacket(packet);
  }
}

zuSpeexStream::zuSpeexStream() {
  // The pool outlives every stream, static ones included: made before the first stream is done,
  // it is destroyed after the last.
  Pool();
  encoderBits = new SpeexBits;
  speex_bits_init(encoderBits);
  encoder = speex_encoder_init(&speex_wb_mode);
  int rate = CODEC_RATE;
  speex_encoder_ctl(encoder, SPEEX_SET_SAMPLING_RATE, &rate);
  int vbr = 1;
  speex_encoder_ctl(encoder, SPEEX_SET_VBR, &vbr);
  // Also fills in encoderFrameSize, so the encoder has to exist by now.
  SetEncoderQuality(6.0f);

  decoderBits = new SpeexBits;
  speex_bits_init(decoderBits);
  decoder = speex_decoder_init(&speex_wb_mode);
  int enhance = 1;
  speex_decoder_ctl(decoder, SPEEX_SET_ENH, &enhance);
  speex_decoder_ctl(decoder, SPEEX_GET_FRAME_SIZE, &decoderFrameSize);
  rate = CODEC_RATE;
  speex_decoder_ctl(decoder, SPEEX_SET_SAMPLING_RATE, &rate);
}

// Clear comes first because packets belong to the shared pool and would otherwise stay counted as
// in use. It takes the voice lock, so the caller must not hold it.
zuSpeexStream::~zuSpeexStream() {
  Clear();
  speex_bits_destroy(decoderBits);
  speex_decoder_destroy(decoder);
  delete decoderBits;
  speex_bits_destroy(encoderBits);
  speex_encoder_destroy(encoder);
  delete encoderBits;
}

void zuSpeexStream::SetEncoderQuality(float quality) {
  speex_encoder_ctl(encoder, SPEEX_SET_VBR_QUALITY, &quality);
  speex_encoder_ctl(encoder, SPEEX_GET_FRAME_SIZE, &encoderFrameSize);
}

// The returned pointer is only a view: the packet belongs to the send queue and may be recycled
// once the lock is released.
zuSpeexPacket* zuSpeexStream::EncodeFrame(const float* frame, int clientNum) {
  zuSpeexPacket* packet = Speex_TakePacket();
  // Speex appends to the bit buffer, so without the reset this packet would carry the previous
  // frame too.
  speex_bits_reset(encoderBits);
  // The codec's prototype takes a writable frame; it reads it only.
  speex_encode(encoder, const_cast<float*>(frame), encoderBits);
  const int size = speex_bits_nbytes(encoderBits);
  // The size must fit the single byte written before the data, so 255 passes and 256 is dropped.
  if (size >= SPEEX_PACKET_DATA) {
    common->Warning("zuSpeexPacket::Init Oversized packet. (%d)", size);
    Speex_ReturnPacket(packet);
    return nullptr;
  }
  packet->size = speex_bits_write(encoderBits, reinterpret_cast<char*>(packet->data), SPEEX_PACKET_DATA);
  packet->clientNum = clientNum;
  sendQueue.Append(packet);
  return packet;
}

// The decoder carries state from frame to frame, so one speaker's packets should pass through the
// same stream in order.
void zuSpeexStream::Decode(const zuSpeexPacket& packet, float* out) {
  speex_bits_read_from(decoderBits, reinterpret_cast<const char*>(packet.data), packet.size);
  speex_decode(decoder, decoderBits, out);
}

bool zuSpeexStream::DecodeNext(float* out) {
  zuSpeexPacket* packet = receiveQueue.PopFront();
  if (!packet) {
    return false;
  }
  Decode(*packet, out);
  Speex_ReturnPacket(packet);
  return true;
}

zuSpeexPacket* zuSpeexStream::PopReceived() { return receiveQueue.PopFront(); }

bool zuSpeexStream::HasSendQueue() const {
  zuScopedLock hold(Speex_VoiceLock());
  return !sendQueue.IsEmpty();
}

bool zuSpeexStream::MoveSendQueueTo(zuSpeexStream& target, int clientNum) {
  zuScopedLock hold(Speex_VoiceLock());
  if (sendQueue.IsEmpty()) {
    return false;
  }
  // Packets are relinked, not copied. The loop ends even when target is this stream, since it
  // drains one queue and fills the other.
  while (zuSpeexPacket* packet = sendQueue.PopFront()) {
    packet->clientNum = clientNum;
    target.receiveQueue.Append(packet);
  }
  return true;
}

void zuSpeexStream::Clear() {
  zuScopedLock hold(Speex_VoiceLock());
  sendQueue.ReturnAll();
  receiveQueue.ReturnAll();
  ReleaseRelayList();
}

// With 7 waiting and a max of 5, the two oldest go. A negative max is not allowed, as the queue
// would run empty and yield null.
void zuSpeexStream::TrimReceived(int max) {
  while (receiveQueue.Num() > max) {
    Speex_ReturnPacket(receiveQueue.PopFront());
  }
}

void zuSpeexStream::AddRelay(zuSpeexPacket* packet) {
  packet->refCount++;
  relayList.push_back(packet);
}

// A packet listed for three clients has a count of 3 and reaches the pool on the third release. n
// must not exceed the list's length.
void zuSpeexStream::ReleaseRelayed(int n) {
  for (int i = 0; i < n; i++) {
    zuSpeexPacket* packet = relayList[i];
    if (--packet->refCount <= 0) {
      Speex_ReturnPacket(packet);
    }
  }
  relayList.erase(relayList.begin(), relayList.begin() + n);
}

void zuSpeexStream::ReleaseRelayList() { ReleaseRelayed(static_cast<int>(relayList.size())); }

bool zuSpeexStream::WriteQueuedPackets(kyBitMsg& msg) {
  zuScopedLock hold(Speex_VoiceLock());
  // With 300 queued, 255 go out now and 45 wait for the next call.
  const int n = sendQueue.Num() < MAX_QUEUED_BLOCK ? sendQueue.Num() : MAX_QUEUED_BLOCK;
  msg.WriteByte(n);
  for (int i = 0; i < n; i++) {
    zuSpeexPacket* packet = sendQueue.PopFront();
    msg.WriteByte(packet->size);
    if (packet->size > 0) {
      msg.WriteData(packet->data, packet->size);
    }
    // Nothing is kept for resending: once written, the packet is free for reuse.
    Speex_ReturnPacket(packet);
  }
  return n > 0;
}

bool zuSpeexStream::ReadQueuedPackets(const kyBitMsg& msg, int clientNum) {
  const int count = msg.ReadByte();
  if (count == 0 || msg.IsReadOverflowed()) {
    return false;
  }
  zuScopedLock hold(Speex_VoiceLock());
  for (int i = 0; i < count; i++) {
    zuSpeexPacket* packet = ReadPacketData(msg);
    // Packets read before the break stay queued, and the result is still true, even if the very
    // first one was cut short.
    if (!packet) {
      break;
    }
    packet->clientNum = clientNum >= 0 ? clientNum : msg.ReadBits(6);
    if (msg.IsReadOverflowed()) {
      Speex_ReturnPacket(packet);
      break;
    }
    receiveQueue.Append(packet);
  }
  return true;
}

bool zuSpeexStream::WriteRelayPackets(kyBitMsg& msg) {
  zuScopedLock hold(Speex_VoiceLock());
  // What fits: the count, then per packet its size byte, the padding before its data, the data
  // and the 6-bit sender.
  int room = msg.GetRemainingWriteBits() - 32;
  int n = 0;
  for (; n < static_cast<int>(relayList.size()); n++) {
    // Seven bits is the worst-case padding. A 38-byte packet is reckoned at 8 + 7 + 304 + 6 = 325
    // bits.
    const int bits = 8 + 7 + relayList[n]->size * 8 + 6;
    if (bits > room) {
      break;
    }
    room -= bits;
  }
  // The count precedes the packets, which is why the loop above measures first and writes nothing.
  msg.WriteLong(n);
  for (int i = 0; i < n; i++) {
    const zuSpeexPacket* packet = relayList[i];
    msg.WriteByte(packet->size);
    if (packet->size > 0) {
      msg.WriteData(packet->data, packet->size);
    }
    // A sender of -1 goes out as 63, a number that ReadVoice discards.
    msg.WriteBits(packet->clientNum & 63, 6);
  }
  ReleaseRelayed(n);
  // Also false when packets are listed but not even the first one fits.
  return n > 0;
}

// A negative count acts as a very large one, so packets are read until the message runs out.
bool zuSpeexStream::ReadRelayPackets(const kyBitMsg& msg) {
  const int count = msg.ReadLong();
  if (count == 0 || msg.IsReadOverflowed()) {
    return false;
  }
  zuScopedLock hold(Speex_VoiceLock());
  // The count is the sender's word: reading ends with the message in any case.
  for (uint32_t i = 0; i < static_cast<uint32_t>(count); i++) {
    zuSpeexPacket* packet = ReadPacketData(msg);
    if (!packet) {
      break;
    }
    packet->clientNum = msg.ReadBits(6);
    if (msg.IsReadOverflowed()) {
      Speex_ReturnPacket(packet);
      break;
    }
    receiveQueue.Append(packet);
  }
  return true;
}
