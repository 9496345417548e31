// The stand-in online service the tests run on 127.0.0.1: accounts kept as salted PBKDF2-HMAC-
// SHA256 hashes, lobby entries (registered, advertised, listed) and profile blobs in memory, tickets signed with an Ed25519 key of
// its own. One thread serves every connection; it stops by itself when the object goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/zunet/KitSigner.h"
#include "zunet/DemonWare/kit/KitConnection.h"
#include "zunet/NetService.h"

// Runs the service's main-thread frames until the task can be freed (at most three seconds), then
// frees it; whether it got there.
inline bool FinishNetTask(zuNetService& service, zuNetTask* task) {
  // A null task skips the loop and gives false. RunFrame comes before the sleep because results
  // are handed over there; 300 rounds of 10 ms make up the three seconds.
  for (int i = 0; task && i < 300 && task->GetState() != zuNetTask::READY_TO_FREE; i++) {
    service.RunFrame();
    usleep(10000);
  }
  // The state is read before FreeTask, since the task must not be touched after it.
  const bool done = task && task->GetState() == zuNetTask::READY_TO_FREE;
  service.FreeTask(task);
  return done;
}

// Two threads share this object: the test's thread uses the public methods, and the worker runs
// Serve, which passes each whole request to Answer. The lock covers accounts, lobby, profiles and
// nextMachine; clients belongs to the worker until the destructor has joined it. The lock is not
// recursive, so code that holds it must not call a method that takes it.
class kyKitService {
public:
  static constexpr int ITERATIONS = 10000;

  kyKitService() {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one, which getsockname reads back below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(listener, 8);
    socklen_t length = sizeof(a);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    // Started last, because Serve uses the listener and the other members. A client that connects
    // before the first accept waits in the listen queue.
    worker = std::thread([this] { Serve(); });
  }
  ~kyKitService() {
    // An idle worker sees the flag within one poll time-out of 20 ms. The join must come before
    // the closes, as the worker may still be polling or reading these sockets.
    stop = true;
    worker.join();
    for (int fd : clients) {
      close(fd);
    }
    close(listener);
  }

  std::string Endpoint() const { return "127.0.0.1:" + std::to_string(port); }

  // Adding a name again replaces its salt, hash, display name and id.
  void AddAccount(const std::string& name, const std::string& password, const std::string& displayName,
                  uint64_t accountId) {
    std::lock_guard<std::mutex> hold(lock);
    account_t& a = accounts[name];
    RAND_bytes(a.salt, sizeof(a.salt));
    Hash(password, a.salt, a.hash);
    a.displayName = displayName;
    a.id = accountId;
  }
  // What the service keeps of an account: the salt and the hash, never the password.
  std::vector<uint8_t> StoredRecord(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    const account_t& a = accounts[name];
    std::vector<uint8_t> out(a.salt, a.salt + sizeof(a.salt));
    out.insert(out.end(), a.hash, a.hash + sizeof(a.hash));
    return out;
  }
  struct lobbyEntry_t {
    std::string address, name, map;
    int players = 0, maxPlayers = 0;
  };
  // Gives a copy made under the lock, so a test can read it while the worker changes the list.
  std::vector<lobbyEntry_t> Lobby() {
    std::lock_guard<std::mutex> hold(lock);
    return lobby;
  }
  std::vector<std::string> Registered() {
    // Takes no lock here, because Lobby does and locking twice on one thread would deadlock.
    std::vector<std::string> addresses;
    for (const lobbyEntry_t& e : Lobby()) {
      addresses.push_back(e.address);
    }
    return addresses;
  }
  // An entry as another machine, or a hostile service, would list it.
  void AddLobbyEntry(const lobbyEntry_t& entry) {
    std::lock_guard<std::mutex> hold(lock);
    lobby.push_back(entry);
  }
  // Requests are answered only while this is set (a service that hangs).
  std::atomic<bool> answering{true};
  // Seconds from which ticket times are made; the same value as WallSeconds in the DemonWare
  // tests, so a fresh ticket is current there.
  int64_t now = 1800000000;
  kyKitSigner signer;

private:
  struct account_t {
    uint8_t salt[16];
    uint8_t hash[32];
    std::string displayName;
    uint64_t id;
  };

