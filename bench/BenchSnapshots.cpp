// Snapshots: the entity blocks of a recorded game coded with the protocol's entity coder beside
// zstd with a dictionary trained on the same recording, in three sizes of block; and one server
// frame step's sending for 32 clients in game (each snapshot written, coded and sent through the
// client's channel) beside sending the very datagrams with plain sendto, with the heap
// allocations each step makes (the goal is none).
#include <benchmark/benchmark.h>

#include "bench/HeapCount.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zdict.h>
#include <zstd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "framework/compressors/Compressor_FixedHuffman.h"
#include "network/AsyncNetwork.h"
#include "network/NetworkSystem.h"
#include "network/server/AsyncServer.h"
#include "tests/network/ServerFixture.h"

namespace {

// A recorded game of entities that move a little each frame: each block holds, for every entity
// in view, its number, a flags byte, a position of three 16-bit values and a relayed command
// coded as the relay coder codes it; the number of entities sets the block's size.
std::vector<std::vector<uint8_t>> Recording(int entities, int frames) {
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<int> x(entities), y(entities), z(entities), v(entities);
  uint32_t s = 777;
  auto next = [&s]() { return s = s * 1664525u + 1013904223u; };
  for (int e = 0; e < entities; e++) {
    x[e] = static_cast<int>(next() % 4000);
    y[e] = static_cast<int>(next() % 4000);
    z[e] = 64;
    v[e] = static_cast<int>(next() % 7) - 3;
  }
  zuUsercmdRelayCoder coder;
  for (int f = 0; f < frames; f++) {
    std::vector<uint8_t> data(kyMsgChannel::MAX_MESSAGE_SIZE);
    kyBitMsg msg;
    msg.Init(data.data(), static_cast<int>(data.size()));
    msg.WriteByte(entities);
    coder.Clear();
    for (int e = 0; e < entities; e++) {
      if (next() % 16 == 0) v[e] = static_cast<int>(next() % 7) - 3;
      x[e] += v[e];
      y[e] += v[e] / 2;
      msg.WriteByte(e);
      msg.WriteByte((next() % 8 == 0) ? 1 : 0);
      msg.WriteShort(x[e]);
      msg.WriteShort(y[e]);
      msg.WriteShort(z[e]);
      usercmd_t cmd = {};
      cmd.forwardmove = v[e] > 0 ? 127 : 0;
      cmd.angles[1] = static_cast<int16_t>(e * 1000 + f);
      coder.Write(cmd, msg);
    }
    data.resize(msg.GetSize());
    blocks.push_back(data);
  }
  return blocks;
}

const std::vector<std::vector<uint8_t>>& RecordingOfSize(int size) {
  static std::map<int, std::vector<std::vector<uint8_t>>> recordings;
  auto& r = recordings[size];
  if (r.empty()) {
    // About 13 bytes an entity.
    r = Recording(size / 13 > 1 ? size / 13 : 1, 400);
  }
  return r;
}

// The recording's byte entropy as a share of its size: no code of one byte at a time, whatever
// its table, takes less.
double Order0Percent(const std::vector<std::vector<uint8_t>>& blocks) {
  double counts[256] = {};
  double total = 0;
  for (const auto& b : blocks) {
    for (uint8_t v : b) {
      counts[v]++;
    }
    total += static_cast<double>(b.size());
  }
  double bits = 0;
  for (double c : counts) {
    if (c > 0) {
      bits -= c * std::log2(c / total);
    }
  }
  return total > 0 ? 100.0 * bits / 8.0 / total : 0.0;
}

void StartCoders() {
  static const bool started = [] {
    kyAsyncNetwork::CreateCompressors();
    return true;
  }();
  (void)started;
}

void BM_EntityCoder(benchmark::State& state) {
  StartCoders();
  const auto& blocks = RecordingOfSize(static_cast<int>(state.range(0)));
  kyCompressor_FixedHuffman* coder = kyAsyncNetwork::GetEntityCompressor();
  std::vector<uint8_t> out(kyMsgChannel::MAX_MESSAGE_SIZE);
  long plain = 0, coded = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& b = blocks[i++ % blocks.size()];
    const int n = coder->CodedSize(b.data(), static_cast<int>(b.size()));
    coder->EncodeBlock(b.data(), static_cast<int>(b.size()), out.data());
    benchmark::DoNotOptimize(out.data());
    plain += static_cast<long>(b.size());
    coded += n;
  }
  state.counters["coded%"] = 100.0 * static_cast<double>(coded) / static_cast<double>(plain);
  state.counters["order0%"] = Order0Percent(blocks);
  state.SetBytesProcessed(plain);
}

void BM_ZstdDictionary(benchmark::State& state) {
  const auto& blocks = RecordingOfSize(static_cast<int>(state.range(0)));
  std::vector<uint8_t> samples;
  std::vector<size_t> sizes;
  for (const auto& b : blocks) {
    samples.insert(samples.end(), b.begin(), b.end());
    sizes.push_back(b.size());
  }
  std::vector<uint8_t> dictionary(16384);
  const size_t dictSize =
      ZDICT_trainFromBuffer(dictionary.data(), dictionary.size(), samples.data(), sizes.data(), static_cast<unsigned>(sizes.size()));
  if (ZDICT_isError(dictSize)) {
    state.SkipWithError("zstd could not train a dictionary on the recording");
    return;
  }
  ZSTD_CDict* cdict = ZSTD_createCDict(dictionary.data(), dictSize, 3);
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  std::vector<uint8_t> out(ZSTD_compressBound(kyMsgChannel::MAX_MESSAGE_SIZE));
  long plain = 0, coded = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& b = blocks[i++ % blocks.size()];
    const size_t n = ZSTD_compress_usingCDict(cctx, out.data(), out.size(), b.data(), b.size(), cdict);
    benchmark::DoNotOptimize(out.data());
    plain += static_cast<long>(b.size());
    coded += static_cast<long>(n);
  }
  ZSTD_freeCCtx(cctx);
  ZSTD_freeCDict(cdict);
  state.counters["coded%"] = 100.0 * static_cast<double>(coded) / static_cast<double>(plain);
  state.SetBytesProcessed(plain);
}

