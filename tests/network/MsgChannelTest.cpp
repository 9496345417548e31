// The message queue and the sequenced channel, two channels talking through an in-memory pipe:
// fragments, sequences, reliable messages and their acknowledges, rates and loss, bad packets; and
// once over real UDP ports on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Port.h"
#include "framework/commands/CVarSystemLocal.h"
#include "network/AsyncNetwork.h"
#include "network/channel/MsgChannel.h"
#include "tests/network/PacketPipe.h"
#include "tests/support/TestDoubles.h"

// The platform's bind address setting.
extern kyCVar net_ip;

namespace {

std::vector<uint8_t> Pattern(int size, int seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t s = static_cast<uint32_t>(seed);
  for (int i = 0; i < size; i++) {
    s = s * 69069 + 1;
    bytes[i] = static_cast<uint8_t>(s >> 24);
  }
  return bytes;
}

// ---- queue

TEST(MsgQueue, EntriesComeBackInOrderAcrossTheRingEnd) {
  kyMsgQueue q;
  q.Reset(1);
  // Walk the indexes up to just before the end so the next entry's size bytes straddle it.
  std::vector<uint8_t> filler(kyMsgQueue::RING_SIZE - 1 - 6 - 4000);
  ASSERT_TRUE(q.Add(filler.data(), 4000, true));
  int size = 0;
  ASSERT_TRUE(q.Get(nullptr, 0, size, true));
  EXPECT_EQ(size, 4000);
  std::vector<uint8_t> big(kyMsgQueue::RING_SIZE - 1 - 6 - 4000 - 6);
  ASSERT_TRUE(q.Add(big.data(), static_cast<int>(big.size()), true));
  ASSERT_TRUE(q.Get(nullptr, 0, size, true));
  ASSERT_EQ(q.GetReadIndex(), kyMsgQueue::RING_SIZE - 1);

  const std::vector<uint8_t> a = Pattern(300, 1), b = Pattern(7, 2);
  ASSERT_TRUE(q.Add(a.data(), 300, true));
  ASSERT_TRUE(q.Add(b.data(), 7, true));
  EXPECT_EQ(q.UsedBytes(), 306 + 13);
  EXPECT_EQ(q.GetFirst(), 3);
  EXPECT_EQ(q.GetLast(), 5);
  // The entry's size sits at 16383 and 0, its sequence follows the wrap.
  EXPECT_EQ(q.ByteAt(kyMsgQueue::RING_SIZE - 1), 300 & 0xFF);
  EXPECT_EQ(q.ByteAt(0), 300 >> 8);
  EXPECT_EQ(q.ByteAt(1), 3);

  std::vector<uint8_t> out(400);
  ASSERT_TRUE(q.Get(out.data(), 400, size, true));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + size), a);
  ASSERT_TRUE(q.Get(out.data(), 400, size, true));
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + size), b);
  EXPECT_FALSE(q.Get(out.data(), 400, size, true));
  EXPECT_EQ(size, 0);
}

// An entry needs its size plus 8 bytes free, so a nearly full ring refuses even an empty one.
TEST(MsgQueue, NearlyFullRingRefusesEvenAnEmptyEntry) {
  kyMsgQueue q;
  std::vector<uint8_t> data(kyMsgQueue::RING_SIZE);
  ASSERT_TRUE(q.Add(data.data(), kyMsgQueue::RING_SIZE - 1 - 8 - 2, false));
  EXPECT_EQ(q.FreeBytes(), 8);
  EXPECT_FALSE(q.Add(data.data(), 1, false));
  ASSERT_TRUE(q.Add(data.data(), 0, false));
  EXPECT_EQ(q.FreeBytes(), 6);
  EXPECT_FALSE(q.Add(data.data(), 0, false));
  EXPECT_EQ(q.GetLast(), 2);
}

TEST(MsgQueue, ABufferSmallerThanTheEntryIsAnError) {
  common = &kyTestEnv::common;
  kyMsgQueue q;
  const std::vector<uint8_t> a = Pattern(10, 3);
  ASSERT_TRUE(q.Add(a.data(), 10, false));
  uint8_t out[4];
  int size;
  EXPECT_THROW(q.Get(out, 4, size, false), kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "kyMsgQueue::Get  buffer size of 4 < get size of 10");
}

// ---- channel

struct Endpoint {
  kyMsgChannel channel;
  kyPacketPipe port;
};

