// Fuzz entry for the message channel's packet processing: packets from the input itself and
// packets a real sender makes of the input's messages, dropped or with a byte changed on the way.
// No input may make the receiver read or write outside its buffers, and every message it takes
// fits the ring it came through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "network/AsyncNetwork.h"
#include "network/channel/MsgChannel.h"
#include "tests/network/PacketPipe.h"
#include "tests/support/TestDoubles.h"

namespace {

struct Endpoint {
  kyMsgChannel channel;
  kyPacketPipe port;
};

bool Bind() {
  kyTestEnv::BindLibrary();
  common = &kyTestEnv::common;
  kyAsyncNetwork::CreateCompressors();
  return true;
}

// The owner's side of a received packet: the identifier, the channel, the reliable messages and
// the unreliable rest.
void Deliver(Endpoint& to, const std::vector<uint8_t>& bytes, uint16_t fromPort, int time) {
  static std::vector<uint8_t> buffer(kyMsgChannel::MAX_MESSAGE_SIZE);
  const int size = static_cast<int>(bytes.size() < buffer.size() ? bytes.size() : buffer.size());
  std::copy(bytes.begin(), bytes.begin() + size, buffer.begin());
  kyBitMsg msg;
  msg.Init(buffer.data(), static_cast<int>(buffer.size()));
  msg.SetSize(size);
  msg.BeginReading();
  if (msg.ReadShort() == -1) {
    return;
  }
  int sequence;
  if (!to.channel.ReceiveMessage(kyPipeAddress(fromPort), time, msg, sequence)) {
    return;
  }
  uint8_t rest[kyMsgChannel::MAX_MESSAGE_SIZE];
  msg.ReadData(rest, sizeof(rest));
  static std::vector<uint8_t> reliable(kyMsgQueue::RING_SIZE);
  kyBitMsg taken;
  taken.Init(reliable.data(), static_cast<int>(reliable.size()));
  while (to.channel.TakeReliableMessage(taken)) {
    if (taken.GetSize() <= 0 || taken.GetSize() > kyMsgQueue::RING_SIZE) {
      abort();
    }
  }
}

}  // namespace

// The input is a run of chunks: a flag byte, a 16-bit length and that many bytes. Flag bit 0: the
// bytes are a message the sender sends (bit 1: queued as a reliable message too; bit 2: its first
// packet is lost; bits 3-7 = k > 0: byte k - 1 of every packet it makes is changed); otherwise the
// bytes are one raw packet for the receiver. After each chunk the receiver answers, which carries
// its acknowledges back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = Bind();
  (void)bound;
  kyTestEnv::Reset();
  static Endpoint* sender = new Endpoint;
  static Endpoint* receiver = new Endpoint;
  sender->channel.Setup(kyPipeAddress(2000), 11);
  receiver->channel.Setup(kyPipeAddress(1000), 22);
  sender->port.sent.clear();
  receiver->port.sent.clear();

  int time = 0;
  size_t pos = 0;
  while (pos + 3 <= size) {
    const int flags = data[pos];
    size_t length = data[pos + 1] | (data[pos + 2] << 8);
    pos += 3;
    if (length > size - pos) {
      length = size - pos;
    }
    const std::vector<uint8_t> bytes(data + pos, data + pos + length);
    pos += length;
    time += 16;

    if (flags & 1) {
      kyBitMsg msg;
      msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
      msg.SetSize(static_cast<int>(bytes.size()));
      if ((flags & 2) && !bytes.empty()) {
        sender->channel.SendReliableMessage(msg);
      }
      if (sender->channel.SendMessage(sender->port, time, msg) >= 0) {
        while (sender->channel.HasUnsentFragments()) {
          sender->channel.SendFragment(sender->port, time);
        }
      }
      bool first = true;
      const size_t changed = static_cast<size_t>(flags >> 3);
      while (!sender->port.sent.empty()) {
        std::vector<uint8_t> packet = sender->port.sent.front().bytes;
        sender->port.sent.pop_front();
        if (first && (flags & 4)) {
          first = false;
          continue;
        }
        first = false;
        if (changed > 0 && changed - 1 < packet.size()) {
          packet[changed - 1] ^= 0xA5;
        }
        Deliver(*receiver, packet, 2000, time);
      }
    } else {
      Deliver(*receiver, bytes, 2000, time);
    }

    kyBitMsg empty;
    receiver->channel.SendMessage(receiver->port, time, empty);
    while (!receiver->port.sent.empty()) {
      Deliver(*sender, receiver->port.sent.front().bytes, 1000, time);
      receiver->port.sent.pop_front();
    }
  }
  return 0;
}