// The game of the server step: every client's snapshot holds the 32 players' numbers and
// positions and the others' relayed commands.
struct kySnapshotGame : kyRecordingServerGame {
  int position[32] = {};
  void WriteSnapshot(int clientNum, int, kyBitMsg& entityMsg, kyBitMsg& cmdMsg) override {
    entityMsg.WriteByte(32);
    for (int i = 0; i < 32; i++) {
      entityMsg.WriteByte(i);
      entityMsg.WriteLong(position[i] += i);
      if (i != clientNum) networkSystem->WriteUserCmdRelay(i, cmdMsg);
    }
  }
  bool SnapshotAcknowledged(int, int) override { return false; }
};

// A dedicated server whose 32 clients are in game, all at one sink socket of 127.0.0.1.
struct kyServerStep {
  kyServerStep() {
    StartCoders();
    fixture = std::make_unique<kyServerFixture>();
    fixture->env.Use(net_serverSnapshotDelay);
    fixture->env.Use(net_verbose);
    net_serverSnapshotDelay.SetInteger(1);
    game.trace = &fixture->trace;
    commonLocal.SetGame(&game);
    fixture->server->Spawn("test");
    if (!fixture->server->IsActive()) std::abort();
    sink = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(sa);
    bind(sink, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    getsockname(sink, reinterpret_cast<sockaddr*>(&sa), &length);
    netadr_t to = kyLoopback(ntohs(sa.sin_port));
    fixture->server->SetPort(&sender);
    net_ip.SetString("127.0.0.1");
    IPSocket(sender, -1);
    for (int i = 0; i < 32; i++) {
      kyServerClient& cl = fixture->server->GetClient(i);
      cl.gameChannel.Setup(to, fixture->server->GetGameChannelId());
      cl.Init(100 + i, "guid", 200 + i, "name", 0, 0, fixture->server->GetServerTime(), 0, false);
      cl.gameChannel.SetMaxOutgoingRate(0);
      cl.state = SCS_INGAME;
      cl.lastCmdFrame = 1000000;
    }
  }
  ~kyServerStep() {
    close(sink);
    commonLocal.SetGame(&fixture->game);
  }
  // One frame's sending (every client due its snapshot); the datagrams that reached the sink are
  // read and dropped.
  int Step() {
    for (int i = 0; i < 32; i++) {
      fixture->server->GetClient(i).lastSnapshotFrame = fixture->server->GetGameFrame() - 1;
    }
    int clients[32];
    const int n = fixture->server->SendMessagesToClients(clients);
    Drain();
    return n;
  }
  void Drain() {
    uint8_t buffer[2048];
    while (recv(sink, buffer, sizeof(buffer), 0) >= 0) {
    }
  }
  std::unique_ptr<kyServerFixture> fixture;
  kySnapshotGame game;
  kyPort sender;
  int sink = -1;
};

void BM_ServerStep(benchmark::State& state) {
  kyServerStep step;
  step.Step();
  const long before = heapAllocations.load();
  for (auto _ : state) {
    if (step.Step() != 32) {
      state.SkipWithError("not every client got its snapshot");
      break;
    }
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(heapAllocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * 32);
}

// The datagrams one step puts on the wire, recorded once, then sent plainly.
void BM_ServerStepPlain(benchmark::State& state) {
  struct Recorder : kyPort {
    std::vector<std::vector<uint8_t>> sent;
    void SendPacket(const netadr_t&, const void* data, int size) override {
      const uint8_t* p = static_cast<const uint8_t*>(data);
      sent.emplace_back(p, p + size);
    }
  };
  std::vector<std::vector<uint8_t>> datagrams;
  sockaddr_in to{};
  int sink = -1;
  {
    kyServerStep step;
    Recorder recorder;
    step.fixture->server->SetPort(&recorder);
    step.Step();
    recorder.sent.clear();
    step.Step();
    datagrams = recorder.sent;
  }
  sink = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(to);
  bind(sink, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  getsockname(sink, reinterpret_cast<sockaddr*>(&to), &length);
  const int out = socket(AF_INET, SOCK_DGRAM, 0);
  uint8_t buffer[2048];
  for (auto _ : state) {
    for (const auto& d : datagrams) {
      sendto(out, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    while (recv(sink, buffer, sizeof(buffer), 0) >= 0) {
    }
  }
  close(out);
  close(sink);
  state.SetItemsProcessed(state.iterations() * 32);
}

}  // namespace

BENCHMARK(BM_EntityCoder)->Name("SnapshotEntityBlock/ky")->Arg(50)->Arg(400)->Arg(1400);
BENCHMARK(BM_ZstdDictionary)->Name("SnapshotEntityBlock/ref_zstd")->Arg(50)->Arg(400)->Arg(1400);
BENCHMARK(BM_ServerStep)->Name("ServerSnapshotStep/ky/32");
BENCHMARK(BM_ServerStepPlain)->Name("ServerSnapshotStep/ref/32");
BENCHMARK_MAIN();
