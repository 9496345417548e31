// One message through a pair of sequenced channels over loopback UDP (pack with its coded
// acknowledge block, send, receive, rebuild, read the reliable block) beside plain sendto and
// recvfrom of the very datagrams the channel puts on the wire: once for a message that fits one
// datagram and once for one that goes out in four fragments. A round trip puts a 200-byte reliable
// message on the wire, takes it out of the receiving channel's queue and carries the
// acknowledgement back in an empty message, beside the same two datagrams sent plainly; it counts
// the heap allocations each trip makes (the goal is none).
#include <benchmark/benchmark.h>

#include "bench/HeapCount.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/Port.h"
#include "framework/commands/CVarSystemLocal.h"
#include "network/AsyncNetwork.h"
#include "network/channel/MsgChannel.h"
#include "tests/support/TestDoubles.h"

extern kyCVar net_ip;

namespace {

std::vector<uint8_t> Payload(int size) {
  std::vector<uint8_t> bytes(size);
  uint32_t s = 12345;
  for (uint8_t& b : bytes) {
    s = s * 69069 + 1;
    b = static_cast<uint8_t>((s >> 24) & 0x3F);
  }
  return bytes;
}

void Start() {
  static const bool started = [] {
    kyTestEnv::BindLibraryOnce();
    common = &kyTestEnv::common;
    cvarSystemLocal.Register(&net_ip);
    net_ip.SetString("127.0.0.1");
    kyAsyncNetwork::CreateCompressors();
    return true;
  }();
  (void)started;
}

// Waits for the next datagram on a non-blocking socket; loopback has it ready at once.
bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 1000) == 1;
}

// Two channels on two loopback ports, one sending to the other.
struct ChannelPair {
  kyPort portA, portB;
  kyMsgChannel a, b;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kyMsgChannel::MAX_MESSAGE_SIZE);
  int time = 0;
  ChannelPair() {
    Start();
    if (!IPSocket(portA, -1) || !IPSocket(portB, -1)) std::abort();
    netadr_t toB = portB.GetAdr(), toA = portA.GetAdr();
    toB.type = toA.type = NA_IP;
    a.Setup(toB, 1);
    b.Setup(toA, 2);
  }
  // Sends the message and takes every datagram it became; the unreliable bytes that arrived.
  int Exchange(const std::vector<uint8_t>& payload) {
    kyBitMsg msg;
    msg.InitRead(payload.data(), static_cast<int>(payload.size()));
    msg.SetSize(static_cast<int>(payload.size()));
    a.SendMessage(portA, time, msg);
    for (;;) {
      netadr_t from;
      int size = 0;
      while (!portB.GetPacket(from, buffer.data(), size, static_cast<int>(buffer.size()))) {
        if (!WaitReadable(portB.GetSocket())) std::abort();
      }
      kyBitMsg packet;
      packet.Init(buffer.data(), static_cast<int>(buffer.size()));
      packet.SetSize(size);
      packet.BeginReading();
      packet.ReadShort();
      int sequence = 0;
      if (b.ReceiveMessage(from, time, packet, sequence)) {
        return packet.GetRemainingData();
      }
      if (!a.HasUnsentFragments()) std::abort();
      a.SendFragment(portA, time);
    }
  }
};

// A reliable message from A to B and B's empty answer that acknowledges it; the datagram sizes of
// the trip go to sizes when asked.
struct ReliablePair : ChannelPair {
  std::vector<uint8_t> taken = std::vector<uint8_t>(kyMsgChannel::MAX_MESSAGE_SIZE);
  uint8_t empty[1] = {0};
  int Receive(kyPort& port, kyMsgChannel& channel, std::vector<int>* sizes) {
    for (;;) {
      netadr_t from;
      int size = 0;
      while (!port.GetPacket(from, buffer.data(), size, static_cast<int>(buffer.size()))) {
        if (!WaitReadable(port.GetSocket())) std::abort();
      }
      if (sizes) sizes->push_back(size);
      kyBitMsg packet;
      packet.Init(buffer.data(), static_cast<int>(buffer.size()));
      packet.SetSize(size);
      packet.BeginReading();
      packet.ReadShort();
      int sequence = 0;
      if (channel.ReceiveMessage(from, time, packet, sequence)) return packet.GetRemainingData();
    }
  }
  int RoundTrip(const std::vector<uint8_t>& payload, std::vector<int>* sizes = nullptr) {
    kyBitMsg reliable;
    reliable.InitRead(payload.data(), static_cast<int>(payload.size()));
    reliable.SetSize(static_cast<int>(payload.size()));
    if (!a.SendReliableMessage(reliable)) std::abort();
    kyBitMsg none;
    none.InitRead(empty, 0);
    none.SetSize(0);
    a.SendMessage(portA, time, none);
    Receive(portB, b, sizes);
    kyBitMsg out;
    out.Init(taken.data(), static_cast<int>(taken.size()));
    if (!b.TakeReliableMessage(out) || out.GetSize() != static_cast<int>(payload.size())) std::abort();
    b.SendMessage(portB, time, none);
    Receive(portA, a, sizes);
    if (a.GetReliableSendUsedBytes() != 0) std::abort();  // acknowledged
    return out.GetSize();
  }
};

