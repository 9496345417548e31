// The built-in HTTP download server over loopback TCP: one whole transfer with both rate limits 0
// (connection, request, header and a block a frame until the pack is out) beside a plain loop that
// writes the same 8192-byte blocks one a frame to a connected socket; and one step of the server
// feeding 32 transfers at once beside 32 plain non-blocking writes of the same blocks to 32
// loopback sockets. In both the peers drain what arrived after every frame.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "framework/commands/CVarSystemLocal.h"
#include "network/download/DownloadServer.h"
#include "network/front/NetCVars.h"
#include "tests/support/TestDoubles.h"

extern kyCVar net_ip;

namespace {

constexpr int BLOCK = kyDownloadServer::BLOCK_SIZE;
constexpr int TRANSFER_BYTES = 2 * 1024 * 1024;
constexpr int PEERS = 32;

// The block every pack of the benchmark repeats.
struct Pattern {
  Pattern() {
    for (int i = 0; i < BLOCK; i++) bytes[i] = static_cast<char>(i * 31);
  }
  char bytes[BLOCK];
};
const Pattern pattern;

// A pack's bytes, the same block over and over, as many as the file's length. Opening one costs
// an allocation, as a file object does, and not the 8192 stores of filling a block: the server
// opens a pack each transfer and the plain writer none.
struct BlockFile : kyFile {
  explicit BlockFile(long length) : length(length) {}
  int Read(void* buffer, int len) override {
    const long n = std::min<long>(len, length - position);
    if (n <= 0) return 0;
    std::memcpy(buffer, pattern.bytes, static_cast<size_t>(n));
    position += n;
    return static_cast<int>(n);
  }
  int Seek(long offset, fsOrigin_t origin) override {
    position = origin == FS_SEEK_SET ? offset : (origin == FS_SEEK_CUR ? position + offset : length + offset);
    return 0;
  }
  int Length() override { return static_cast<int>(length); }
  int Tell() override { return static_cast<int>(position); }
  long length;
  long position = 0;
};

// Serves "/base/bench.pk4" of the given length.
struct BenchFiles : kyFileSystem {
  long length = TRANSFER_BYTES;
  int FindDownloadablePak(const char* requestPath, char osPathOut[1024], bool& isBinaryOut) override {
    isBinaryOut = false;
    std::snprintf(osPathOut, 1024, "/srv/base/bench.pk4");
    return std::strcmp(requestPath, "/base/bench.pk4") == 0 ? static_cast<int>(length) : 0;
  }
  kyFile* OpenExplicitFileRead(const char*) override { return new BlockFile(length); }
  void CloseFile(kyFile* f) override { delete f; }
};

struct BenchServer : kyDownloadServer {
  bool GameServerRuns() const override { return true; }
};

BenchFiles files;

void Start() {
  static const bool started = [] {
    kyTestEnv::BindLibraryOnce(&files);
    common = &kyTestEnv::common;
    fileSystem = &files;
    for (kyCVar* c : {&net_ip, &net_httpServerPort, &net_httpServerGlobalBW, &net_httpServerPlayerBW,
                      &net_httpServerBaseURL}) {
      cvarSystemLocal.Register(c);
    }
    net_ip.SetString("127.0.0.1");
    return true;
  }();
  (void)started;
}

sockaddr_in Loopback(int port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  return a;
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in to = Loopback(port);
  connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  return fd;
}

// Reads whatever waits, counting it; false once the peer closed.
bool Drain(int fd, long* received = nullptr) {
  static char sink[1 << 17];
  for (;;) {
    const ssize_t n = recv(fd, sink, sizeof(sink), MSG_DONTWAIT);
    if (n > 0) {
      if (received) *received += n;
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// A plain listener and the pairs of connected sockets the references write through.
struct PlainPairs {
  int listener = -1;
  int port = 0;
  PlainPairs() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(listener, 64);
    socklen_t length = sizeof(a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
  }
  ~PlainPairs() { close(listener); }
  // A connected pair: the writer (non-blocking) and the reading peer.
  void Pair(int& writer, int& peer) const {
    peer = Connect(port);
    writer = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
  }
};

// Started on a free port of its own; 0 when it did not start.
int ServerPort(BenchServer& server) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t length = sizeof(a);
  getsockname(probe, reinterpret_cast<sockaddr*>(&a), &length);
  close(probe);
  net_httpServerPort.SetInteger(ntohs(a.sin_port));
  server.Start();
  return server.IsActive() ? server.GetListenAddress().port : 0;
}

// Admits the peer's address and has its request read and answered.
int StartTransfer(BenchServer& server, int port) {
  netadr_t self = {};
  self.type = NA_LOOPBACK;
  self.ip[0] = 127;
  self.ip[3] = 1;
  server.AllowClient(self);
  const int peer = Connect(port);
  const char request[] = "GET /base/bench.pk4 HTTP/1.1\r\n\r\n";
  send(peer, request, sizeof(request) - 1, MSG_NOSIGNAL);
  return peer;
}

void OneTransfer(benchmark::State& state) {
  Start();
  files.length = TRANSFER_BYTES;
  BenchServer server;
  const int port = ServerPort(server);
  if (!port) {
    state.SkipWithError("the download server did not start");
    return;
  }
  PlainPairs plain;
  BlockFile source(TRANSFER_BYTES);
  {
    // A transfer that is not the whole pack would time something else.
    const int peer = StartTransfer(server, port);
    long received = 0;
    for (int frames = 0; Drain(peer, &received) && frames < 100000; frames++) server.RunFrame();
    close(peer);
    if (received < TRANSFER_BYTES) {
      state.SkipWithError("the transfer did not complete");
      return;
    }
  }
  RunPairedMedians(
      state, 5,
      [&] {
        const int peer = StartTransfer(server, port);
        do {
          server.RunFrame();
        } while (Drain(peer));
        close(peer);
      },
      [&] {
        int writer, peer;
        plain.Pair(writer, peer);
        source.position = 0;
        char block[BLOCK];
        for (;;) {
          const int got = source.Read(block, BLOCK);
          if (got <= 0) break;
          const ssize_t wrote = send(writer, block, static_cast<size_t>(got), MSG_NOSIGNAL);
          if (wrote < got) source.Seek(static_cast<long>(wrote < 0 ? 0 : wrote) - got, FS_SEEK_CUR);
          Drain(peer);
        }
        close(writer);
        while (Drain(peer)) {
        }
        close(peer);
      });
  server.Close();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * TRANSFER_BYTES);
}

void ThirtyTwoTransfers(benchmark::State& state) {
  Start();
  // Longer than any run: every connection keeps sending.
  files.length = 0x7FFFFFFF;
  BenchServer server;
  const int port = ServerPort(server);
  if (!port) {
    state.SkipWithError("the download server did not start");
    return;
  }
  // One at a time: the listening socket's backlog is short.
  std::vector<int> peers;
  for (int i = 0; i < PEERS; i++) {
    peers.push_back(StartTransfer(server, port));
    for (int f = 0; f < 2; f++) {
      server.RunFrame();
      for (int p : peers) Drain(p);
    }
  }
  if (server.NumSending() != PEERS) {
    state.SkipWithError("not every transfer started");
    return;
  }
  PlainPairs plain;
  std::vector<int> writers(PEERS), plainPeers(PEERS);
  for (int i = 0; i < PEERS; i++) plain.Pair(writers[static_cast<size_t>(i)], plainPeers[static_cast<size_t>(i)]);
  // Each writer reads a source of its own, as each transfer reads its own file: one source shared
  // by all 32 would run dry after 8192 steps, and every step after that would time empty sends.
  std::vector<std::unique_ptr<BlockFile>> sources;
  for (int i = 0; i < PEERS; i++) sources.push_back(std::make_unique<BlockFile>(0x7FFFFFFF));
  RunPairedMedians(
      state, 9,
      [&] {
        server.RunFrame();
        for (int p : peers) Drain(p);
      },
      [&] {
        char block[BLOCK];
        for (size_t i = 0; i < PEERS; i++) {
          const int got = sources[i]->Read(block, BLOCK);
          benchmark::DoNotOptimize(send(writers[i], block, static_cast<size_t>(got), MSG_NOSIGNAL));
        }
        for (int p : plainPeers) Drain(p);
      });
  // A side that ran out of bytes timed less than a block a socket a step.
  if (server.NumSending() != PEERS) {
    state.SkipWithError("a transfer ended during the run");
  }
  for (const std::unique_ptr<BlockFile>& source : sources) {
    if (source->position >= source->length) {
      state.SkipWithError("a plain writer's source ran dry during the run");
      break;
    }
  }
  server.Close();
  for (int fd : peers) close(fd);
  for (int i = 0; i < PEERS; i++) {
    close(writers[static_cast<size_t>(i)]);
    close(plainPeers[static_cast<size_t>(i)]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PEERS * BLOCK);
}

}  // namespace

BENCHMARK(OneTransfer)->Name("DownloadOneTransfer/ky")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ThirtyTwoTransfers)->Name("DownloadStep32Transfers/ky")->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
