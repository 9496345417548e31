// udpfault: a UDP proxy that damages traffic on purpose. It listens on one port of 127.0.0.1,
// forwards what a client sends there to the upstream port and the replies back to the last client
// that spoke, and on the way loses, duplicates, reorders (holding a datagram back for a delay),
// truncates and bit-flips datagrams and inserts junk ones, each by its own percentage per
// direction, from a seeded generator so a run can be repeated. It can also move its upstream side
// to a new source port after a number of datagrams. On SIGINT or SIGTERM, or after --duration, it
// prints what it did and exits.
//
//   udpfault --listen PORT --upstream PORT [--seed N] [--loss C,S] [--dup C,S] [--reorder C,S]
//            [--delay MS] [--truncate C,S] [--flip C,S] [--junk C,S] [--switch-source N]
//            [--duration MS]
//
// C is the percentage for datagrams toward the server (from the client), S toward the client.
// --listen 0 takes a free port; the line "udpfault: listening on 127.0.0.1:<port>" says which.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

struct Faults {
  double loss = 0, dup = 0, reorder = 0, truncate = 0, flip = 0, junk = 0;
};

struct Counts {
  long forwarded = 0, lost = 0, duplicated = 0, reordered = 0, truncated = 0, flipped = 0, junk = 0;
};

struct Held {
  std::vector<uint8_t> bytes;
  bool toServer;
  std::chrono::steady_clock::time_point due;
};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

int BoundSocket(int port) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    std::fprintf(stderr, "udpfault: cannot bind 127.0.0.1:%d: %s\n", port, std::strerror(errno));
    std::exit(2);
  }
  return s;
}

int PortOf(int s) {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

bool ParsePair(const char* text, double& toServer, double& toClient) {
  char* end = nullptr;
  toServer = std::strtod(text, &end);
  if (end == text) {
    return false;
  }
  toClient = *end == ',' ? std::strtod(end + 1, nullptr) : toServer;
  return true;
}

void Usage() {
  std::fprintf(stderr,
               "usage: udpfault --listen PORT --upstream PORT [--seed N] [--loss C,S] [--dup C,S] [--reorder C,S]\n"
               "                [--delay MS] [--truncate C,S] [--flip C,S] [--junk C,S] [--switch-source N]\n"
               "                [--duration MS]\n");
  std::exit(2);
}

void PrintCounts(const char* direction, const Counts& c) {
  std::printf("udpfault: %s forwarded %ld lost %ld duplicated %ld reordered %ld truncated %ld flipped %ld junk %ld\n",
              direction, c.forwarded, c.lost, c.duplicated, c.reordered, c.truncated, c.flipped, c.junk);
}

}  // namespace