  // The 16 and 32 are the sizes of salt and hash in account_t; the login comparison repeats the
  // 32, so they must change together.
  static void Hash(const std::string& password, const uint8_t* salt, uint8_t* hash) {
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, 16, ITERATIONS, EVP_sha256(), 32, hash);
  }

  void Serve() {
    // Both maps are keyed by socket. Sockets stay open until the destructor, so a number is not
    // reused and no connection inherits another's bytes or sign-in.
    std::map<int, std::vector<uint8_t>> pending;
    std::map<int, uint64_t> signedIn;
    // Whole requests are answered while answering is set; those that came meanwhile wait for it.
    const auto answerWaiting = [&] {
      for (auto& [fd, in] : pending) {
        // TCP keeps no message borders: a read may bring half a request or several. Each starts
        // with a 4-byte little-endian length that does not count itself, so 5, 0, 0, 0 means 9
        // bytes in all; with only 8 there, the rest is awaited.
        while (answering && in.size() >= 4) {
          const uint32_t length = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
          if (in.size() < 4 + length) {
            break;
          }
          Answer(fd, in.data() + 4, static_cast<int>(length), signedIn[fd]);
          // A login request holds the password, so its bytes are wiped before erase moves the
          // remainder down.
          OPENSSL_cleanse(in.data(), 4 + length);
          in.erase(in.begin(), in.begin() + 4 + length);
        }
      }
    };
    while (!stop) {
      answerWaiting();
      std::vector<pollfd> fds = {{listener, POLLIN, 0}};
      for (int fd : clients) {
        fds.push_back({fd, POLLIN, 0});
      }
      // The time-out lets the loop notice stop, or answering being set again, while no socket has
      // news.
      if (poll(fds.data(), fds.size(), 20) <= 0) {
        continue;
      }
      if (fds[0].revents & POLLIN) {
        clients.push_back(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
      }
      // Entry 0 is the listener. A client accepted just above is not in fds yet and is first
      // polled in the next round.
      for (size_t i = 1; i < fds.size(); i++) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) {
          continue;
        }
        uint8_t buffer[4096];
        const ssize_t got = recv(fds[i].fd, buffer, sizeof(buffer), 0);
        if (got <= 0) {
          continue;
        }
        std::vector<uint8_t>& in = pending[fds[i].fd];
        in.insert(in.end(), buffer, buffer + got);
      }
    }
  }

  void Answer(int fd, const uint8_t* data, int size, uint64_t& signedIn) {
    kitReader r(data, size);
    const uint32_t op = r.U8();
    const uint32_t request = r.U32();
    kitWriter w;
    std::lock_guard<std::mutex> hold(lock);
    if (op == KIT_OP_LOGIN) {
      char name[64], password[128];
      r.Str(name, sizeof(name));
      r.Str(password, sizeof(password));
      auto it = accounts.find(name);
      uint8_t hash[32];
      if (it != accounts.end()) {
        Hash(password, it->second.salt, hash);
      }
      OPENSSL_cleanse(password, sizeof(password));
      // The order matters: hash is filled only for a known account, so the lookup is tested before
      // the comparison. An unknown name and a wrong password get the same answer, and a refusal
      // leaves the connection's earlier sign-in as it was.
      if (r.Failed() || it == accounts.end() || CRYPTO_memcmp(hash, it->second.hash, 32) != 0) {
        w.U8(KIT_DENIED);
      } else {
        signedIn = it->second.id;
        const uint64_t machine = 1000 + nextMachine++;
        // With now at 1800000000 the ticket runs from 1799999995 to 1800003600.
        const std::vector<uint8_t> ticket =
            signer.Sign(KitTicket(it->second.displayName.c_str(), it->second.id, machine, now - 5, now + 3600));
        w.U8(KIT_OK).U64(it->second.id).U64(machine).Str(it->second.displayName.c_str());
        w.Bytes(ticket.data(), static_cast<int>(ticket.size()));
      }
    } else if (op == KIT_OP_PUBLIC_KEY) {
      w.U8(KIT_OK).Bytes(signer.publicKey, KIT_PUBLIC_KEY);
    } else if (op == KIT_OP_LOBBY_REGISTER) {
      char address[64];
      r.Str(address, sizeof(address));
      // The new size is the session number, so numbers count from 1 and session 1 is lobby[0].
      // Entries are not removed or reordered, which keeps the numbers valid.
      lobby.push_back({address, "", "", 0, 0});
      w.U8(r.Failed() ? KIT_MALFORMED : KIT_OK).U64(lobby.size());
    } else if (op == KIT_OP_LOBBY_ADVERTISE) {
      const uint64_t session = r.U64();
      char name[64], map[64];
      r.Str(name, sizeof(name));
      r.Str(map, sizeof(map));
      const int players = static_cast<int>(r.U8());
      const int maxPlayers = static_cast<int>(r.U8());
      if (r.Failed() || session == 0 || session > lobby.size()) {
        w.U8(KIT_NOT_FOUND);
      } else {
        lobby[session - 1] = {lobby[session - 1].address, name, map, players, maxPlayers};
        w.U8(KIT_OK);
      }
    } else if (op == KIT_OP_LOBBY_FIND) {
      w.U8(KIT_OK).U16(static_cast<uint32_t>(lobby.size()));
      for (const lobbyEntry_t& e : lobby) {
        w.Str(e.address.c_str()).Str(e.name.c_str()).Str(e.map.c_str());
        w.U8(static_cast<uint32_t>(e.players)).U8(static_cast<uint32_t>(e.maxPlayers));
      }
    } else if (op == KIT_OP_PROFILE_GET || op == KIT_OP_PROFILE_PUT) {
      char key[64];
      r.Str(key, sizeof(key));
      std::vector<uint8_t> blob(KIT_MAX_MESSAGE);
      const int length = op == KIT_OP_PROFILE_PUT ? r.Bytes(blob.data(), static_cast<int>(blob.size())) : 0;
      // Blobs are kept per account: account 41 with key user.dat gives "41/user.dat". An id of 0
      // means nobody has signed in on this connection.
      const std::string where = std::to_string(signedIn) + "/" + key;
      if (signedIn == 0 || r.Failed()) {
        w.U8(KIT_DENIED);
      } else if (op == KIT_OP_PROFILE_PUT) {
        profiles[where].assign(blob.begin(), blob.begin() + length);
        w.U8(KIT_OK);
      } else if (profiles.count(where)) {
        w.U8(KIT_OK).Bytes(profiles[where].data(), static_cast<int>(profiles[where].size()));
      } else {
        w.U8(KIT_NOT_FOUND);
      }
    } else {
      w.U8(KIT_MALFORMED);
    }
    std::vector<uint8_t> reply(8);
    // The 8 bytes are the length and the echoed request number. The length counts the number but
    // not itself: a lone status byte gives 5, and 9 bytes are sent.
    const uint32_t length = 4 + w.Data().Num();
    std::memcpy(reply.data(), &length, 4);
    std::memcpy(reply.data() + 4, &request, 4);
    reply.insert(reply.end(), w.Data().Ptr(), w.Data().Ptr() + w.Data().Num());
    // Without MSG_NOSIGNAL, a client that has gone could end the test process with SIGPIPE.
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  int listener;
  int port;
  std::atomic<bool> stop{false};
  std::thread worker;
  std::vector<int> clients;
  std::mutex lock;
  std::map<std::string, account_t> accounts;
  std::vector<lobbyEntry_t> lobby;
  std::map<std::string, std::vector<uint8_t>> profiles;
  uint64_t nextMachine = 0;
};