class MsgChannel : public ::testing::Test {
protected:
  void SetUp() override {
    common = &kyTestEnv::common;
    static bool registered = (cvarSystemLocal.Register(&net_channelShowDrop),
                              cvarSystemLocal.Register(&net_channelShowPackets), true);
    (void)registered;
    net_channelShowDrop.SetBool(true);
    kyAsyncNetwork::CreateCompressors();
    a = std::make_unique<Endpoint>();
    b = std::make_unique<Endpoint>();
    a->channel.Setup(kyPipeAddress(2000), 11);
    b->channel.Setup(kyPipeAddress(1000), 22);
  }
  void TearDown() override {
    net_channelShowDrop.SetBool(false);
    kyAsyncNetwork::FreeCompressors();
  }

  // Sends an unreliable message of these bytes from the endpoint; the channel's answer.
  static int Send(Endpoint& from, const std::vector<uint8_t>& bytes, int time = 0) {
    kyBitMsg msg;
    msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
    msg.SetSize(static_cast<int>(bytes.size()));
    return from.channel.SendMessage(from.port, time, msg);
  }
  static void SendAllFragments(Endpoint& from, int time = 0) {
    while (from.channel.HasUnsentFragments()) {
      from.channel.SendFragment(from.port, time);
    }
  }
  static bool Reliable(Endpoint& from, const std::vector<uint8_t>& bytes) {
    kyBitMsg msg;
    msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
    msg.SetSize(static_cast<int>(bytes.size()));
    return from.channel.SendReliableMessage(msg);
  }

  // Hands one packet to the endpoint as its owner would: the identifier read, then the channel.
  // True when a message arrived; its unreliable bytes land in unreliable.
  bool Deliver(Endpoint& to, const std::vector<uint8_t>& packet, uint16_t fromPort, int time = 0) {
    std::vector<uint8_t>& buffer = packetBuffer;
    buffer.assign(kyMsgChannel::MAX_MESSAGE_SIZE, 0);
    std::copy(packet.begin(), packet.end(), buffer.begin());
    kyBitMsg msg;
    msg.Init(buffer.data(), static_cast<int>(buffer.size()));
    msg.SetSize(static_cast<int>(packet.size()));
    msg.BeginReading();
    msg.ReadShort();
    int sequence = 0;
    if (!to.channel.ReceiveMessage(kyPipeAddress(fromPort), time, msg, sequence)) {
      return false;
    }
    lastSequence = sequence;
    unreliable.resize(msg.GetRemainingData());
    msg.ReadData(unreliable.data(), static_cast<int>(unreliable.size()));
    return true;
  }
  // Delivers every packet a sent (oldest first) to b; the number of messages that arrived.
  int Flush(Endpoint& from, Endpoint& to, uint16_t fromPort, int time = 0) {
    int arrived = 0;
    while (!from.port.sent.empty()) {
      std::vector<uint8_t> p = from.port.sent.front().bytes;
      from.port.sent.pop_front();
      arrived += Deliver(to, p, fromPort, time) ? 1 : 0;
    }
    return arrived;
  }
  static std::vector<std::vector<uint8_t>> TakeReliable(Endpoint& at) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> buffer(kyMsgChannel::MAX_MESSAGE_SIZE);
    kyBitMsg msg;
    msg.Init(buffer.data(), static_cast<int>(buffer.size()));
    while (at.channel.TakeReliableMessage(msg)) {
      out.emplace_back(buffer.begin(), buffer.begin() + msg.GetSize());
    }
    return out;
  }
  // The bytes a message of no data costs: header, block length and the coded acknowledge.
  int Overhead() {
    Endpoint probe;
    probe.channel.Setup(kyPipeAddress(3000), 1);
    Send(probe, {});
    return static_cast<int>(probe.port.sent.front().bytes.size());
  }

  std::unique_ptr<Endpoint> a, b;
  std::vector<uint8_t> packetBuffer, unreliable;
  int lastSequence = -1;
};

TEST_F(MsgChannel, UnreliableMessagesArriveWithTheirSequences) {
  const std::vector<uint8_t> first = Pattern(40, 1), second = Pattern(0, 2);
  EXPECT_EQ(Send(*a, first), 1);
  EXPECT_EQ(Send(*a, second), 2);
  ASSERT_EQ(a->port.sent.size(), 2u);
  // The sender's identifier and sequence lead the packet, little-endian.
  EXPECT_EQ(a->port.sent[0].bytes[0], 11);
  EXPECT_EQ(a->port.sent[0].bytes[2], 1);

  ASSERT_TRUE(Deliver(*b, a->port.sent[0].bytes, 2000));
  EXPECT_EQ(lastSequence, 1);
  EXPECT_EQ(unreliable, first);
  ASSERT_TRUE(Deliver(*b, a->port.sent[1].bytes, 2000));
  EXPECT_TRUE(unreliable.empty());
  EXPECT_EQ(b->channel.GetIncomingSequence(), 2);
  EXPECT_EQ(b->channel.GetIncomingLossPercent(), 0.0f);
}