int main(int argc, char** argv) {
  int listenPort = -1, upstreamPort = -1, delayMs = 50, switchAfter = 0;
  long duration = 0;
  unsigned seed = 1;
  Faults faults[2];  // 0 toward the server, 1 toward the client
  for (int i = 1; i < argc; i++) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) {
      Usage();
    }
    const char* value = argv[++i];
    double* pair[2] = {nullptr, nullptr};
    if (opt == "--listen") {
      listenPort = std::atoi(value);
    } else if (opt == "--upstream") {
      upstreamPort = std::atoi(value);
    } else if (opt == "--seed") {
      seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (opt == "--delay") {
      delayMs = std::atoi(value);
    } else if (opt == "--switch-source") {
      switchAfter = std::atoi(value);
    } else if (opt == "--duration") {
      duration = std::atol(value);
    } else if (opt == "--loss") {
      pair[0] = &faults[0].loss, pair[1] = &faults[1].loss;
    } else if (opt == "--dup") {
      pair[0] = &faults[0].dup, pair[1] = &faults[1].dup;
    } else if (opt == "--reorder") {
      pair[0] = &faults[0].reorder, pair[1] = &faults[1].reorder;
    } else if (opt == "--truncate") {
      pair[0] = &faults[0].truncate, pair[1] = &faults[1].truncate;
    } else if (opt == "--flip") {
      pair[0] = &faults[0].flip, pair[1] = &faults[1].flip;
    } else if (opt == "--junk") {
      pair[0] = &faults[0].junk, pair[1] = &faults[1].junk;
    } else {
      Usage();
    }
    if (pair[0] && !ParsePair(value, *pair[0], *pair[1])) {
      Usage();
    }
  }
  if (listenPort < 0 || upstreamPort <= 0) {
    Usage();
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);

  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> percent(0.0, 100.0);
  auto chance = [&](double p) { return p > 0 && percent(rng) < p; };

  const int listener = BoundSocket(listenPort);
  int upstream = BoundSocket(0);
  const sockaddr_in server = Loopback(upstreamPort);
  sockaddr_in client{};
  bool haveClient = false;
  std::printf("udpfault: listening on 127.0.0.1:%d\n", PortOf(listener));
  std::fflush(stdout);

  Counts counts[2];
  std::deque<Held> held;
  long towardServer = 0;
  const int64_t start = NowMs();

  auto emit = [&](const std::vector<uint8_t>& bytes, bool toServer) {
    if (toServer) {
      sendto(upstream, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof(server));
    } else if (haveClient) {
      sendto(listener, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof(client));
    }
  };

  // One datagram through the faults of its direction.
  auto pass = [&](std::vector<uint8_t> bytes, bool toServer) {
    const Faults& f = faults[toServer ? 0 : 1];
    Counts& c = counts[toServer ? 0 : 1];
    if (chance(f.loss)) {
      c.lost++;
      return;
    }
    if (!bytes.empty() && chance(f.truncate)) {
      bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng));
      c.truncated++;
    }
    if (!bytes.empty() && chance(f.flip)) {
      const int flips = std::uniform_int_distribution<int>(1, 4)(rng);
      for (int k = 0; k < flips; k++) {
        const size_t bit = std::uniform_int_distribution<size_t>(0, bytes.size() * 8 - 1)(rng);
        bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
      }
      c.flipped++;
    }
    const int copies = chance(f.dup) ? 2 : 1;
    c.duplicated += copies - 1;
    for (int k = 0; k < copies; k++) {
      if (chance(f.reorder)) {
        held.push_back({bytes, toServer, std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs)});
        c.reordered++;
      } else {
        emit(bytes, toServer);
        c.forwarded++;
      }
    }
    if (chance(f.junk)) {
      std::vector<uint8_t> junk(std::uniform_int_distribution<size_t>(1, 64)(rng));
      for (uint8_t& b : junk) {
        b = static_cast<uint8_t>(rng());
      }
      emit(junk, toServer);
      c.junk++;
    }
  };

  std::vector<uint8_t> buffer(65536);
  while (!stopRequested && (duration <= 0 || NowMs() - start < duration)) {
    int timeout = 20;
    if (!held.empty()) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due -
                                                                             std::chrono::steady_clock::now());
      timeout = wait.count() < 0 ? 0 : static_cast<int>(wait.count() < timeout ? wait.count() : timeout);
    }
    pollfd fds[2] = {{listener, POLLIN, 0}, {upstream, POLLIN, 0}};
    poll(fds, 2, timeout);
    while (!held.empty() && held.front().due <= std::chrono::steady_clock::now()) {
      emit(held.front().bytes, held.front().toServer);
      held.pop_front();
    }
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t len = sizeof(from);
      const ssize_t n = recvfrom(listener, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
      if (n >= 0) {
        client = from;
        haveClient = true;
        pass(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), true);
        if (switchAfter > 0 && ++towardServer % switchAfter == 0) {
          close(upstream);
          upstream = BoundSocket(0);
          std::printf("udpfault: upstream source port now %d\n", PortOf(upstream));
          std::fflush(stdout);
        }
      }
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t n = recv(upstream, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n >= 0) {
        pass(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n), false);
      }
    }
  }
  PrintCounts("to server", counts[0]);
  PrintCounts("to client", counts[1]);
  std::fflush(stdout);
  return 0;
}
