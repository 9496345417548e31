// Voice packets and streams: the two packet blocks of the voice channel, how many packets one
// message carries, the reference counts of relayed packets and the pool they return to, and
// blocks that end before their packets do.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/sys/SysLock.h"
#include "network/voice/SpeexStream.h"

namespace {

// Drives zuSpeexStream without a network: frames are coded onto a send queue, or pool packets are
// listed as relays, a block is written into a Message, and another stream reads it back into its
// received list. The tests pop or decode what arrived and compare the pool count with the one
// taken at the start, so a packet that is not given back shows up. The voice lock is taken for the
// calls that take, list, pop, decode or return packets, and is let go before a block is written or
// read.
std::vector<float> Tone(int n, float hz, float peak) {
  std::vector<float> frame(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) frame[i] = peak * static_cast<float>(std::sin(2.0 * M_PI * hz * i / 22050.0));
  return frame;
}

// Queues count packets of one and the same tone frame. It returns void because ASSERT_NE leaves
// the function with a plain return, so a failed encode ends the helper while the calling test goes
// on.
void Encode(zuSpeexStream& stream, int count) {
  const std::vector<float> frame = Tone(stream.GetEncoderFrameSize(), 440.0f, 8000.0f);
  zuScopedLock hold(Speex_VoiceLock());
  for (int i = 0; i < count; i++) ASSERT_NE(stream.EncodeFrame(frame.data(), -1), nullptr);
}

// A pool packet of size bytes, each byte its index plus seed.
zuSpeexPacket* Packet(int size, int seed, int sender) {
  zuScopedLock hold(Speex_VoiceLock());
  zuSpeexPacket* p = Speex_TakePacket();
  p->size = size;
  // The cast keeps the low byte, so large seeds wrap: with seed 299 the first byte is 299 - 256 =
  // 43.
  for (int i = 0; i < size; i++) p->data[i] = static_cast<uint8_t>(i + seed);
  p->clientNum = sender;
  return p;
}

// A message written through msg and read back through reader. Both work on bytes, so the vector
// keeps its size after construction.
struct Message {
  std::vector<uint8_t> bytes;
  kyBitMsg msg;
  explicit Message(int size = 32768) : bytes(static_cast<size_t>(size)) { msg.Init(bytes.data(), size); }
  // The written part read from its start, cut to at most keep bytes.
  const kyBitMsg& Read(int keep = -1) {
    // A call starts over at the first byte, so a test can look at the count and then hand the same
    // message to a stream.
    reader.InitRead(bytes.data(), keep < 0 ? msg.GetSize() : keep);
    reader.SetSize(keep < 0 ? msg.GetSize() : keep);
    reader.BeginReading();
    return reader;
  }
  kyBitMsg reader;
};

}  // namespace

TEST(SpeexStream, AWidebandFrameCodesToOnePacketThatDecodesToTheTone) {
  zuSpeexStream stream;
  ASSERT_EQ(stream.GetEncoderFrameSize(), 320);
  ASSERT_EQ(stream.GetDecoderFrameSize(), 320);
  const int before = Speex_PacketsInUse();
  Encode(stream, 6);
  EXPECT_EQ(stream.NumQueued(), 6);
  EXPECT_TRUE(stream.MoveSendQueueTo(stream, 7)) << "the voice test's move onto itself";
  EXPECT_FALSE(stream.HasSendQueue());
  EXPECT_EQ(stream.NumReceived(), 6);
  std::vector<float> out(320);
  float peak = 0.0f;
  {
    zuScopedLock hold(Speex_VoiceLock());
    while (stream.DecodeNext(out.data())) {
      // The peak is taken over the six frames together, as a codec's first output may be quiet.
      for (float v : out) peak = std::max(peak, std::fabs(v));
    }
  }
  EXPECT_GT(peak, 2000.0f) << "the codec gives back a signal of the tone's order";
  EXPECT_EQ(Speex_PacketsInUse(), before) << "decoded packets are back in the pool";
}

TEST(SpeexStream, QueuedPacketsTravelAtMost255AMessageAndTheRestWaitsForTheNext) {
  zuSpeexStream sender;
  Encode(sender, 300);
  zuSpeexStream server;
  // The block's count is one byte: of 300 packets the first message takes 255, the second 300 -
  // 255 = 45, and the third finds the queue empty.
  const int sizes[] = {255, 45, 0};
  for (int expected : sizes) {
    Message m;
    EXPECT_EQ(sender.WriteQueuedPackets(m.msg), expected > 0);
    EXPECT_EQ(m.Read().ReadByte(), expected);
    EXPECT_EQ(server.ReadQueuedPackets(m.Read(), 5), expected > 0);
    if (expected == 0) {
      EXPECT_EQ(m.msg.GetSize(), 1) << "an empty block is its count alone";
    }
  }
  EXPECT_EQ(server.NumReceived(), 300);
  zuScopedLock hold(Speex_VoiceLock());
  zuSpeexPacket* first = server.PopReceived();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->clientNum, 5) << "stamped with the sender the server names";
  Speex_ReturnPacket(first);
}