// The packet of a message is header + block + payload; at 1300 bytes and above it goes out in
// fragments of at most 1300 body bytes, and a body of a whole number of fragments ends with an
// empty one.
TEST_F(MsgChannel, FragmentBoundaries) {
  const int overhead = Overhead();
  struct Case {
    int packetSize;
    int packets;
    int lastFragmentLength;  // -1: not fragmented
  } cases[] = {
      {1299, 1, -1}, {1300, 1, 1294}, {1305, 1, 1299}, {1306, 2, 0}, {1307, 2, 1}, {20000, 16, 19994 - 15 * 1300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packetSize);
    a->channel.Setup(kyPipeAddress(2000), 11);
    b->channel.Setup(kyPipeAddress(1000), 22);
    const std::vector<uint8_t> payload = Pattern(c.packetSize - overhead, c.packetSize);
    EXPECT_EQ(Send(*a, payload), 1);
    EXPECT_EQ(a->channel.HasUnsentFragments(), c.packets > 1);
    SendAllFragments(*a);
    EXPECT_EQ(a->channel.GetOutgoingSequence(), 2);
    ASSERT_EQ(static_cast<int>(a->port.sent.size()), c.packets);
    const std::vector<uint8_t>& last = a->port.sent.back().bytes;
    if (c.lastFragmentLength < 0) {
      EXPECT_EQ(static_cast<int>(last.size()), c.packetSize);
      EXPECT_EQ(last[5] & 0x80, 0);
    } else {
      EXPECT_NE(last[5] & 0x80, 0);
      EXPECT_EQ(last[8] | (last[9] << 8), c.lastFragmentLength);
    }
    // Only the last packet completes the message.
    for (int i = 0; i + 1 < c.packets; i++) {
      std::vector<uint8_t> p = a->port.sent.front().bytes;
      a->port.sent.pop_front();
      EXPECT_FALSE(Deliver(*b, p, 2000));
    }
    ASSERT_EQ(Flush(*a, *b, 2000), 1);
    EXPECT_EQ(unreliable, payload);
  }
}

TEST_F(MsgChannel, OldAndRepeatedPacketsAreDroppedAndGapsCounted) {
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 1; i <= 9; i++) {
    Send(*a, Pattern(8, i));
    packets.push_back(a->port.sent.back().bytes);
  }
  for (int i = 0; i < 5; i++) {
    ASSERT_TRUE(Deliver(*b, packets[i], 2000, 100));
  }
  kyTestEnv::Reset();
  EXPECT_TRUE(Deliver(*b, packets[8], 2000, 100));
  EXPECT_FALSE(Deliver(*b, packets[6], 2000, 100));
  EXPECT_FALSE(Deliver(*b, packets[8], 2000, 100));
  EXPECT_EQ(b->channel.GetIncomingSequence(), 9);
  EXPECT_NE(kyTestEnv::common.printed.find(": dropped 3 packets at 9\n"), std::string::npos);
  EXPECT_NE(kyTestEnv::common.printed.find(": out of order packet 7 at 9\n"), std::string::npos);
  EXPECT_NE(kyTestEnv::common.printed.find(": out of order packet 9 at 9\n"), std::string::npos);
  // Six received, three lost.
  EXPECT_FLOAT_EQ(b->channel.GetIncomingLossPercent(), 300.0f / 9.0f);
}

TEST_F(MsgChannel, AGapBeforeAFragmentedMessageCountsOnce) {
  Send(*a, Pattern(8, 1));
  ASSERT_EQ(Flush(*a, *b, 2000, 100), 1);
  Send(*a, Pattern(8, 2));
  Send(*a, Pattern(8, 3));
  a->port.sent.clear();
  kyTestEnv::Reset();
  Send(*a, Pattern(3000, 4));
  SendAllFragments(*a);
  ASSERT_EQ(a->port.sent.size(), 3u);
  ASSERT_EQ(Flush(*a, *b, 2000, 100), 1);
  const std::string& printed = kyTestEnv::common.printed;
  const size_t first = printed.find(": dropped 2 packets at 4\n");
  ASSERT_NE(first, std::string::npos) << printed;
  EXPECT_EQ(printed.find(": dropped 2 packets", first + 1), std::string::npos) << printed;
  // Four packets received (one message, three fragments), two lost.
  EXPECT_FLOAT_EQ(b->channel.GetIncomingLossPercent(), 200.0f / 6.0f);
}

