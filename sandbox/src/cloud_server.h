#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sandbox/src/certificate.h"
#include "sandbox/src/cloud_service.h"

namespace httplib {
class Server;
}

namespace sandbox {

// The cloud service on 127.0.0.1 over HTTP and, with a certificate, over HTTPS, each
// served by its own thread.
class RequestDeadline;

// How long a request may take to come in whole (and its answer to go out) before its
// connection is closed: slow clients cannot hold the server's threads.
inline constexpr std::chrono::seconds kRequestDeadline{10};

class CloudServer {
 public:
  explicit CloudServer(CloudService& service,
                       std::chrono::seconds request_deadline = kRequestDeadline);
  ~CloudServer();

  // Port 0 takes a free port; a negative port leaves that protocol off. With no
  // certificate given, HTTPS uses a new self-signed one (see Certificate()).
  // False, with the reason in error, when a port cannot be bound. A port in use is
  // refused, never shared with the program that holds it (PortInUse() tells it apart).
  bool Start(int http_port, int https_port, const CertificatePair& certificate, std::string* error);
  bool PortInUse() const { return m_port_in_use; }
  int HttpPort() const { return m_http_port; }
  int HttpsPort() const { return m_https_port; }
  const CertificatePair& Certificate() const { return m_certificate; }
  // Stops listening and waits for the serving threads.
  void Stop();

 private:
  void Serve(httplib::Server& server, const char* scheme);

  CloudService& m_service;
  std::unique_ptr<RequestDeadline> m_deadline;
  std::unique_ptr<httplib::Server> m_http;
  std::unique_ptr<httplib::Server> m_https;
  std::thread m_http_thread;
  std::thread m_https_thread;
  int m_http_port = -1;
  int m_https_port = -1;
  bool m_port_in_use = false;
  CertificatePair m_certificate;
};

}  // namespace sandbox