TEST(SpeexStream, ARelayedPacketIsReferencedByEachListenerAndFreedAfterTheLastWrite) {
  const int before = Speex_PacketsInUse();
  zuSpeexStream listeners[3];
  zuSpeexPacket* p = Packet(20, 1, 9);
  {
    zuScopedLock hold(Speex_VoiceLock());
    for (zuSpeexStream& l : listeners) l.AddRelay(p);
  }
  EXPECT_EQ(p->refCount, 3);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(Speex_PacketsInUse(), before + 1) << "still listed for a listener";
    Message m;
    EXPECT_TRUE(listeners[i].WriteRelayPackets(m.msg));
    EXPECT_EQ(listeners[i].NumRelayed(), 0);
    zuSpeexStream client;
    EXPECT_TRUE(client.ReadRelayPackets(m.Read()));
    zuScopedLock hold(Speex_VoiceLock());
    zuSpeexPacket* got = client.PopReceived();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->size, 20);
    EXPECT_EQ(got->data[19], 20);
    EXPECT_EQ(got->clientNum, 9);
    // The client read its own packet from the pool; kept, it would put the next turn's count one
    // too high.
    Speex_ReturnPacket(got);
  }
  EXPECT_EQ(Speex_PacketsInUse(), before);
  Message empty;
  EXPECT_FALSE(listeners[0].WriteRelayPackets(empty.msg));
  EXPECT_EQ(empty.msg.GetSize(), 4) << "the empty voice message is the 32-bit count alone";
}

// A flood of relayed packets never overflows the message: what does not fit waits.
TEST(SpeexStream, RelayWritesWhatFitsTheMessageAndKeepsTheRestListed) {
  zuSpeexStream listener;
  {
    for (int i = 0; i < 300; i++) {
      zuSpeexPacket* p = Packet(250, i, i % 32);
      // Packet has taken and released the voice lock itself by now, so the two holds do not nest.
      zuScopedLock hold(Speex_VoiceLock());
      listener.AddRelay(p);
    }
  }
  int total = 0;
  int messages = 0;
  zuSpeexStream client;
  // A packet takes a size byte, 250 data bytes and 6 sender bits, so 8192 bytes hold at most 32
  // and 300 packets need ten messages or more. The limit of 20 ends the loop if nothing gets sent.
  while (listener.NumRelayed() > 0 && messages < 20) {
    Message m(8192);
    ASSERT_TRUE(listener.WriteRelayPackets(m.msg));
    EXPECT_FALSE(m.msg.IsOverflowed());
    const int before = client.NumReceived();
    client.ReadRelayPackets(m.Read());
    const int got = client.NumReceived() - before;
    EXPECT_GT(got, 0);
    EXPECT_LE(m.msg.GetSize(), 8192);
    total += got;
    messages++;
  }
  EXPECT_EQ(total, 300);
  EXPECT_GT(messages, 1);
  zuScopedLock hold(Speex_VoiceLock());
  for (int i = 0; i < 300; i++) {
    zuSpeexPacket* p = client.PopReceived();
    ASSERT_NE(p, nullptr);
    // Packet 256 starts with 0 again, so the order is compared modulo 256.
    EXPECT_EQ(p->data[0], static_cast<uint8_t>(i)) << "in listing order";
    Speex_ReturnPacket(p);
  }
}

// Blocks cut inside a packet keep the whole packets before it; the cut one goes back to the
// pool, so nothing of other messages is taken for its data.
TEST(SpeexStream, BlocksThatEndInsideAPacketKeepOnlyTheWholePackets) {
  const int before = Speex_PacketsInUse();
  struct Case {
    const char* what;
    bool relay;
    // A client packet here is 1 size byte and 10 data bytes; a relayed one adds 6 sender bits that
    // reach into a twelfth byte. So 1 + 11 + 5 = 17 leaves the second packet its size and 4 data
    // bytes, and 4 + 11 = 15 ends just before the first sender.
    int keep;  // bytes of the message kept
    int expected;
  } cases[] = {
      {"client block, cut inside the second packet's data", false, 1 + 11 + 5, 1},
      {"client block, cut after the second size", false, 1 + 11 + 1, 1},
      {"client block, whole", false, 1 + 11 + 11, 2},
      {"relay block, cut inside the second packet's data", true, 4 + 12 + 5, 1},
      {"relay block, cut before the first sender", true, 4 + 11, 0},
      {"relay block, whole", true, 4 + 12 + 12, 2},
  };
  for (const Case& c : cases) {
    Message m;
    if (c.relay) {
      m.msg.WriteLong(2);
    } else {
      m.msg.WriteByte(2);
    }
    for (int i = 0; i < 2; i++) {
      m.msg.WriteByte(10);
      const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
      m.msg.WriteData(data, 10);
      if (c.relay) m.msg.WriteBits(3, 6);
    }
    zuSpeexStream stream;
    const kyBitMsg& in = m.Read(c.keep);
    if (c.relay) {
      // The result follows the count in the block, not what was kept: a count of 2 gives true even
      // where the cut leaves no whole packet.
      EXPECT_TRUE(stream.ReadRelayPackets(in)) << c.what;
    } else {
      EXPECT_TRUE(stream.ReadQueuedPackets(in, 4)) << c.what;
    }
    EXPECT_EQ(stream.NumReceived(), c.expected) << c.what;
    stream.Clear();
    // Clear has given back the whole packets, so a higher count here would mean the cut one is
    // still held.
    EXPECT_EQ(Speex_PacketsInUse(), before) << c.what;
  }
}

TEST(SpeexStream, AZeroCountCarriesNothingAndReadsAsNoPackets) {
  Message client;
  client.msg.WriteByte(0);
  Message relay;
  relay.msg.WriteLong(0);
  zuSpeexStream stream;
  EXPECT_FALSE(stream.ReadQueuedPackets(client.Read(), 1));
  EXPECT_FALSE(stream.ReadRelayPackets(relay.Read()));
  EXPECT_EQ(stream.NumReceived(), 0);
}
