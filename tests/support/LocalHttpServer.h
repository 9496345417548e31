// A small HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests of HTTP clients. Each
// connection gets one answer and is closed:
//   a path given to Serve: 200 with its body and Content-Length;
//   "/slow": 200 announcing SLOW_LENGTH bytes, sent 1 KB every 10 ms until the client leaves;
//   "/endless": 200 without a length, 64 KB blocks as fast as the client takes them, until it leaves;
//   "/stall": 200 announcing 1000 bytes, then nothing until the client leaves;
//   "/moved": 302 to "/elsewhere" (which is a 404) with a small page as its body;
//   anything else: 404.
// Nothing is sent to any other host.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class kyLocalHttpServer {
public:
  static constexpr long SLOW_LENGTH = 100 * 1024 * 1024;

  kyLocalHttpServer() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t length = sizeof(addr);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
      return;
    }
    port = ntohs(addr.sin_port);
    acceptor = std::thread([this] { AcceptLoop(); });
  }
  ~kyLocalHttpServer() {
    stopping = true;
    if (acceptor.joinable()) {
      acceptor.join();
    }
    for (std::thread& t : connections) {
      t.join();
    }
    if (listener >= 0) {
      close(listener);
    }
  }
  kyLocalHttpServer(const kyLocalHttpServer&) = delete;
  kyLocalHttpServer& operator=(const kyLocalHttpServer&) = delete;

  // 0 when the server could not start.
  int Port() const { return port; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  void Serve(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> hold(lock);
    bodies[path] = body;
  }
  // The request lines' paths, in the order they arrived.
  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> hold(lock);
    return requests;
  }
  // The header lines of every request, joined, in arrival order.
  std::vector<std::string> Headers() const {
    std::lock_guard<std::mutex> hold(lock);
    return headers;
  }

private:
  void AcceptLoop() {
    while (!stopping) {
      pollfd p = {listener, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) {
        continue;
      }
      int client = accept(listener, nullptr, nullptr);
      if (client >= 0) {
        connections.emplace_back([this, client] { Answer(client); });
      }
    }
  }

  bool Send(int client, const std::string& data) {
    size_t done = 0;
    while (done < data.size() && !stopping) {
      pollfd p = {client, POLLOUT, 0};
      if (poll(&p, 1, 20) <= 0) {
        continue;
      }
      ssize_t n = send(client, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) {
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return done == data.size();
  }

  void Answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stopping) {
      pollfd p = {client, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) {
        continue;
      }
      ssize_t n = recv(client, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        break;
      }
      request.append(buffer, static_cast<size_t>(n));
    }
    size_t start = request.find(' ');
    size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
    std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
    std::string body;
    bool known;
    {
      std::lock_guard<std::mutex> hold(lock);
      requests.push_back(path);
      headers.push_back(request);
      auto it = bodies.find(path);
      known = it != bodies.end();
      if (known) {
        body = it->second;
      }
    }
    const std::string ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (known) {
      Send(client, ok + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    } else if (path == "/slow") {
      if (Send(client, ok + "Content-Length: " + std::to_string(SLOW_LENGTH) + "\r\n\r\n")) {
        const std::string block(1024, 's');
        for (long sent = 0; sent < SLOW_LENGTH && !stopping && Send(client, block); sent += 1024) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    } else if (path == "/stall") {
      if (Send(client, ok + "Content-Length: 1000\r\n\r\n")) {
        char byte;
        while (!stopping && recv(client, &byte, 1, MSG_DONTWAIT) != 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
    } else if (path == "/moved") {
      Send(client, "HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved");
    } else if (path == "/endless") {
      if (Send(client, ok + "\r\n")) {
        const std::string block(65536, 'e');
        while (!stopping && Send(client, block)) {
        }
      }
    } else {
      Send(client, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 9\r\n\r\nnot found");
    }
    close(client);
  }

  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::vector<std::thread> connections;  // touched by the acceptor only, joined after it
  mutable std::mutex lock;
  std::map<std::string, std::string> bodies;
  std::vector<std::string> requests;
  std::vector<std::string> headers;
};
