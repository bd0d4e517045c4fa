#pragma once
// A tiny HTTP/1.1 server for tests, on 127.0.0.1 and a port of the kernel's
// choice. It serves one connection at a time on a thread of its own: it reads
// the request head, asks the handler for the answer's bytes and sends them, then
// closes the connection, or holds it open until the server stops (to play a
// server that never answers or stalls in the middle of a body).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

class httpServer {
 public:
  /// What to send for one request.
  struct answer {
    std::string bytes;  ///< sent as they are: status line, headers, body
    bool hold = false;  ///< keep the connection open until the server stops
  };
  /// Gets the request target ("/mac.sh?t=1", or a full URL through a proxy).
  using handler = std::function<answer(const std::string& target)>;

  explicit httpServer(handler h) : handler_(std::move(h)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("bind");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  httpServer(const httpServer&) = delete;
  httpServer& operator=(const httpServer&) = delete;
  ~httpServer() {
    stop_ = true;
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  /// "http://127.0.0.1:<port>/"
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int port() const { return port_; }
  /// The request targets received so far, in order.
  std::vector<std::string> targets() {
    std::lock_guard lock(m_);
    return targets_;
  }

  /// A complete answer with a status line, Content-Length and Connection: close.
  static std::string response(const std::string& status, const std::string& body,
                              const std::string& headers = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + headers + "\r\n" + body;
  }

 private:
  // Waits until fd is readable or the server stops; false when stopping.
  bool waitFor(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stop_) {
      int n = ::poll(p, 2, -1);
      if (n < 0) continue;
      if (p[1].revents != 0) return false;
      if (p[0].revents != 0) return true;
    }
    return false;
  }

  void serve() {
    while (waitFor(listen_)) {
      int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      handle(c);
      ::close(c);
    }
  }

  void handle(int c) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (!waitFor(c)) return;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<std::size_t>(n));
    }
    // "GET <target> HTTP/1.1"
    std::size_t a = head.find(' '), b = head.find(' ', a + 1);
    std::string target = head.substr(a + 1, b - a - 1);
    {
      std::lock_guard lock(m_);
      targets_.push_back(target);
    }
    answer ans = handler_(target);
    std::string_view rest = ans.bytes;
    while (!rest.empty()) {
      ssize_t n = ::send(c, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;  // the client has gone, as after a cut body
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (ans.hold) {
      // Until the server stops or the client gives up.
      while (waitFor(c)) {
        if (::recv(c, buf, sizeof buf, 0) <= 0) break;
      }
    }
  }

  handler handler_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  std::mutex m_;
  std::vector<std::string> targets_;
};

// Answers /r/<n> with a redirect to /r/<n-1> and /r/0 with final.
inline httpServer::handler redirects(std::string final) {
  return [final](const std::string& target) -> httpServer::answer {
    if (target.starts_with("/r/")) {
      int n = std::stoi(target.substr(3));
      if (n > 0)
        return {httpServer::response("302 Found", "",
                                     "Location: /r/" + std::to_string(n - 1) + "\r\n")};
    }
    return {final};
  };
}

// Answers every request with status and body.
inline httpServer::handler fixed(std::string status, std::string body) {
  return [=](const std::string&) { return httpServer::answer{httpServer::response(status, body)}; };
}

// Accepts and never answers.
inline httpServer::handler silent() {
  return [](const std::string&) { return httpServer::answer{"", true}; };
}

// Starts a 200 answer of declared length and stalls after these body bytes.
inline httpServer::handler stalling(std::size_t length, std::string sent) {
  return [=](const std::string&) {
    return httpServer::answer{
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + sent, true};
  };
}

}  // namespace velmora::testing
