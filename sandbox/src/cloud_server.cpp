#include "sandbox/src/cloud_server.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace sandbox {

namespace {

// Above the service's own bound, so that it answers with its own clear 413.
constexpr size_t kMaxBody = kMaxRequestBody + 1;
// A connection holds its thread for as long as it is open, kept-alive ones included, so
// each connection has a thread of its own up to this many at once; more wait their turn.
constexpr size_t kMaxConnectionThreads = 256;
// A client that sends or takes nothing for this long loses its connection and its thread.
constexpr time_t kReadTimeoutSeconds = 5;
constexpr time_t kWriteTimeoutSeconds = 5;

// A thread for each connection, up to a bound: a slow client holds only its own.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(m_mutex);
    Reap();
    if (m_running >= kMaxConnectionThreads) {
      m_waiting.push_back(std::move(fn));
      return;
    }
    ++m_running;
    std::thread thread([this, job = std::move(fn)]() mutable { Run(std::move(job)); });
    m_threads.emplace(thread.get_id(), std::move(thread));
  }

  void shutdown() override {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
    Reap();
    for (auto& [id, thread] : m_threads) thread.join();
    m_threads.clear();
  }

 private:
  void Run(std::function<void()> job) {
    for (;;) {
      job();
      std::lock_guard lock(m_mutex);
      if (m_waiting.empty()) {
        --m_running;
        m_finished.push_back(std::this_thread::get_id());
        m_idle.notify_all();
        return;
      }
      job = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
  }

  // Joins the threads that have ended; with the lock held.
  void Reap() {
    for (const std::thread::id id : m_finished) {
      const auto it = m_threads.find(id);
      if (it == m_threads.end()) continue;
      it->second.join();
      m_threads.erase(it);
    }
    m_finished.clear();
  }

  std::mutex m_mutex;
  std::condition_variable m_idle;
  size_t m_running = 0;
  std::deque<std::function<void()>> m_waiting;
  std::map<std::thread::id, std::thread> m_threads;
  std::vector<std::thread::id> m_finished;
};

}  // namespace

// Ends the connections on which a request has been coming in for longer than the deadline:
// a client that trickles a byte now and then passes every read time-out, but not this. The
// connections are found among the process's open sockets by the server's ports; while the
// service works on a request its connection is not timed, and the next request on it has
// the whole deadline again.
class RequestDeadline {
 public:
  explicit RequestDeadline(std::chrono::seconds deadline) : m_deadline(deadline) {}
  ~RequestDeadline() { Stop(); }

  void Watch(int port) {
    std::lock_guard lock(m_mutex);
    m_ports.insert(port);
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  // The request from the client at that port came in whole, and the service works on it.
  void Busy(int peer_port) {
    std::lock_guard lock(m_mutex);
    ++m_busy[peer_port];
  }
  // The service has answered it: the next request on the connection starts now.
  void Done(int peer_port) {
    std::lock_guard lock(m_mutex);
    if (--m_busy[peer_port] <= 0) m_busy.erase(peer_port);
    m_done[peer_port] = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Seen {
    int peer_port = 0;
    Clock::time_point since;
  };

  static int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
      return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
      return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
  }

  void Run() {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(200), [this] { return m_stopping; }))
      Sweep();
  }

  // Each open connection of a client to the server's ports: fn(fd, inode, peer).
  template <typename Fn>
  void EachConnection(Fn fn) const {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    while (const dirent* entry = ::readdir(fds)) {
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      const int fd = std::atoi(entry->d_name);
      struct stat st {};
      if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
      sockaddr_storage local{}, peer{};
      socklen_t local_size = sizeof local, peer_size = sizeof peer;
      if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
          !m_ports.contains(PortOf(local)) ||
          ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
        continue;
      fn(fd, st.st_ino, peer);
    }
    ::closedir(fds);
  }

 public:
  // Ends every open connection, so that a stop does not wait for kept-alive or trickling
  // clients.
  void CutAll() {
    std::lock_guard lock(m_mutex);
    EachConnection([](int fd, ino_t, const sockaddr_storage&) { ::shutdown(fd, SHUT_RDWR); });
  }

 private:
  // With the lock held.
  void Sweep() {
    const Clock::time_point now = Clock::now();
    std::map<std::pair<int, ino_t>, Seen> seen;
    EachConnection([&](int fd, ino_t inode, const sockaddr_storage& peer) {
      const std::pair<int, ino_t> key{fd, inode};
      const auto known = m_seen.find(key);
      Seen connection = known != m_seen.end() ? known->second : Seen{PortOf(peer), now};
      if (m_busy.contains(connection.peer_port)) connection.since = now;
      if (const auto done = m_done.find(connection.peer_port);
          done != m_done.end() && done->second > connection.since)
        connection.since = done->second;
      if (now - connection.since > m_deadline) {
        // Its reads end at once, and with them the thread that serves it.
        ::shutdown(fd, SHUT_RDWR);
      }
      seen.emplace(key, connection);
    });
    m_seen = std::move(seen);
    std::erase_if(m_done, [&](const auto& done) {
      return std::none_of(m_seen.begin(), m_seen.end(),
                          [&](const auto& s) { return s.second.peer_port == done.first; });
    });
  }

  const std::chrono::seconds m_deadline;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stopping = false;
  std::set<int> m_ports;
  std::map<int, int> m_busy;
  std::map<int, Clock::time_point> m_done;
  std::map<std::pair<int, ino_t>, Seen> m_seen;
  std::thread m_thread;
};