TEST_F(MsgChannel, AMissingFragmentLosesTheMessageAndANewOneRestartsAssembly) {
  const std::vector<uint8_t> big = Pattern(3000, 5), next = Pattern(2800, 6);
  Send(*a, big);
  SendAllFragments(*a);
  ASSERT_EQ(a->port.sent.size(), 3u);
  a->port.sent.erase(a->port.sent.begin() + 1);
  kyTestEnv::Reset();
  EXPECT_EQ(Flush(*a, *b, 2000), 0);
  EXPECT_NE(kyTestEnv::common.printed.find(": dropped a message fragment\n"), std::string::npos);

  // The first fragment of a newer message starts over; the stale one is not mixed in.
  Send(*a, next);
  SendAllFragments(*a);
  ASSERT_EQ(Flush(*a, *b, 2000), 1);
  EXPECT_EQ(unreliable, next);
  EXPECT_EQ(lastSequence, 2);
}

TEST_F(MsgChannel, ReliableMessagesRideEveryMessageUntilAcknowledged) {
  const std::vector<std::vector<uint8_t>> reliable = {Pattern(5, 1), Pattern(600, 2), Pattern(1, 3)};
  for (const auto& r : reliable) {
    ASSERT_TRUE(Reliable(*a, r));
  }
  // Three messages while b answers nothing: each carries all three, b keeps one copy of each.
  for (int i = 0; i < 3; i++) {
    Send(*a, Pattern(10, 10 + i));
  }
  std::vector<uint8_t> firstPacket = a->port.sent.front().bytes;
  EXPECT_EQ(Flush(*a, *b, 2000), 3);
  EXPECT_EQ(TakeReliable(*b), reliable);
  EXPECT_TRUE(TakeReliable(*b).empty());
  EXPECT_GT(a->channel.GetReliableSendUsedBytes(), 600);

  // b's next message acknowledges all three.
  Send(*b, {});
  ASSERT_EQ(Flush(*b, *a, 1000), 1);
  EXPECT_EQ(a->channel.GetReliableSendUsedBytes(), 0);
  EXPECT_FALSE(Deliver(*b, firstPacket, 2000));
}

TEST_F(MsgChannel, AnAcknowledgeRemovesOnlyWhatItCovers) {
  for (int i = 1; i <= 3; i++) {
    ASSERT_TRUE(Reliable(*a, Pattern(4, i)));
  }
  // A block from b that acknowledges reliable message 2 only.
  uint8_t bytes[6] = {6, 0, 2, 0, 0, 0};
  kyBitMsg rebuilt;
  rebuilt.InitRead(bytes, 6);
  rebuilt.SetSize(6);
  ASSERT_TRUE(a->channel.ReadReliableBlock(rebuilt, 0));
  EXPECT_EQ(a->channel.GetReliableSendUsedBytes(), 4 + 2 + 4);
}