void BM_ReliableTrip(benchmark::State& state) {
  ReliablePair pair;
  const std::vector<uint8_t> payload = Payload(static_cast<int>(state.range(0)));
  pair.RoundTrip(payload);  // first-use allocations out of the count
  const long before = heapAllocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(pair.RoundTrip(payload));
    pair.time += 50;
  }
  state.counters["allocs_per_trip"] =
      static_cast<double>(heapAllocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

// The datagram sizes one message of this payload becomes.
std::vector<int> DatagramSizes(int payloadSize) {
  struct Recorder : kyPort {
    std::vector<int> sizes;
    void SendPacket(const netadr_t&, const void*, int size) override { sizes.push_back(size); }
  } recorder;
  Start();
  kyMsgChannel c;
  netadr_t to{};
  to.type = NA_IP;
  c.Setup(to, 1);
  const std::vector<uint8_t> payload = Payload(payloadSize);
  kyBitMsg msg;
  msg.InitRead(payload.data(), payloadSize);
  msg.SetSize(payloadSize);
  c.SendMessage(recorder, 0, msg);
  while (c.HasUnsentFragments()) c.SendFragment(recorder, 0);
  return recorder.sizes;
}

void BM_Channel(benchmark::State& state) {
  ChannelPair pair;
  const std::vector<uint8_t> payload = Payload(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(pair.Exchange(payload));
    pair.time++;
  }
  state.SetItemsProcessed(state.iterations());
}

int LoopbackSocket(sockaddr_in& bound) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(sa);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    std::abort();
  }
  return fd;
}

void BM_Plain(benchmark::State& state) {
  const std::vector<int> sizes = DatagramSizes(static_cast<int>(state.range(0)));
  sockaddr_in addressA, addressB;
  const int a = LoopbackSocket(addressA), b = LoopbackSocket(addressB);
  std::vector<uint8_t> out = Payload(kyMsgChannel::MAX_MESSAGE_SIZE), in(kyMsgChannel::MAX_MESSAGE_SIZE);
  for (auto _ : state) {
    for (int size : sizes) {
      sendto(a, out.data(), size, 0, reinterpret_cast<const sockaddr*>(&addressB), sizeof(addressB));
      sockaddr_in from;
      socklen_t length = sizeof(from);
      while (recvfrom(b, in.data(), in.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length) < 0) {
        if (!WaitReadable(b)) std::abort();
      }
      benchmark::DoNotOptimize(in.data());
    }
  }
  close(a);
  close(b);
  state.SetItemsProcessed(state.iterations());
}

void BM_ReliableTripPlain(benchmark::State& state) {
  std::vector<int> sizes;
  {
    ReliablePair pair;
    pair.RoundTrip(Payload(static_cast<int>(state.range(0))), &sizes);
  }
  sockaddr_in addressA, addressB;
  const int a = LoopbackSocket(addressA), b = LoopbackSocket(addressB);
  std::vector<uint8_t> out = Payload(kyMsgChannel::MAX_MESSAGE_SIZE), in(kyMsgChannel::MAX_MESSAGE_SIZE);
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); i++) {
      const int from = i % 2 == 0 ? a : b, to = i % 2 == 0 ? b : a;
      const sockaddr_in& toAddress = i % 2 == 0 ? addressB : addressA;
      sendto(from, out.data(), sizes[i], 0, reinterpret_cast<const sockaddr*>(&toAddress), sizeof(toAddress));
      sockaddr_in source;
      socklen_t length = sizeof(source);
      while (recvfrom(to, in.data(), in.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&source), &length) < 0) {
        if (!WaitReadable(to)) std::abort();
      }
      benchmark::DoNotOptimize(in.data());
    }
  }
  close(a);
  close(b);
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ReliableTrip)->Name("ChannelReliableTrip/ky")->Arg(200);
BENCHMARK(BM_ReliableTripPlain)->Name("ChannelReliableTrip/ref")->Arg(200);
BENCHMARK(BM_Channel)->Name("ChannelMessage/ky")->Arg(100)->Arg(4000);
BENCHMARK(BM_Plain)->Name("ChannelMessage/ref")->Arg(100)->Arg(4000);
BENCHMARK_MAIN();