namespace {

// The certificate and key of a PEM pair, owned by the caller.
bool LoadPair(const CertificatePair& pair, X509** cert, EVP_PKEY** key) {
  BIO* cert_bio =
      BIO_new_mem_buf(pair.certificate_pem.data(), static_cast<int>(pair.certificate_pem.size()));
  BIO* key_bio =
      BIO_new_mem_buf(pair.private_key_pem.data(), static_cast<int>(pair.private_key_pem.size()));
  *cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
  *key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(cert_bio);
  BIO_free(key_bio);
  return *cert && *key;
}

}  // namespace

CloudServer::CloudServer(CloudService& service, std::chrono::seconds request_deadline)
    : m_service(service), m_deadline(std::make_unique<RequestDeadline>(request_deadline)) {}

CloudServer::~CloudServer() {
  Stop();
}

void CloudServer::Serve(httplib::Server& server, const char* scheme) {
  const std::string scheme_name = scheme;
  auto handler = [this, scheme_name](const httplib::Request& req, httplib::Response& res) {
    CloudRequest request;
    request.method = req.method;
    request.scheme = scheme_name;
    request.host = req.get_header_value("Host");
    request.target = req.target;
    request.path = req.path;
    request.peer = req.remote_addr + ":" + std::to_string(req.remote_port);
    for (const auto& [name, value] : req.headers) {
      // httplib adds the peer's address as a header of its own.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT")
        continue;
      request.headers.emplace_back(name, value);
    }
    request.body = req.body;
    m_deadline->Busy(req.remote_port);
    const CloudResponse response = m_service.Handle(request);
    m_deadline->Done(req.remote_port);
    res.status = response.status;
    if (!response.body.empty() || !response.content_type.empty()) {
      res.set_content(response.body, response.content_type.c_str());
    }
  };
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);
  server.new_task_queue = [] { return new ConnectionThreads(); };
  // What the HTTP library refuses by itself (a body past the bound: 413) says why too.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const CloudResponse reply =
        ErrorReply(res.status, res.status == 413 ? "Forespørselen er for stor"
                                                 : "Forespørselen kan ikke tas imot");
    res.set_content(reply.body, reply.content_type.c_str());
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_write_timeout(kWriteTimeoutSeconds, 0);
  server.set_payload_max_length(kMaxBody);
  server.set_keep_alive_max_count(100);
  server.set_tcp_nodelay(true);
  // The library's default adds SO_REUSEPORT, with which a second server on a port in use
  // shares it and takes half of its requests.
  server.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

bool CloudServer::Start(int http_port, int https_port, const CertificatePair& certificate,
                        std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    Stop();
    return false;
  };
  auto bind = [&](httplib::Server& server, int port) {
    errno = 0;
    if (port == 0) return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", port) ? port : -1;
  };
  auto cannot_listen = [&](int port, const char* option) {
    m_port_in_use = errno == EADDRINUSE;
    if (!m_port_in_use) return fail("cannot listen on 127.0.0.1 port " + std::to_string(port));
    return fail("port " + std::to_string(port) +
                " on 127.0.0.1 is in use (another finora-cloud?); choose another with " + option);
  };
  if (http_port >= 0) {
    m_http = std::make_unique<httplib::Server>();
    Serve(*m_http, "http");
    m_http_port = bind(*m_http, http_port);
    if (m_http_port <= 0) return cannot_listen(http_port, "--port");
  }
  if (https_port >= 0) {
    m_certificate = certificate.empty() ? MakeSelfSignedCertificate() : certificate;
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    const bool loaded = LoadPair(m_certificate, &cert, &key);
    if (loaded) m_https = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!loaded || !m_https->is_valid()) return fail("the certificate or its key cannot be used");
    Serve(*m_https, "https");
    m_https_port = bind(*m_https, https_port);
    if (m_https_port <= 0) return cannot_listen(https_port, "--https-port");
  }
  if (m_http_port > 0) m_deadline->Watch(m_http_port);
  if (m_https_port > 0) m_deadline->Watch(m_https_port);
  if (m_http) m_http_thread = std::thread([this] { m_http->listen_after_bind(); });
  if (m_https) m_https_thread = std::thread([this] { m_https->listen_after_bind(); });
  // The HTTP library's stop() does nothing before its loop runs, and a loop that starts
  // after it would never end: Stop() may come right after this returns.
  for (httplib::Server* server : {m_http.get(), m_https.get()}) {
    while (server && !server->is_running()) std::this_thread::yield();
  }
  return true;
}

void CloudServer::Stop() {
  m_service.Stop();
  if (m_http) m_http->stop();
  if (m_https) m_https->stop();
  m_deadline->CutAll();
  if (m_http_thread.joinable()) m_http_thread.join();
  if (m_https_thread.joinable()) m_https_thread.join();
  m_deadline->Stop();
}

}  // namespace sandbox