TEST_F(MsgChannel, MalformedReliableBlocksAreRejected) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;  // R, acknowledge, entries
  } cases[] = {
      {"empty entry", {12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"one byte left", {7, 0, 0, 0, 0, 0, 9}},
      {"entry past the end", {13, 0, 0, 0, 0, 0, 50, 0, 1, 0, 0, 0, 7}},
      {"cut short", {2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kyTestEnv::Reset();
    kyBitMsg msg;
    msg.InitRead(c.block.data(), static_cast<int>(c.block.size()));
    msg.SetSize(static_cast<int>(c.block.size()));
    EXPECT_FALSE(b->channel.ReadReliableBlock(msg, 0));
    EXPECT_NE(kyTestEnv::common.printed.find(": bad reliable message\n"), std::string::npos);
    EXPECT_TRUE(TakeReliable(*b).empty());
  }
}

// A block length past the channel's largest message: the packet passes its sequence check, then
// its body is refused.
std::vector<uint8_t> BadBodyPacket(int id, int sequence) {
  std::vector<uint8_t> packet = {static_cast<uint8_t>(id), 0};
  for (int i = 0; i < 4; i++) {
    packet.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
  }
  packet.insert(packet.end(), {0xFF, 0xFF});
  return packet;
}

TEST_F(MsgChannel, AFloodOfBadMessagesIsReportedOnceAnIntervalPerChannel) {
  net_channelShowDrop.SetBool(false);
  kyTestEnv::Reset();
  const std::string& printed = kyTestEnv::common.printed;
  const auto reports = [&printed] {
    int n = 0;
    for (size_t at = printed.find("bad reliable message"); at != std::string::npos;
         at = printed.find("bad reliable message", at + 1)) {
      n++;
    }
    return n;
  };
  constexpr int interval = kyMsgChannel::BAD_MESSAGE_REPORT_MSEC;
  int sequence = 1;
  for (int time = 0; time < interval; time += interval / 50) {
    EXPECT_FALSE(Deliver(*b, BadBodyPacket(22, sequence++), 1000, time));
  }
  EXPECT_EQ(reports(), 1) << printed;
  EXPECT_FALSE(Deliver(*b, BadBodyPacket(22, sequence++), 1000, interval));
  EXPECT_EQ(reports(), 2) << printed;

  // The other channel keeps its own interval, and a new connection starts afresh.
  EXPECT_FALSE(Deliver(*a, BadBodyPacket(11, 1), 2000, interval));
  EXPECT_EQ(reports(), 3) << printed;
  b->channel.Setup(kyPipeAddress(1000), 22);
  EXPECT_FALSE(Deliver(*b, BadBodyPacket(22, 1), 1000, interval + 1));
  EXPECT_EQ(reports(), 4) << printed;

  // Shown drops show every one.
  net_channelShowDrop.SetBool(true);
  EXPECT_FALSE(Deliver(*b, BadBodyPacket(22, 2), 1000, interval + 2));
  EXPECT_FALSE(Deliver(*b, BadBodyPacket(22, 3), 1000, interval + 3));
  EXPECT_EQ(reports(), 6) << printed;
}

TEST_F(MsgChannel, AReliableMessageOutOfSequenceIsPassedOver) {
  // Sequence 2 while b has taken nothing yet: skipped, and the acknowledge stays at 0.
  std::vector<uint8_t> block = {13, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 42};
  kyBitMsg msg;
  msg.InitRead(block.data(), 13);
  msg.SetSize(13);
  ASSERT_TRUE(b->channel.ReadReliableBlock(msg, 0));
  EXPECT_TRUE(TakeReliable(*b).empty());
}

TEST_F(MsgChannel, AFullReliableQueueWarnsAndQueuesNothing) {
  const std::vector<uint8_t> big = Pattern(10000, 1);
  ASSERT_TRUE(Reliable(*a, big));
  EXPECT_FALSE(Reliable(*a, big));
  EXPECT_EQ(kyTestEnv::common.warnings, std::vector<std::string>{"kyMsgChannel::SendReliableMessage: overflowed"});
  EXPECT_EQ(a->channel.GetReliableSendUsedBytes(), 10006);
}

TEST_F(MsgChannel, RefusedSends) {
  // Too large with the queued reliable bytes: nothing goes out and nothing changes.
  ASSERT_TRUE(Reliable(*a, Pattern(10000, 1)));
  EXPECT_EQ(Send(*a, Pattern(32768 - 10006 - 31, 2)), -1);
  EXPECT_EQ(kyTestEnv::common.printed, "kyMsgChannel::SendMessage: message too large, length = 32769\n");
  EXPECT_TRUE(a->port.sent.empty());
  EXPECT_EQ(a->channel.GetOutgoingSequence(), 1);

  // A block that codes longer than its plain bytes is refused the same way rather than overflowing.
  kyTestEnv::Reset();
  a->channel.Setup(kyPipeAddress(2000), 11);
  ASSERT_TRUE(Reliable(*a, std::vector<uint8_t>(16000, 0xFF)));
  EXPECT_EQ(Send(*a, Pattern(16000, 3)), -1);
  EXPECT_EQ(a->channel.GetOutgoingSequence(), 1);

  // A channel never set up sends nothing, silently.
  kyMsgChannel idle;
  kyPacketPipe port;
  kyBitMsg empty;
  EXPECT_EQ(idle.SendMessage(port, 0, empty), -1);
  EXPECT_FALSE(idle.SendReliableMessage(empty));
  EXPECT_TRUE(port.sent.empty());

  // A new message while fragments are still unsent is an error.
  a->channel.Setup(kyPipeAddress(2000), 11);
  Send(*a, Pattern(5000, 4));
  ASSERT_TRUE(a->channel.HasUnsentFragments());
  EXPECT_THROW(Send(*a, {}), kyException);
}

TEST_F(MsgChannel, ATranslatedPortIsTakenOver) {
  Send(*a, Pattern(3, 1));
  ASSERT_TRUE(Deliver(*b, a->port.sent[0].bytes, 2345));
  EXPECT_EQ(b->channel.GetRemoteAddress().port, 2345);
  EXPECT_EQ(b->channel.GetRemoteAddress().ip[0], 127);
  EXPECT_NE(kyTestEnv::common.printed.find("kyMsgChannel::Process: fixing up a translated port\n"), std::string::npos);
}

TEST_F(MsgChannel, RatePacingAndMeasurement) {
  a->channel.SetMaxOutgoingRate(1000);
  EXPECT_TRUE(a->channel.CanSendNow(0));
  Send(*a, Pattern(500, 1), 10000);
  const int size = static_cast<int>(a->port.sent[0].bytes.size());
  // The packet's bytes are owed until the rate has paid them off.
  EXPECT_FALSE(a->channel.CanSendNow(10000 + size - 1));
  EXPECT_TRUE(a->channel.CanSendNow(10000 + size));
  EXPECT_TRUE(a->channel.CanSendNow(11001));
  EXPECT_EQ(a->channel.GetOutgoingBytesPerSecond(), size);

  ASSERT_TRUE(Deliver(*b, a->port.sent[0].bytes, 2000, 10000));
  EXPECT_EQ(b->channel.GetIncomingBytesPerSecond(), size);
  // Half a second past the window halves the count; two full seconds clear it.
  b->channel.DecayRateCounters(10500);
  EXPECT_EQ(b->channel.GetIncomingBytesPerSecond(), size - size / 2);
  b->channel.DecayRateCounters(14000);
  EXPECT_EQ(b->channel.GetIncomingBytesPerSecond(), 0);

  a->channel.SetMaxOutgoingRate(0);
  EXPECT_TRUE(a->channel.CanSendNow(10000));
}

TEST_F(MsgChannel, HostilePacketsNeverDeliver) {
  Send(*a, Pattern(20, 1));
  const std::vector<uint8_t> good = a->port.sent[0].bytes;
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
  } cases[] = {
      {"identifier only", {11, 0}},
      {"sequence cut", {11, 0, 5, 0}},
      {"fragment header cut", {11, 0, 1, 0, 0, 0x80, 0}},
      {"fragment longer than the packet", {11, 0, 1, 0, 0, 0x80, 0, 0, 0xFF, 0x7F, 1, 2}},
      {"negative fragment length", {11, 0, 1, 0, 0, 0x80, 0, 0, 0xFF, 0xFF}},
      {"no block length", {11, 0, 1, 0, 0, 0}},
      {"block longer than a message", {11, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0}},
      {"block cut", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b->channel.Setup(kyPipeAddress(1000), 22);
    EXPECT_FALSE(Deliver(*b, c.packet, 2000));
  }
  // The channel still takes a good packet afterwards.
  b->channel.Setup(kyPipeAddress(1000), 22);
  EXPECT_TRUE(Deliver(*b, good, 2000));
}

// Two channels over real UDP ports on 127.0.0.1: a fragmented message with a reliable one goes out
// and comes back acknowledged.
// A packet's bytes in hex; one longer than 400 bytes as its size and 64-bit FNV-1a hash.
std::string Hex(const std::vector<uint8_t>& bytes) {
  if (bytes.size() > 400) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    char text[64];
    snprintf(text, sizeof(text), "%zu bytes, fnv %016llx", bytes.size(), static_cast<unsigned long long>(h));
    return text;
  }
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The bytes on the wire of a fixed exchange, recorded once: reliable messages of every byte value
// (so the coder's longest codes appear) riding unreliable ones, acknowledges coming back, and a
// message large enough to go out in two fragments. Every packet must stay byte for byte the same
// and every message must still arrive whole.
TEST_F(MsgChannel, ARecordedExchangeKeepsItsBytes) {
  static const char* const expected[] = {
      "0b00010000000a01202548cf36d4d9ff75decd479d462917097cbddd5c1cedad2c4c8df576b536559615e6c5468506fdfcf6f1dddd5b572f9d3c7670dfda554b17cd9c36715cdf9edddbb76dd9bc7ad58ae58b172d983f7edc98d1c3870d19fcf75f7ffcfef34f3f7cfffe7befbcfdfa6bafbcfcf4534f3cfef0430fdc7ffd75d75c7df965975c7cf659679c7ef249271cbfff7efbeca3c71ebaeda6dd76da6ca3c5169a6da6da6aaaaca2c20aca2da7d8628a2ca2c002f2cd27de78e28c23c618a28d26dc70c20c23c410820de6b7bff9e52f7ef883ef7ee7b39ff9e4273ef881f7bee7bef7b9e73dee7887dbdee6bad7b9e635ae7885cb5ee6b4a739e5294e7882e31ee7b08739e4210e7880fdee67bdeb59e73ad6b886d5ae66b9cb59e63296b884c52e66b6b399e52c663883e94e67b29399e424263881f18ea7bffde9673f00",
      "0b00020000001e01202548cf36d4d9ff75decd479d462917097cbddd5c1cedad2c4c8df576b536559615e6c5468506fdfcf6f1dddd5b572f9d3c7670dfda554b17cd9c36715cdf9edddbb76dd9bc7ad58ae58b172d983f7edc98d1c3870d19fcf75f7ffcfef34f3f7cfffe7befbcfdfa6bafbcfcf4534f3cfef0430fdc7ffd75d75c7df965975c7cf659679c7ef249271cbfff7efbeca3c71ebaeda6dd76da6ca3c5169a6da6da6aaaaca2c20aca2da7d8628a2ca2c002f2cd27de78e28c23c618a28d26dc70c20c23c410820de6b7bff9e52f7ef883ef7ee7b39ff9e4273ef881f7bee7bef7b9e73dee7887dbdee6bad7b9e635ae7885cb5ee6b4a739e5294e7882e31ee7b08739e4210e7880fdee67bdeb59e73ad6b886d5ae66b9cb59e63296b884c52e66b6b399e52c663883e94e67b29399e424263881f18ea7bffde9673f1a1e68763ffb39c19d155f95bfdfb6ffcf3f0100c1e731461b37cf4166d118e581fedfa30eeff2eaac6433eb6210d75c",
      "16000100000004000f0000dc6d5c81fa30",
      "0b00030000002300b0628330bbaddaec87d7696d21da55bd21f35d587696f7f7b86fd2436790ff9400dd8e9cff18b6e6a9b445b9df650a79929e46b877280b4dc442a7bff31b7cca43395e4280105cae3ad07c5d7a4de0bfa3705c5d06905ca858be",
      "0b00040000004d00b0628330bbaddaec87d7696d21da55bd21f35d587696f7f7b86fd2436790ff947906b8edcf1f36ffbefaaa19cc22d87bc4ef336abeded91e623cd9320b38358c704fede68ee3da38cc04577bfaaf00f93507b91436fd1102b95ad9481613802e9d7f03a5b3669d223fa8893496bce981d70c8d7a5edb40e4bb40c61f5e64b9b1da07f587730e33f265850e570261920faaf50af02cd7ad821cba6bd22c6bea718df378f9ee",
      "1600020000000f00036a0926f983f33d000015bb32f3f32e",
      "0b000500000039000957d5b08e134ef5f7f7dbc4ffb46fd7f5e5af3c16ce65fabf7587722f6fdb478fedf677ffef7f8de11af17c5b4f57b1f91c6b739d076e97dfadf2010016dc717211b514794f2dfcd32c22ad6fbef34690225b807602d790204db1ae8ec950d59ae4600845f8fb2411f1dc08cef358b0e57d8a740e26039002eaebb28db35525117c3dd26354784094117f3f0b6fe9e9fb0af3282d516fe29c69039255a87ad0aa17a3229c1ffb19115c1a8d3b2fa475",
      "1310 bytes, fnv bc7e25780a7b14f4",
      "0b0006000080140506010be547d367fccb8e9781d059a7f5878cce39107120ab7f3ecbf15edeb5fac30bd67de2d2ab12a171aa98aa476f8bf32c3689b579c51a5f8ec97ae69d7005880da67cecbe443e2af91a3c1fd5a9302d67ee6a3f008e3da54958cf3401d0ecbcba5511afd108c898757626c47fd2e82880198273288133e00414e21d2c414a705ad5d8ed91aa265c40e9ff2d90c4659044fae2935b7e49df60378e720f8a6570c136d9e7ceb8f921c03959ea1ab602d30eed095e5241f5ac0a949d0162d02e464fa28858a79e0ece6ac7b3850037c714c36ce10c0f64da8bbb9bc491ac914534f061c57984a36087bb927784ec376a38d60bbe55e35bc9fe3859a3e941aaf43d1dd6dcfe1de813",
  };
  std::vector<std::string> wire;
  std::vector<std::vector<uint8_t>> reliableSent;
  auto pass = [&](Endpoint& from, Endpoint& to, uint16_t fromPort) {
    int arrived = 0;
    while (!from.port.sent.empty()) {
      const std::vector<uint8_t> p = from.port.sent.front().bytes;
      from.port.sent.pop_front();
      wire.push_back(Hex(p));
      arrived += Deliver(to, p, fromPort) ? 1 : 0;
    }
    return arrived;
  };
  std::vector<uint8_t> every(256);
  for (int i = 0; i < 256; i++) every[i] = static_cast<uint8_t>(i);
  for (int round = 0; round < 5; round++) {
    std::vector<uint8_t> reliable = round == 0 ? every : Pattern(3 + round * 11, 40 + round);
    ASSERT_TRUE(Reliable(*a, reliable));
    reliableSent.push_back(reliable);
    const std::vector<uint8_t> payload = Pattern(round * 29, 60 + round);
    Send(*a, payload);
    ASSERT_EQ(pass(*a, *b, 2000), 1);
    EXPECT_EQ(unreliable, payload);
    // b answers every other round, so a's reliable messages pile up between acknowledges.
    if (round % 2 == 1) {
      if (round == 3) {
        ASSERT_TRUE(Reliable(*b, Pattern(5, 99)));
      }
      Send(*b, Pattern(7, 70 + round));
      ASSERT_EQ(pass(*b, *a, 1000), 1);
    }
  }
  Send(*a, Pattern(1500, 80));
  SendAllFragments(*a);
  ASSERT_EQ(pass(*a, *b, 2000), 1);
  EXPECT_EQ(unreliable, Pattern(1500, 80));
  EXPECT_EQ(TakeReliable(*b), reliableSent);
  EXPECT_EQ(TakeReliable(*a), std::vector<std::vector<uint8_t>>{Pattern(5, 99)});

  std::string all;
  for (const std::string& w : wire) all += "      \"" + w + "\",\n";
  ASSERT_EQ(wire.size(), std::size(expected)) << all;
  for (size_t i = 0; i < wire.size(); i++) EXPECT_EQ(wire[i], expected[i]) << "packet " << i;
}

TEST_F(MsgChannel, FragmentsAndReliableMessagesCrossRealPortsOnLoopback) {
  static bool registered = (cvarSystemLocal.Register(&net_ip), true);
  (void)registered;
  net_ip.SetString("127.0.0.1");
  kyPort portA, portB;
  ASSERT_TRUE(IPSocket(portA, -1));
  ASSERT_TRUE(IPSocket(portB, -1));
  net_ip.SetString("localhost");
  kyMsgChannel& ca = a->channel;
  kyMsgChannel& cb = b->channel;
  netadr_t toB = portB.GetAdr(), toA = portA.GetAdr();
  toB.type = toA.type = NA_IP;
  ca.Setup(toB, 11);
  cb.Setup(toA, 22);

  const std::vector<uint8_t> payload = Pattern(6000, 9), reliable = Pattern(700, 10);
  ASSERT_TRUE(Reliable(*a, reliable));
  kyBitMsg out;
  out.InitRead(payload.data(), static_cast<int>(payload.size()));
  out.SetSize(static_cast<int>(payload.size()));
  ASSERT_EQ(ca.SendMessage(portA, 0, out), 1);
  while (ca.HasUnsentFragments()) {
    ca.SendFragment(portA, 0);
  }

  // Waits up to five seconds a datagram; loopback keeps their order.
  auto receive = [this](kyPort& port, kyMsgChannel& channel) {
    std::vector<uint8_t> buffer(kyMsgChannel::MAX_MESSAGE_SIZE);
    for (int tries = 0; tries < 20; tries++) {
      netadr_t from;
      int size = 0;
      if (!port.GetPacketBlocking(from, buffer.data(), size, static_cast<int>(buffer.size()), 5000)) {
        return false;
      }
      kyBitMsg msg;
      msg.Init(buffer.data(), static_cast<int>(buffer.size()));
      msg.SetSize(size);
      msg.BeginReading();
      msg.ReadShort();
      int sequence;
      if (channel.ReceiveMessage(from, 0, msg, sequence)) {
        unreliable.resize(msg.GetRemainingData());
        msg.ReadData(unreliable.data(), static_cast<int>(unreliable.size()));
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(receive(portB, cb));
  EXPECT_EQ(unreliable, payload);
  EXPECT_EQ(TakeReliable(*b), std::vector<std::vector<uint8_t>>{reliable});

  kyBitMsg empty;
  ASSERT_EQ(cb.SendMessage(portB, 0, empty), 1);
  ASSERT_TRUE(receive(portA, ca));
  EXPECT_EQ(ca.GetReliableSendUsedBytes(), 0);
}

}  // namespace
